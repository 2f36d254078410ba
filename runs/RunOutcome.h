#pragma once

#include "install/InstallerResult.h"

#include <juce_core/juce_core.h>

/** How a run ended, and what it tells its front end beyond the result. */
struct RunOutcome
{
    /** The outcome of a run that ended with `result` before it began. */
    static RunOutcome of (InstallerResult::Result result)     { RunOutcome outcome; outcome.result = result; return outcome; }

    InstallerResult::Result result = InstallerResult::noError;

    /** With filesInUse: the programs that hold files the run would have replaced or removed, each named
        with its process id (FileHolders). Empty when the system says that a file is held but not by whom
        (Wine's Restart Manager names nobody): front ends then say InstallerResult::mayBeInUse instead.
    */
    juce::StringArray programsHoldingFiles;

    /** After an uninstall: the files it kept, each with why (changed since it was installed, or listed by
        another installation's record). Empty when it removed everything listed.
    */
    juce::StringArray kept;

    /** Where the instrument's data went (installation, move, relink); none otherwise. */
    juce::File dataFolder;
};

#pragma once

#include "install/EngineLock.h"
#include "install/SystemFolders.h"
#include "log/InstallerLog.h"
#include "runs/RunObserver.h"

/** What every run is given: the folders it works in, the log it writes to, the observer that follows it,
    and the engine lock its engine holds for it (a run exists only while the engine is held).
*/
struct RunContext
{
    const SystemFolders& folders;
    InstallerLog& log;
    RunObserver& observer;
    const EngineLock& lock;

    /** The pause after each installation stage, so that every stage stays visible on a progress bar. */
    int stepPauseMs = 0;

    void write (const juce::String& line) const     { log.write (InstallerLog::installerCategory, line); }
};

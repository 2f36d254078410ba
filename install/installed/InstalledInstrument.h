#pragma once

#include "install/installed/InstallRecord.h"

/** One installation of an instrument, as InstalledInstruments finds it: its record and its two places. */
struct InstalledInstrument
{
    InstallRecord record;

    /** Where its data is (in the folder the user chose, when there was a choice) and its plug-in. */
    juce::File dataFolder, pluginFolder;

    /** The default data folder, when it is the link to a chosen one; none otherwise. */
    juce::File linkedFrom;
};

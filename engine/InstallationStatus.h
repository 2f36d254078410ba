#pragma once

#include "install/installed/InstalledInstrument.h"
#include "install/InstallerResult.h"

#include <optional>

/** What an installed instrument is now, as its record and its files say: what `status` reports. */
struct InstallationStatus
{
    /** noError; notInstalled when there is no installation; invalidData when its record cannot be read. */
    InstallerResult::Result found = InstallerResult::notInstalled;

    /** Why the record cannot be read, with invalidData. */
    juce::String problem;

    InstalledInstrument installation;

    /** The CRC-32 the record holds for the installed monolith; none when it lists none. */
    std::optional<juce::uint32> monolithCrc;

    /** One line for each listed file or folder that is missing or not as recorded; empty when intact. */
    juce::StringArray changes;
};

#pragma once

#include "install/transaction/InstallJournal.h"

namespace TestSupport
{
/** The temporary items of installations below `folder`, journals, and the folder of journals of earlier
    versions: what a finished installation, or the recovery after an interrupted one, leaves none of. */
inline juce::StringArray temporaryItemsIn (const juce::File& folder)
{
    juce::StringArray found;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto name = f.getFileName();

        if (name.startsWith (".installing-") || name.contains (".partial-") || name.contains (".previous-")
             || name == InstallJournal::oldFolderName || name.startsWith (InstallJournal::namePrefix))
            found.add (f.getRelativePathFrom (folder));
    }

    return found;
}
} // namespace TestSupport

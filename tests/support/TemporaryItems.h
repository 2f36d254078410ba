#pragma once

#include "install/transaction/InstallJournal.h"

namespace TestSupport
{
/** Thirty-two hex digits: the random part of a temporary name, in the shape the engine makes. */
inline const juce::String digits ("0123456789abcdef0123456789abcdef");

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

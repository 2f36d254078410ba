/*
 * Works out where one instrument's data folder lives, always root/company/instrument, and whether
 * a root can take it. The current root is the one the installed record names, else the default
 * data root. checkRoot gathers the target folder, free space and, on refusal, a result with a
 * one-line reason, changing nothing on disk. isFreeForLink and isReplaceableLink judge what sits
 * at the default data folder before a link goes there. Each call reads the disk and the installed
 * records afresh; the object keeps only the folders reference and the two names.
 */
#include "runs/DataPlace.h"

#include "install/installed/InstalledInstruments.h"
#include "install/payload/BlockCopy.h"

namespace
{
/** The nearest folder that exists on the way to `folder`: where its drive's free space can be asked. */
juce::File nearestExisting (juce::File folder)
{
    // Climbs until a directory is found; the filesystem root is its own parent, so the loop ends
    // even when nothing on the path exists. With only /a present, /a/b/c gives /a.
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();

    return folder;
}
} // namespace

DataPlace::DataPlace (const SystemFolders& foldersToUse, const juce::String& companyName, const juce::String& instrumentName)
    : folders (foldersToUse),
      company (companyName),
      instrument (instrumentName)
{
}

juce::File DataPlace::getDefaultFolder() const
{
    return getFolderIn (folders.getDataRoot());
}

juce::File DataPlace::getFolderIn (const juce::File& root) const
{
    return root.getChildFile (company).getChildFile (instrument);
}

juce::File DataPlace::getInstalledRoot() const
{
    InstalledInstrument previous;
    juce::String problem;

    // A failed lookup, or a record with an empty dataRoot (data in the default place), falls back
    // to the default data root.
    if (InstalledInstruments (folders).find (company, instrument, previous, problem) == noError
         && previous.record.dataRoot != juce::File())
        return previous.record.dataRoot;

    return folders.getDataRoot();
}

InstallTransaction::Roots DataPlace::getRoots (const juce::File& root) const
{
    const auto roots = InstallTransaction::Roots::of (folders);
    // Only a root other than the default data root is set with withData.
    return root == roots.data ? roots : roots.withData (root);
}

InstallTransaction::Roots DataPlace::getMoveRoots (const juce::File& from, const juce::File& to) const
{
    const auto roots = getRoots (to);
    // An empty `from` means the data is in the default data root, and `from` equal to `to` is no
    // move; neither adds an old data root.
    return from != juce::File() && from != to ? roots.withOldData (from) : roots;
}

DataPlace::RootCheck DataPlace::checkRoot (const juce::File& dir, juce::int64 bytesNeeded) const
{
    RootCheck check;
    const auto defaultFolder = getDefaultFolder();
    const auto previous = getInstalledRoot();
    const auto root = dir != juce::File() ? dir : previous;
    check.dataFolder = getFolderIn (root);
    check.bytesNeeded = bytesNeeded;
    // Asked of the nearest existing folder, because the root may not exist yet; bytesFree is
    // filled before any refusal, so refused checks still report it.
    check.bytesFree = nearestExisting (root).getBytesFreeOnVolume();

    // The checks below run in order and the first refusal wins; each returns a copy of `check`
    // carrying its result and reason.
    const auto refuse = [&check] (Result result, const juce::String& why)
    {
        check.result = result;
        check.why = why;
        return check;
    };

    if (dir != juce::File() && ! dir.isDirectory())
        return refuse (accessDenied, "The chosen data folder is not a folder: " + dir.getFullPathName());

    if (dir != juce::File() && (dir == defaultFolder || dir.isAChildOf (defaultFolder)))
        return refuse (accessDenied, "The chosen data folder lies inside the instrument's default data folder: " + dir.getFullPathName());

    if (dir != juce::File() && ! dir.hasWriteAccess())
        return refuse (accessDenied, "The chosen data folder cannot be written to: " + dir.getFullPathName());

    // An update is not a move: that is move's work, which checks the copy before it lets the old one go.
    if (dir != juce::File() && dir != previous && getFolderIn (previous).getChildFile (InstallRecord::fileName).exists())
        return refuse (accessDenied, instrument + " by " + company + " is installed in " + previous.getFullPathName()
                                       + ", not in the chosen data folder " + dir.getFullPathName()
                                       + ": move its data there with instrument-setup move to install it there");

    // fitsInto judges against spaceNeededFor, so the message shows that figure rather than the raw
    // bytesNeeded.
    if (! BlockCopy::fitsInto (nearestExisting (root), check.bytesNeeded))
        return refuse (notEnoughSpace, "Not enough free space for the monolith in " + root.getFullPathName() + ": "
                                         + juce::File::descriptionOfSizeInBytes (BlockCopy::spaceNeededFor (check.bytesNeeded)) + " needed, "
                                         + juce::File::descriptionOfSizeInBytes (check.bytesFree) + " free");

    return check;
}

bool DataPlace::isFreeForLink() const
{
    const auto companyFolder = CheckedFolder::openRoot (folders.getDataRoot()).open (company, CheckedFolder::Trust::trusted,
                                                                                     CheckedFolder::Missing::fail);
    juce::File target;

    // When the company folder cannot be opened, the place counts as free only if nothing exists
    // there at all.
    if (! companyFolder.isOpen())
        return ! folders.getDataRoot().getChildFile (company).exists();

    switch (companyFolder.getEntryType (instrument))
    {
        case CheckedFolder::EntryType::missing: return true;
        // A link is free only when it can be read and its target is gone; an unreadable link is
        // not free.
        case CheckedFolder::EntryType::link:    return companyFolder.readLink (instrument, target).wasOk() && ! target.exists();
        case CheckedFolder::EntryType::file:
        case CheckedFolder::EntryType::folder:
        case CheckedFolder::EntryType::other:   break;
    }

    return false;
}

bool DataPlace::isReplaceableLink (const juce::File& pointsTo) const
{
    InstalledInstrument installed;
    juce::String problem;

    // A target that is gone may always be replaced; otherwise only when the lookup succeeds and
    // the installation's data folder is exactly that target.
    return ! pointsTo.exists()
        || (InstalledInstruments (folders).find (company, instrument, installed, problem) == noError
             && installed.dataFolder == pointsTo);
}

#pragma once

#include "install/InstallerResult.h"
#include "install/SystemFolders.h"
#include "install/transaction/InstallTransaction.h"

/** Where one instrument's data lives: data root / company / instrument, in the default data root, or in a
    root the user chose, with the default data folder a link to it. The one home of these rules for the
    installation, the move, the relink and the removal: which root an update goes to, whether a chosen root
    can take the data, and what the link at the default data folder may be.
*/
class DataPlace : public InstallerResult
{
public:
    DataPlace (const SystemFolders& folders, const juce::String& company, const juce::String& instrument);

    /** The default data folder: default data root / company / instrument, where hosts look. */
    juce::File getDefaultFolder() const;

    /** The instrument's folder in `root`. */
    juce::File getFolderIn (const juce::File& root) const;

    /** The root whose company/instrument holds the data now: the one the installation's record names, else
        the default data root.
    */
    juce::File getInstalledRoot() const;

    /** The transaction's roots for data that goes to `root` (the default data root, or a chosen one). */
    InstallTransaction::Roots getRoots (const juce::File& root) const;

    /** The transaction's roots for the data where it is now (getInstalledRoot). */
    InstallTransaction::Roots getInstalledRoots() const     { return getRoots (getInstalledRoot()); }

    /** The transaction's roots for a move of the data out of the chosen root `from` (none: the default data
        root) to `to`.
    */
    InstallTransaction::Roots getMoveRoots (const juce::File& from, const juce::File& to) const;

    /** What choosing a root for the data would mean. */
    struct RootCheck
    {
        /** noError when the data can go there; accessDenied when it is not a folder that can be written
            to, lies inside the default data folder, or is not where the instrument is installed (an update
            does not move the data); notEnoughSpace when `bytesNeeded` do not fit.
        */
        Result result = noError;

        /** Why it is refused, one line for the log and the user; empty when it is not. */
        juce::String why;

        /** The free space on the root's drive, and what the data needs there. */
        juce::int64 bytesFree = 0, bytesNeeded = 0;

        /** Where the data would live: the root / company / instrument. */
        juce::File dataFolder;
    };

    /** What putting `bytesNeeded` of data into `chosenRoot` would mean. An empty `chosenRoot` describes
        where the data goes without a choice: getInstalledRoot(). Changes nothing.
    */
    RootCheck checkRoot (const juce::File& chosenRoot, juce::int64 bytesNeeded) const;

    /** What is at the default data folder: nothing, or a link to a folder that is gone (as a drive whose
        letter changed leaves it), which a link to a copy elsewhere may take the place of.
    */
    bool isFreeForLink() const;

    /** Whether the link at the default data folder that points to `pointsTo` may be replaced by a link to
        another copy: it is the link the installation's record names, or one to a folder that is gone.
    */
    bool isReplaceableLink (const juce::File& pointsTo) const;

private:
    const SystemFolders& folders;
    const juce::String company, instrument;
};

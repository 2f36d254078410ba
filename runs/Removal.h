#pragma once

#include "install/installed/InstallRecord.h"
#include "install/transaction/InstallTransaction.h"
#include "install/installed/InstalledAppsEntry.h"
#include "runs/StepChain.h"

#include <functional>
#include <map>
#include <set>

/** One uninstall of an installed instrument, as a sequence of steps that share the run's transaction.

    What goes is what the installation's record lists (or, for an installation made before there were
    records, what the installed monolith's plug-in archive names): each listed item is moved aside, and
    deleted only when the transaction commits; a folder goes whole when everything in it is listed,
    otherwise only its listed items go, so that what a user or another product put there stays. The
    record goes last; the Installed apps entry on Windows is removed before the commit and put back on
    failure. Only what is still as the installation wrote it goes: a file whose size or CRC-32 differs
    from the record stays, and so does what another installation's record lists (a player plug-in that
    several instruments share), each named in the log. A record that lists anything but this instrument's
    own items (its monolith, its uninstaller, what its plug-in archive names) is damaged: nothing goes. A run that ends early rolls back, leaving everything as it was. Folders left empty (the
    instrument's, the company's) are removed at the commit, as its journal records.
*/
class Removal : private StepChain
{
public:
    Removal (const RunContext& context, const juce::String& company, const juce::String& instrument);

    /** Returns noError; notInstalled when there is no such installation; invalidData when its record or
        monolith cannot be read, or the record lists anything but the instrument's own items; filesInUse,
        before any change; writeFailed when something cannot be moved or removed; interrupted when the
        observer asked to stop. On any failure nothing is removed. What was kept is named in the outcome.
        Milestones: 0, 0.1 (found), 0.5 (plug-in), 0.8 (data folder), 1.
    */
    RunOutcome run();

private:
    using FolderPath = InstallTransaction::FolderPath;
    using Item = InstallTransaction::Item;
    using EntryType = CheckedFolder::EntryType;

    bool findInstallation();
    bool readPluginArchive (InstallRecord& archiveRecord);
    bool checkScope();
    juce::Array<juce::File> filesToRemove() const;
    void findShared();
    bool begin();
    bool removeDataFiles();
    bool removeLink();
    bool removeListed (const FolderPath& folder, const juce::String& pathInPlace);
    bool isWhollyListed (const FolderPath& folder, const juce::String& pathInPlace);
    bool moveAside (const Item& item, EntryType type);
    bool removeEntry();
    bool markEmptied();
    bool commit();

    Item itemOf (const FolderPath& placeRoot, const juce::String& path) const;
    bool isListed (InstallRecord::TargetFolder place, const juce::String& path, bool isFolder) const;
    bool isOwnFolder (const juce::String& pathInPlace) const;
    bool isOurs (const FolderPath& folder, const juce::String& name, const juce::String& pathInPlace);
    bool isUnchanged (const FolderPath& folder, const juce::String& name, const InstallRecord::Item& item);
    void keep (const juce::File& file, const juce::String& why);
    bool isRunningProgram (const Item& item) const;
    juce::File fileOf (const Item& item) const;

    const juce::String company, instrument;
    const InstallTransaction::Roots roots;
    InstallTransaction transaction;
    const FolderPath dataPlace, pluginPlace;
    InstallRecord record;
    bool hasRecord = false;
    std::set<juce::String> listed, madeFolders, shared, kept;
    std::map<juce::String, InstallRecord::Item> listedFiles;
    std::map<juce::String, bool> unchanged;
    std::unique_ptr<InstalledAppsEntry> entry;

    JUCE_DECLARE_NON_COPYABLE (Removal)
};

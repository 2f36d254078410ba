/*
 * Runs the three recovery steps in a fixed order: journals first, so their rollbacks are done
 * before the staging root's removal marks are read, then those marks, then abandoned archive
 * copies. Journal recovery reports through two callbacks: one reconciles an instrument's Installed
 * apps entry, and the other collects into `unfinished` what it could not finish.
 */
#include "runs/Recovery.h"

#include "fs/CheckedFolder.h"
#include "fs/ReadOnlyFile.h"
#include "install/installed/InstalledAppsEntry.h"
#include "install/payload/PluginArchiveCopy.h"
#include "install/SafeFileName.h"
#include "install/transaction/InstallTransaction.h"

Recovery::Recovery (const SystemFolders& foldersToUse, Note noteToUse)
    : folders (foldersToUse),
      note (std::move (noteToUse))
{
}

void Recovery::run()
{
    finishJournals();
    finishEarlierRemovals();
    removeAbandonedArchiveCopies();
}

void Recovery::finishJournals()
{
    InstallTransaction::recoverInterrupted (InstallTransaction::Roots::of (folders), note,
                                            [this] (const juce::String& company, const juce::String& instrument)
    {
        InstalledAppsEntry::reconcile (folders, company, instrument, note);
    },
                                            [this] (const juce::String& company, const juce::String& instrument, const juce::String& why)
    {
        unfinished.push_back ({ company, instrument, why });
    });
}

/** An earlier version's removal killed after its commit: the folders it would have removed go where empty. A
    mark is read only when nobody but this user or the administrators can change it; one cut short was being
    written before the commit, which the journal's rollback undid, and goes; anything else is no mark of
    ours and stays for an administrator.
*/
void Recovery::finishEarlierRemovals() const
{
    const auto roots = InstallTransaction::Roots::of (folders);

    if (! roots.staging.isDirectory())
        return;

    const auto staging = CheckedFolder::openRoot (roots.staging);
    juce::StringArray names;
    staging.list (names);

    for (const auto& name : names)
    {
        // Only plain files with the prefix count; a folder or link with such a name is passed over
        // and stays.
        if (! name.startsWith (removalMarkPrefix) || staging.getEntryType (name) != CheckedFolder::EntryType::file)
            continue;

        auto opened = juce::Result::ok();
        juce::MemoryBlock data ((size_t) maxMarkSize);

        // A mark that cannot be opened, or is larger than maxMarkSize, is skipped and stays; a
        // 5000-byte file, say, is never read.
        if (const auto file = staging.openTrustedFile (name, opened); file != nullptr && file->getSize() <= maxMarkSize)
            data.setSize ((size_t) file->read (data.getData(), (int) data.getSize(), 0));
        else
            continue;

        const auto text = data.toString();
        // The final newline is dropped before splitting, so a mark `Acme\nPiano\n` is split as
        // `Acme\nPiano`, giving two lines.
        const auto lines = juce::StringArray::fromTokens (text.dropLastCharacters (1), "\n", {});
        const auto& company = lines[0];
        const auto& instrument = lines[1];

        // A mark that does not end in a newline was cut short while being written, so it is
        // deleted without touching any folder.
        if (! text.endsWithChar ('\n') || lines.size() < 2)
        {
            staging.remove (name);
            continue;
        }

        if (lines.size() > 3 || ! SafeFileName::isSafe (company) || ! SafeFileName::isSafe (instrument)
             || (lines.size() == 3 && ! juce::File::isAbsolutePath (lines[2])))
            continue;

        note ("Finishing the removal of " + instrument + " by " + company + " that was interrupted");
        // A third line names the chosen data root, whose folders are used instead of the default
        // ones; with two lines the default roots serve.
        const auto markRoots = lines.size() == 3 ? roots.withData (juce::File (lines[2])) : roots;
        CheckedFolder::openRoot (markRoots.data).removeEmptyFolders ({ company, instrument });
        CheckedFolder::openRoot (markRoots.vst3).removeEmptyFolders ({ company });

        // With a chosen root, the company folder in the default data root held the link, so it
        // goes too where empty.
        if (markRoots.isDataChosen())
            CheckedFolder::openRoot (markRoots.defaultData).removeEmptyFolders ({ company });

        // The mark goes only after its folders, so a kill in between leaves it for the next start
        // to finish.
        staging.remove (name);
    }
}

void Recovery::removeAbandonedArchiveCopies() const
{
    PluginArchiveCopy::removeAbandoned (folders.getTemporaryFolder(), note);
}

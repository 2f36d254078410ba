#include "install/transaction/InstallTransaction.h"

#include "install/transaction/JournalCheck.h"

// What a start does with the journals that runs a kill or a power cut interrupted; the running side of
// the transaction is InstallTransaction.cpp.

juce::Result InstallTransaction::recover (const Roots& roots, std::unique_ptr<InstallJournal> journal, const Note& note,
                                          const EntryChanged& entryChanged, const Unfinished& unfinished)
{
    const auto& claimed = journal->getClaimedRecords();
    const auto isCommit = [] (const Record& r) { return r.kind == Record::Kind::commit; };

    // Killed before its first record: it changed nothing.
    if (claimed.empty())
    {
        InstallTransaction unused (roots, note);
        unused.journal = std::move (journal);
        return unused.end();
    }

    const auto own = JournalCheck::check (claimed);

    // Left as it is, for an administrator to look at: each start says so again.
    if (own.failed())
    {
        note ("Left the journal " + journal->getFile().getFullPathName() + " as it is, carrying out nothing of it: "
              "this installer did not write it (" + own.getErrorMessage() + ")");
        return own;
    }

    note ("Found an interrupted installation: " + claimed.front().text);

    // The journal goes with the transaction: what the end needs of it is kept here.
    const auto begin = claimed.front();
    const auto journalFile = journal->getFile();
    const auto isEntry = [] (const Record& r) { return r.kind == Record::Kind::entry; };
    const auto changesEntry = begin.version < 5 || std::any_of (claimed.begin(), claimed.end(), isEntry);

    // The data went where its run's user chose, and a move took it out of where it was: both recorded at its beginning.
    const auto& dataRoot = claimed.front().dataRoot;
    const auto& oldDataRoot = claimed.front().oldDataRoot;
    const auto withData = dataRoot.isNotEmpty() ? roots.withData (juce::File (dataRoot)) : roots;
    InstallTransaction transaction (oldDataRoot.isNotEmpty() ? withData.withOldData (juce::File (oldDataRoot)) : withData, note);

    for (const auto& r : claimed)
        if (r.kind != Record::Kind::undone)
            transaction.records.push_back (r);

    transaction.undone.resize (transaction.records.size());

    for (const auto& r : claimed)
        if (r.kind == Record::Kind::undone && (size_t) r.undoneRecord < transaction.records.size())
            transaction.undone[(size_t) r.undoneRecord] = true;

    transaction.journal = std::move (journal);
    transaction.committed = std::any_of (claimed.begin(), claimed.end(), isCommit);

    const auto result = transaction.committed ? transaction.cleanUp() : transaction.rollback();

    if (result.wasOk())
        note (transaction.committed ? "Completed the interrupted installation" : "Rolled back the interrupted installation");

    // The entry follows what is on the disk now, however far the journal got.
    if (entryChanged != nullptr && changesEntry)
        entryChanged (begin.company, begin.instrument);

    if (result.failed() && unfinished != nullptr)
        unfinished (begin.company, begin.instrument, journalFile.getFullPathName() + ": " + result.getErrorMessage());

    return result;
}

void InstallTransaction::recoverInterrupted (const Roots& roots, const Note& note, const EntryChanged& entryChanged,
                                             const Unfinished& unfinished)
{
    const auto folder = CheckedFolder::open (roots.state.getParentDirectory(), roots.state, CheckedFolder::Trust::state,
                                             CheckedFolder::Missing::create);

    if (folder.isOpen())
        recoverJournalsIn (folder, roots, note, entryChanged, unfinished);
    else
        note ("Cannot look for interrupted installations: " + folder.getStatus().getErrorMessage());

    recoverOldJournals (roots, note, entryChanged, unfinished);
}

void InstallTransaction::recoverJournalsIn (const CheckedFolder& folder, const Roots& roots, const Note& note,
                                            const EntryChanged& entryChanged, const Unfinished& unfinished)
{
    juce::StringArray names;

    if (const auto listed = folder.list (names); listed.failed())
    {
        note ("Cannot look for interrupted installations: " + listed.getErrorMessage());
        return;
    }

    names.sort (false);

    for (const auto& name : names)
    {
        if (! InstallJournal::isJournalName (name))
            continue;

        auto result = juce::Result::ok();
        bool inUse = false;
        auto journal = InstallJournal::claim (folder, name, result, inUse);

        // A running installation holds its journal.
        if (inUse)
            continue;

        if (journal == nullptr)
            note ("Cannot read the interrupted installation's journal: " + result.getErrorMessage());
        else
            recover (roots, std::move (journal), note, entryChanged, unfinished);
    }
}

/** Journals that an earlier version left in its folder under the data root are carried out only when
    that folder passes the state folder's checks (the engine's own, nobody else can change it), each
    journal only when it is the engine's own too; the folder goes once it is empty. One that fails the
    checks is left as it is, with a line, for an administrator: what someone else could have written
    is never carried out.
*/
void InstallTransaction::recoverOldJournals (const Roots& roots, const Note& note, const EntryChanged& entryChanged,
                                             const Unfinished& unfinished)
{
    const auto oldFolder = roots.data.getChildFile (InstallJournal::oldFolderName);

    if (! oldFolder.exists() && ! oldFolder.isSymbolicLink())
        return;

    {
        const auto folder = CheckedFolder::open (roots.data, oldFolder, CheckedFolder::Trust::state, CheckedFolder::Missing::fail);

        if (! folder.isOpen())
        {
            note ("Not carrying out the journals of an earlier version: " + folder.getStatus().getErrorMessage());
            return;
        }

        recoverJournalsIn (folder, roots, note, entryChanged, unfinished);
    }

    // Only an empty folder is removed; Windows removes none that is held.
    const auto dataRoot = CheckedFolder::openRoot (roots.data);

    if (dataRoot.getEntryType (InstallJournal::oldFolderName) == EntryType::folder)
        dataRoot.remove (InstallJournal::oldFolderName);
}

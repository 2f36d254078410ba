// A start carries out a journal only if every record in it is one that this installer writes: forged
// journals, naming items of other instruments, of other makers or outside the roots, change nothing, are
// named in one log line at every start, and stay for an administrator. Temporary items are journalled by
// their whole names before they are made: recovery removes exactly those, never what merely looks alike.

#include "tests/support/CheckedSandbox.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TemporaryItems.h"

#include "fs/ChangeProbe.h"
#include "install/transaction/InstallTransaction.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace
{
using Record = InstallJournal::Record;
using Kind = Record::Kind;
using Root = InstallJournal::Root;
using FolderPath = InstallJournal::FolderPath;
using Item = InstallJournal::Item;

// The data-root folders of two instruments of the one company "Alpha": the check has to tell
// Beta's own folder from its sibling's even though both sit in the same company folder.
const FolderPath betaFolder { Root::data, { "Alpha", "Beta" } }, gammaFolder { Root::data, { "Alpha", "Gamma" } };
// The two items an installation of Beta owns, one under the data root and one in the company
// folder of the VST3 root; the forged cases try to move these against items that are not Beta's.
const Item betaMonolith { betaFolder, "Beta.rom" }, betaBundle { { Root::vst3, { "Alpha" } }, "Beta.vst3" };
// `planted` has the shape of a temporary name of the monolith; BetaAmongOthers puts a user's file
// under it, so recovery has to match journalled names whole and not by their start.
const juce::String staging = ".installing-" + digits, planted = ".Beta.rom.partial-" + digits;

/** An installation of Beta beside what is not its own: another instrument of the maker, another maker's
    instrument and plug-in, a user's file in Beta's folder, a file outside the roots, and an item that
    only looks like one of the installation's temporary items. */
struct BetaAmongOthers
{
    // Each case builds a fresh installation, so nothing one case does can reach the next case's
    // snapshot.
    BetaAmongOthers()
    {
        // Paths are relative to the sandbox folder. The "home" tree lies outside every root, and
        // the forged cases reach it from the data root as "../home".
        writeTree (sandbox.folder, {
            { "data/Alpha/Beta/Beta.rom", "monolith" },
            { "data/Alpha/Beta/notes.txt", "the user's notes" },
            { "data/Alpha/Gamma/Gamma.rom", "other instrument" },
            { "data/Other/Product/Product.rom", "other maker's instrument" },
            { "vst3/Alpha/Beta.vst3/Contents/x86_64-win/Beta.vst3", "plug-in code" },
            { "vst3/Other/Other.vst3/desktop.ini", "other maker's plug-in" },
            { "home/Documents/letter.txt", "the user's letter" },
        });

        // An empty folder of another maker, so that a forged folder record claiming to have made
        // Other/Empty gives a rollback something real to remove, which the snapshot would show.
        sandbox.folder.getChildFile ("vst3/Other/Empty").createDirectory();
        // A user's file with the monolith's temporary prefix. It must survive every forged journal
        // here.
        sandbox.folder.getChildFile ("data/Alpha/Beta").getChildFile (planted).replaceWithText ("the user's file");
    }

    // Rebuilt from the sandbox's folders on each call, so recovery and any transaction in a child
    // process see the same roots.
    InstallTransaction::Roots roots() const     { return InstallTransaction::Roots::of (sandbox.folders()); }

    /** The log lines of a start's recovery. */
    juce::StringArray recover() const
    {
        juce::StringArray notes;
        // Gathers every log line of the start. The empty last argument is the Installed apps entry
        // callback, which only the last test supplies.
        InstallTransaction::recoverInterrupted (roots(), [&] (const juce::String& line) { notes.add (line); }, {});
        return notes;
    }

    juce::File writeJournal (const std::vector<Record>& records) const
    {
        // Named the way recovery looks for journals in the state folder, so the start finds this
        // file as it would find one the engine wrote.
        const auto journal = sandbox.folders().state.getChildFile (InstallJournal::namePrefix + digits);
        juce::String text;

        // One encoded record per line, each ending in a line feed, in the order given; a case's
        // list order is therefore the journal's line order.
        for (const auto& r : records)
            text << InstallJournal::encode (r) << "\n";

        // The state folder may not exist yet in a fresh sandbox, and the write needs its parent.
        journal.getParentDirectory().createDirectory();
        // Written as plain bytes with "\n" endings. The framework's default "\r\n" would add a
        // carriage return after each checksummed line.
        journal.replaceWithText (text, false, false, "\n");
        // Returned so that tests can name its full path in the expected log line and check whether
        // it is gone.
        return journal;
    }

    Sandbox sandbox;
};

// Leaves `kind` at its default, which serves as the begin record. `text` becomes the description
// the log prints, e.g. "Beta (Alpha)". `version` defaults to the current format; cases pass
// earlier ones to reach the rules that differ by format.
Record begin (const juce::String& company = "Alpha", const juce::String& instrument = "Beta",
              int version = InstallJournal::formatVersion)
{
    Record r;
    r.text = instrument + " (" + company + ")";
    r.company = company;
    r.instrument = instrument;
    r.version = version;
    return r;
}

// `to` is the item moved and `aside` the name it is set aside under. A non-empty `from` is an item
// moved into `to`, and the check requires it to be one of the journal's new items.
Record move (const Item& to, const Item& aside, const Item& from = {})
{
    Record r;
    r.kind = Kind::move;
    r.to = to;
    r.aside = aside;
    r.from = from;
    return r;
}

// The temporary item's whole name goes in `text`. The version-1 case shows that a journal of the
// format that stored only prefixes is refused.
Record temporary (const FolderPath& place, const juce::String& name)
{
    Record r;
    r.kind = Kind::temporary;
    r.place = place;
    r.text = name;
    return r;
}

// Records folders made at `place`. The check refuses a place outside the instrument's folders
// whatever `existing` holds; the cases pass 0 and 1.
Record folders (const FolderPath& place, int existing)
{
    Record r;
    r.kind = Kind::folder;
    r.place = place;
    r.existing = existing;
    return r;
}

// A link named `to` in the company folder of the default data root, pointing at `target`. Only the
// one link for this instrument to the chosen data folder passes.
Record link (const juce::String& to, const juce::File& target)
{
    Record r;
    r.kind = Kind::link;
    r.to = { { Root::defaultData, { "Alpha" } }, to };
    r.text = target.getFullPathName();
    return r;
}

/** `r`, a begin record, for data in the folder `dataRoot`. */
Record choosing (Record r, const juce::String& dataRoot)
{
    r.dataRoot = dataRoot;
    return r;
}

/** `r`, a begin record, for a move of the data out of the folder `oldDataRoot`. */
Record movingFrom (Record r, const juce::String& oldDataRoot)
{
    r.oldDataRoot = oldDataRoot;
    return r;
}

// `of` counts records from 0, with the begin record at 0. It must name an earlier record other
// than the begin: undone(1) at position 1 names itself and is refused, and so is undone(0).
Record undone (int of)
{
    Record r;
    r.kind = Kind::undone;
    r.undoneRecord = of;
    return r;
}

Record commit()
{
    Record r;
    r.kind = Kind::commit;
    return r;
}

Record emptied (const FolderPath& place)
{
    Record r;
    r.kind = Kind::emptied;
    r.place = place;
    return r;
}

Record entry()
{
    Record r;
    r.kind = Kind::entry;
    return r;
}
} // namespace

TEST (JournalCheck, ForgedJournalsAreLeftAsTheyAreAndCarryOutNothing)
{
    // A well-shaped aside name for Beta's monolith. The cases give it to other items, to show that
    // an aside name must belong to the item that is moved.
    const Item validAside { betaFolder, ".Beta.rom.previous-" + digits };
    // A staging folder that no temporary record of the journal made, so an aside into it is
    // refused.
    const FolderPath stagingAside { Root::staging, { staging, "previous" } };
    // An absolute path, as a chosen data folder has to be; nothing here creates it.
    const auto chosenRoot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Samples drive");
    const auto chosenBegin = choosing (begin(), chosenRoot.getFullPathName());
    const struct
    {
        const char* what;
        std::vector<Record> records;
        const char* why;
    } cases[] = {
        { "no begin", { move ({ betaFolder, "notes.txt" }, { gammaFolder, "Gamma.rom" }), commit() },
          "line 1: the journal does not begin" },
        { "an earlier format, which journalled prefixes", { begin ("Alpha", "Beta", 1), temporary (betaFolder, ".Beta.rom.partial-") },
          "line 1: it is of another format (version 1)" },
        { "no company", { begin ("", "Beta"), move ({ { Root::data, { "", "Beta" } }, "Beta.rom" }, { betaFolder, "notes.txt" }), commit() },
          "line 1: it names no company and instrument" },
        { "a company that is a path", { begin ("..", "home"), move ({ { Root::data, { "..", "home" } }, "x" }, { { Root::data, { "..", "home" } }, "Documents" }), commit() },
          "line 1: it names no company and instrument" },
        { "a second begin", { begin(), begin ("Alpha", "Gamma"), move ({ gammaFolder, "x" }, { gammaFolder, "Gamma.rom" }), commit() },
          "line 2: it begins a second installation" },
        { "another instrument's monolith aside", { begin(), move (betaMonolith, { gammaFolder, "Gamma.rom" }), commit() },
          "line 2: it sets an item aside under a name" },
        { "the user's file aside", { begin(), move (betaMonolith, { betaFolder, "notes.txt" }), commit() },
          "line 2: it sets an item aside under a name" },
        { "an aside name of another item", { begin(), move ({ betaFolder, "notes.txt" }, validAside), commit() },
          "line 2: it sets an item aside under a name" },
        { "another maker's plug-in aside", { begin(), move (betaBundle, { { Root::vst3, { "Other" } }, "Other.vst3" }), commit() },
          "line 2: it sets an item aside under a name" },
        { "an aside in a staging folder the journal did not make", { begin(), move (betaBundle, { stagingAside, "1" }), commit() },
          "line 2: it sets an item aside under a name" },
        { "a name with a separator", { begin(), move (betaMonolith, { { Root::data, { "Alpha" } }, "Gamma/Gamma.rom" }), commit() },
          "line 2: it sets an item aside under a name" },
        { "an item of another instrument moved", { begin(), move ({ gammaFolder, "Gamma.rom" }, { gammaFolder, ".Gamma.rom.previous-" + digits }), commit() },
          "line 2: it moves an item outside the instrument's folders" },
        { "an item outside the roots moved", { begin(), move ({ { Root::data, { "..", "home" } }, "Documents" }, validAside) },
          "line 2: it moves an item outside the instrument's folders" },
        { "another maker's plug-in moved", { begin(), temporary ({ Root::staging, {} }, staging),
                                             move ({ { Root::vst3, { "Other" } }, "Other.vst3" }, { stagingAside, "1" }) },
          "line 3: it moves an item outside the instrument's folders" },
        { "a move from another instrument", { begin(), move (betaMonolith, {}, { gammaFolder, "Gamma.rom" }) },
          "line 2: it moves an item that is not one of the journal's new items" },
        { "the monolith as a temporary item", { begin(), temporary (betaFolder, "Beta.rom"), commit() },
          "line 2: it names a temporary item" },
        { "the VST3 root as the staging folder", { begin(), temporary ({ Root::staging, {} }, "vst3"), commit() },
          "line 2: it names a temporary item" },
        { "a staging folder in the data root", { begin(), temporary ({ Root::data, {} }, staging), commit() },
          "line 2: it names a temporary item" },
        { "another maker's folders", { begin(), folders ({ Root::vst3, { "Other", "Empty" } }, 0) },
          "line 2: it makes folders outside the instrument's folders" },
        { "the folders of another instrument", { begin(), folders (gammaFolder, 1) },
          "line 2: it makes folders outside the instrument's folders" },
        { "a record after the commit", { begin(), commit(), temporary (betaFolder, planted) },
          "line 3: it follows the commit" },
        { "an undone record that comes after it", { begin(), undone (1), temporary (betaFolder, planted) },
          "line 2: it undoes a record that does not come before it" },
        { "the begin undone", { begin(), temporary (betaFolder, planted), undone (0) },
          "line 3: it undoes a record that does not come before it" },
        { "a link without a chosen data folder", { begin(), link ("Beta", juce::File ("/home")) },
          "line 2: it makes a link other than the one" },
        { "a link to elsewhere", { chosenBegin, link ("Beta", juce::File ("/home")) },
          "line 2: it makes a link other than the one" },
        { "a link for another instrument", { chosenBegin, link ("Gamma", chosenRoot.getChildFile ("Alpha/Gamma")) },
          "line 2: it makes a link other than the one" },
        { "a chosen data folder in a journal of the earlier format", { choosing (begin ("Alpha", "Beta", 2), chosenRoot.getFullPathName()) },
          "line 1: it names a data folder that is not an absolute path" },
        { "a relative chosen data folder", { choosing (begin(), "Samples") },
          "line 1: it names a data folder that is not an absolute path" },
        { "a folder to move from in a journal of an earlier format", { movingFrom (begin ("Alpha", "Beta", 3), chosenRoot.getFullPathName()) },
          "line 1: it names a data folder to move from" },
        { "another instrument's files set aside where a move takes the data from",
          { movingFrom (begin(), chosenRoot.getFullPathName()),
            move ({ { Root::oldData, { "Alpha", "Gamma" } }, "Gamma.rom" }, { { Root::oldData, { "Alpha", "Gamma" } }, ".Gamma.rom.previous-" + digits }) },
          "line 2: it moves an item outside the instrument's folders" },
        { "new files beside the default data folder without a move back to it", { chosenBegin, temporary ({ Root::data, { "Alpha" } }, planted) },
          "line 2: it names a temporary item" },
        { "another instrument's folder emptied", { begin(), emptied (gammaFolder), commit() },
          "line 2: it removes folders other than the instrument's and the company's" },
        { "the company's data folder emptied", { begin(), emptied ({ Root::data, { "Alpha" } }), commit() },
          "line 2: it removes folders other than the instrument's and the company's" },
        { "another maker's plug-in folder emptied", { begin(), emptied ({ Root::vst3, { "Other" } }), commit() },
          "line 2: it removes folders other than the instrument's and the company's" },
        { "the default data folder emptied without a chosen one", { begin(), emptied ({ Root::defaultData, { "Alpha" } }), commit() },
          "line 2: it removes folders other than the instrument's and the company's" },
        { "folders emptied in a journal of an earlier format", { begin ("Alpha", "Beta", 4), emptied (betaFolder), commit() },
          "line 2: it removes folders other than the instrument's and the company's" },
        { "the Installed apps entry in a journal of an earlier format", { begin ("Alpha", "Beta", 4), entry(), commit() },
          "line 2: it names the Installed apps entry in a format without it" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BetaAmongOthers installed;
        const auto journal = installed.writeJournal (c.records);
        // Taken after the journal is written, so the comparison covers every item, the journal
        // included.
        const auto before = snapshotOf (installed.sandbox.folder);

        // Every start says so again, and changes nothing.
        for (int start = 0; start < 2; ++start)
        {
            const auto notes = installed.recover();
            ASSERT_EQ (notes.size(), 1) << text (notes);
            // Compared by its start only, since the reason may go on after `why`, as "under a
            // name" suggests.
            EXPECT_TRUE (notes[0].startsWith ("Left the journal " + journal.getFullPathName() + " as it is, carrying out nothing of it: "
                                              "this installer did not write it (" + juce::String (c.why))) << notes[0];
            EXPECT_EQ (snapshotOf (installed.sandbox.folder), before);
        }
    }
}

TEST (JournalCheck, AGenuineJournalOfAKilledRemovalIsStillRecovered)
{
    // Killed while the bundle is set aside into the staging folder: the monolith waits aside already.
    BetaAmongOthers installed;
    const auto before = snapshotOf (installed.sandbox.folder);
    // The lambda runs in a child process that is killed. The listener counts moves, and the second
    // move is the bundle's, so the monolith is already aside when the kill comes.
    const auto child = runInChild ([&] (juce::String&)
    {
        int moves = 0;
        ChangeProbe::setListener ([&moves] (ChangeProbe::Change change, const juce::File&)
        {
            if (change == ChangeProbe::Change::move && ++moves == 2)
                raise (SIGKILL);
        });

        InstallTransaction transaction (installed.roots(), [] (const juce::String&) {});
        const auto done = transaction.begin ("removal of Beta (Alpha)", "Alpha", "Beta").wasOk()
                       && transaction.moveAside (betaMonolith, CheckedFolder::EntryType::file).wasOk()
                       && transaction.moveAside (betaBundle, CheckedFolder::EntryType::folder).wasOk();
        return done ? 0 : 1;
    });

    // The child must have been killed, rather than having returned 0 or 1 from its lambda.
    ASSERT_EQ (child.exitCode, -1);
    EXPECT_EQ (installed.recover(), juce::StringArray ({ "Found an interrupted installation: removal of Beta (Alpha)",
                                                         "Rolled back the interrupted installation" }));
    // Rolling back brings the monolith back from its aside name, so the tree matches the snapshot
    // taken before the child ran.
    EXPECT_EQ (snapshotOf (installed.sandbox.folder), before);
}

TEST (JournalCheck, RecoveryRemovesTheJournalledTemporaryNameAndNothingThatOnlyLooksLikeIt)
{
    // Killed once the monolith's new file is journalled, as it is made and after: the recovery removes that
    // file and leaves an item that only shares the start of its name.
    for (const bool made : { false, true })
    {
        SCOPED_TRACE (made ? "killed after the file was made" : "killed before the file was made");
        CheckedSandbox run;
        ASSERT_EQ (run.check, 0);
        const auto folder = run.installedMonolith().getParentDirectory();
        const auto child = runInChild ([&] (juce::String&)
        {
            ChangeProbe::setListener ([made] (ChangeProbe::Change change, const juce::File& item)
            {
                // Matched by prefix, since the whole temporary name is only known once the
                // installer makes it.
                const auto isNewMonolith = item.getFileName().startsWith (".Beta.rom.partial-");

                // With `made` false the kill comes at the file's creation, so the journal names a
                // file that does not yet exist; with `made` true it comes at the file's first
                // write, so the file exists.
                if (isNewMonolith && change == (made ? ChangeProbe::Change::write : ChangeProbe::Change::createFile))
                    raise (SIGKILL);
            });

            return run.install();
        });

        ASSERT_EQ (child.exitCode, -1);
        // Planted after the kill. It shares only the prefix with the journalled name: the folder
        // then holds two files when the partial file was made and one when it was not.
        folder.getChildFile (planted).replaceWithText ("the user's file");
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), made ? 2 : 1);

        InstallerLog log;
        // Starting the model runs recovery, as a real start after the crash would.
        run.sandbox.makeModel (log)->start (log);
        EXPECT_TRUE (messagesOf (log).contains ("Rolled back the interrupted installation")) << text (messagesOf (log));
        EXPECT_EQ (folder.getChildFile (planted).loadFileAsString(), "the user's file");
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
    }
}

TEST (JournalCheck, AnItemThatTookTheJournalledNameBeforeItWasMadeStays)
{
    // Something takes the new monolith's name between its record and its creation: the installation
    // fails, and neither its rollback nor a later start removes what has that name.
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    juce::File taken;
    // Runs in this process. At the first creation of a partial name it writes foreign content
    // there first, so the name is taken before the installer makes its file. The empty-file test
    // keeps it to that first name.
    ChangeProbe::setListener ([&taken] (ChangeProbe::Change change, const juce::File& item)
    {
        if (change == ChangeProbe::Change::createFile && item.getFileName().startsWith (".Beta.rom.partial-") && taken == juce::File())
        {
            taken = item;
            item.replaceWithText ("someone else's");
        }
    });

    EXPECT_NE (run.install(), 0);
    // Cleared so that the later start runs without the listener.
    ChangeProbe::setListener ({});
    ASSERT_NE (taken, juce::File());
    EXPECT_EQ (taken.loadFileAsString(), "someone else's");

    InstallerLog log;
        // Recovery at a later start must not remove the item under the name the journal recorded
        // either.
        run.sandbox.makeModel (log)->start (log);
    EXPECT_EQ (taken.loadFileAsString(), "someone else's");
}

TEST (JournalCheck, JournalsOfTheEarlierFormatsAreStillCarriedOut)
{
    // A run of an earlier version killed once its new monolith was made: the start rolls it back.
    for (const auto version : { InstallJournal::oldestFormatVersion, InstallJournal::formatVersion - 1 })
    {
        SCOPED_TRACE (version);
        BetaAmongOthers installed;
        const auto made = installed.sandbox.folder.getChildFile ("data/Alpha/Beta").getChildFile (planted);
        // Without a commit the journal is rolled back. Unlike in the forged cases, here `planted`
        // is the journalled temporary name, so its file goes.
        const auto journal = installed.writeJournal ({ begin ("Alpha", "Beta", version), temporary (betaFolder, planted) });

        EXPECT_EQ (installed.recover(), juce::StringArray ({ "Found an interrupted installation: Beta (Alpha)",
                                                             "Rolled back the interrupted installation" }));
        EXPECT_FALSE (made.exists());
        // A journal that has been carried out is removed, so the next start finds nothing.
        EXPECT_FALSE (journal.exists());
    }
}

TEST (JournalCheck, WhatACommittedRemovalEmptiedGoesAtTheNextStartWhereNothingIsLeft)
{
    // Killed after its commit, before its clean-up: the folders it emptied go, unless something is in them.
    for (const bool userFileLeft : { false, true })
    {
        SCOPED_TRACE (userFileLeft ? "a file of the user's in the instrument's folder" : "nothing left");
        Sandbox sandbox;
        const auto& f = sandbox.folders();
        const auto instrumentFolder = f.dataRoot.getChildFile ("Alpha/Beta"), pluginFolder = f.vst3Root.getChildFile ("Alpha");
        ASSERT_TRUE (instrumentFolder.createDirectory() && pluginFolder.createDirectory());

        if (userFileLeft)
            instrumentFolder.getChildFile ("notes.txt").replaceWithText ("the user's");

        const auto journal = f.state.getChildFile (InstallJournal::namePrefix + digits);
        juce::String text;

        // The commit makes recovery complete the removal rather than roll it back, so the emptied
        // folders are removed, not kept.
        for (const auto& r : { begin(), emptied (betaFolder), emptied ({ Root::vst3, { "Alpha" } }), commit() })
            text << InstallJournal::encode (r) << "\n";

        journal.replaceWithText (text, false, false, "\n");

        juce::StringArray notes;
        InstallTransaction::recoverInterrupted (InstallTransaction::Roots::of (f), [&] (const juce::String& line) { notes.add (line); }, {});

        EXPECT_EQ (notes, juce::StringArray ({ "Found an interrupted installation: Beta (Alpha)", "Completed the interrupted installation" }));
        EXPECT_FALSE (journal.exists());
        // The plug-in company folder was empty, so it goes.
        EXPECT_FALSE (pluginFolder.exists());
        // With the user's file left, the instrument folder stays, and so does its company folder,
        // since Alpha holds only Beta here.
        EXPECT_EQ (instrumentFolder.exists(), userFileLeft);
        EXPECT_EQ (f.dataRoot.getChildFile ("Alpha").exists(), userFileLeft);
    }
}

TEST (JournalCheck, TheInstalledAppsEntryFollowsEveryJournalThatMayHaveChangedIt)
{
    // A journal that announced the entry, or one of a format before there were such records, has its
    // instrument's entry follow what is on the disk once it is carried out; any other journal leaves it.
    const struct
    {
        const char* what;
        std::vector<Record> records;
        bool followed;
    } cases[] = {
        { "announced, rolled back", { begin(), entry() }, true },
        { "announced, completed", { begin(), entry(), commit() }, true },
        { "not announced", { begin(), temporary (betaFolder, planted) }, false },
        { "of an earlier format", { begin ("Alpha", "Beta", InstallJournal::formatVersion - 1), temporary (betaFolder, planted) }, true },
        { "forged", { begin(), emptied (gammaFolder), entry(), commit() }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BetaAmongOthers installed;
        installed.writeJournal (c.records);
        juce::StringArray followed;

        // The third callback receives the company and instrument of each journal whose entry
        // recovery brings into line with the disk.
        InstallTransaction::recoverInterrupted (installed.roots(), [] (const juce::String&) {},
                                                [&] (const juce::String& company, const juce::String& instrument)
                                                { followed.add (company + ": " + instrument); });

        // In the "forged" case, emptying Gamma's folder makes the whole journal refused, so even
        // its announced entry is not followed.
        EXPECT_EQ (followed, c.followed ? juce::StringArray ("Alpha: Beta") : juce::StringArray());
    }
}

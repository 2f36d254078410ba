// Removal of an installation (InstallerEngine::uninstall) beside other products of the same maker: what the
// record lists goes and everything else stays; a removal stopped at any point, or killed (SIGKILL) before
// any of its changes and then recovered by the next start, leaves the installation whole or wholly gone,
// and nothing temporary.

#include "tests/support/CheckedSandbox.h"
#include "tests/support/KillSweeps.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TemporaryItems.h"
#include "tests/support/TestArchives.h"
#include "tests/support/TestMonoliths.h"

#include "install/installed/InstallRecord.h"
#include "install/installed/InstalledInstruments.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace
{
/** A bundle, and a folder that the maker's other products share. */
MonolithContent removalContent()
{
    MonolithContent content;
    content.vst3 = makeRawZip ({ { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "beta code" },
                                 { "Beta.vst3/desktop.ini", "icon" },
                                 { "Shared/Presets/Beta.preset", "beta preset" } });
    return content;
}

/** Another instrument and plug-in of the maker, a preset of it in the shared folder, and a user's file in
    the instrument's folder; then the installation of Beta over them. */
struct InstalledBeside
{
    // With alone set, the loop breaks before writing any of the others, so Beta is installed by
    // itself. withoutBeta is snapshotted before the installation and withBeta after it, so that
    // tests can compare a removal's result with either state.
    explicit InstalledBeside (bool alone = false)
    {
        const auto& f = run.sandbox.folders();
        const std::pair<juce::File, const char*> others[] = {
            { f.dataRoot.getChildFile ("Alpha/Gamma/Gamma.rom"), "other instrument" },
            { run.pluginFolder().getChildFile ("Gamma.vst3/Contents/x86_64-win/Gamma.vst3"), "other plug-in" },
            { run.pluginFolder().getChildFile ("Shared/Presets/Gamma.preset"), "gamma preset" },
        };

        for (const auto& [file, content] : others)
        {
            // The break on the first pass leaves every other product unwritten, and the company's
            // folders then hold only Beta.
            if (alone)
                break;

            file.getParentDirectory().createDirectory();
            file.replaceWithText (content);
        }

        withoutBeta = run.targets();
        // installed holds only if install returned 0 and the record file exists beside the
        // installed monolith; each test asserts it before relying on either snapshot.
        installed = run.install() == 0 && run.installedMonolith().getSiblingFile (InstallRecord::fileName).existsAsFile();
        withBeta = run.targets();
    }

    // Each call builds a fresh model over the same sandbox, so a second call sees only what the
    // first left. stopWhen goes to the observer, which asks it at each question. kept receives the
    // model's outcome.kept, and logToUse lets the caller read the messages afterwards.
    int uninstall (const std::function<bool()>& stopWhen = {}, juce::StringArray* kept = nullptr, InstallerLog* logToUse = nullptr) const
    {
        InstallerLog ownLog;
        // ownLog lives until the return, so the reference stays valid for the whole call.
        auto& log = logToUse != nullptr ? *logToUse : ownLog;
        RecordingObserver observer (stopWhen);
        auto model = run.sandbox.makeModel (log);
        const auto result = model->uninstall ("Alpha", "Beta", observer);

        if (kept != nullptr)
            *kept = model->outcome.kept;

        return result;
    }

    // The record lies beside the installed monolith; tests append lines to it to damage it.
    juce::File record() const   { return run.installedMonolith().getSiblingFile (InstallRecord::fileName); }

    CheckedSandbox run { removalContent() };
    ZipContent withoutBeta, withBeta;
    bool installed = false;
};
} // namespace

TEST (Removal, RemovesWhatTheRecordListsAndKeepsTheRest)
{
    InstalledBeside beside;
    ASSERT_TRUE (beside.installed);

    EXPECT_EQ (beside.uninstall(), InstallerEngine::noError);
    EXPECT_EQ (beside.run.targets(), beside.withoutBeta);
    EXPECT_EQ (text (temporaryItemsIn (beside.run.sandbox.folder)), "");
    // A second removal finds no record left, so it reports notInstalled rather than removing
    // anything.
    EXPECT_EQ (beside.uninstall(), InstallerEngine::notInstalled);
}

TEST (Removal, StoppedAnywhereRemovesNothing)
{
    // The loop has no fixed end. Each pass makes a fresh installation and stops at question
    // stopAt. Once stopAt exceeds the number of questions asked, the removal finishes and the loop
    // breaks. If there are N questions, stopAt reaches N+1 with noError, so the check that stopAt
    // is greater than 3 means at least three questions were asked.
    for (int stopAt = 1;; ++stopAt)
    {
        SCOPED_TRACE ("stopped at question " + juce::String (stopAt));
        InstalledBeside beside;
        ASSERT_TRUE (beside.installed);
        int asked = 0;
        // asked counts every question, and only question stopAt answers yes.
        const auto result = beside.uninstall ([&] { return ++asked == stopAt; });

        if (result == InstallerEngine::noError)
        {
            EXPECT_GT (stopAt, 3);
            break;
        }

        EXPECT_EQ (result, InstallerEngine::interrupted);
        EXPECT_EQ (beside.run.targets(), beside.withBeta);
        EXPECT_EQ (text (temporaryItemsIn (beside.run.sandbox.folder)), "");
    }
}

TEST (Removal, KilledAtEveryChangeThenTheNextStartLeavesItWholeOrGone)
{
    // Beside the maker's other products, and alone, when the company's folders go too.
    for (const auto alone : { false, true })
    {
        // These count how the recovered runs ended: whole for the state withBeta, gone for
        // withoutBeta.
        int whole = 0, gone = 0;

        for (int killAt = 1;; ++killAt)
        {
            SCOPED_TRACE ((alone ? "alone, killed before change " : "killed before change ") + juce::String (killAt));
            InstalledBeside beside (alone);
            ASSERT_TRUE (beside.installed);

            // An exit code other than -1 ends the loop: it means the removal ran to its end before
            // change killAt came, so every earlier kill point has been tried.
            const auto child = runKilledBeforeChange (killAt, [&] { return beside.uninstall(); });

            if (child.exitCode != -1)
            {
                EXPECT_EQ (child.exitCode, InstallerEngine::noError);
                EXPECT_EQ (beside.run.targets(), beside.withoutBeta);
                break;
            }

            InstallerLog log;
        // Starting a new model over the same folders is the recovery; its own log is printed if
        // the state that follows is neither whole nor gone.
        beside.run.sandbox.makeModel (log)->start (log);
            const auto after = beside.run.targets();

            // Neither the removal's mark nor an empty folder that the removal would have removed stays.
            EXPECT_TRUE (after == beside.withBeta || after == beside.withoutBeta) << text (messagesOf (log));
            EXPECT_EQ (text (temporaryItemsIn (beside.run.sandbox.folder)), "");
            // Any file matching the removal's mark pattern left anywhere in the sandbox fails the
            // run.
            EXPECT_TRUE (beside.run.sandbox.folder.findChildFiles (juce::File::findFiles, true, "*.removal-*").isEmpty());
            (after == beside.withBeta ? whole : gone)++;
        }

        // Kills came before the commit was recorded, and after it.
        EXPECT_GT (whole, 0);
        // Both counts must be positive, so that some kills fell before the commit and some after
        // it.
        EXPECT_GT (gone, 0);
    }
}

TEST (Removal, RecordNamingAnythingButTheInstrumentsOwnItemsIsDamagedAndNothingGoes)
{
    const struct
    {
        const char* name;
        juce::String appended;
        const char* named;      // the item the log's last line names
    } cases[] = {
        { "another product's bundle", "folder\tplugins\tGamma.vst3\tmade\nfile\tplugins\tGamma.vst3/Contents/x86_64-win/Gamma.vst3\t13\t00000000\n",
          "Alpha/Gamma.vst3" },
        { "a file the installation never writes", "file\tdata\tnotes.txt\t1\t00000000\n", "Alpha/Beta/notes.txt" },
        { "a folder in the data folder", "folder\tdata\tPresets\tmade\n", "Alpha/Beta/Presets" },
        { "the maker's shared folder", "folder\tplugins\tShared/Other\tmade\n", "Alpha/Shared/Other" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InstalledBeside beside;
        ASSERT_TRUE (beside.installed);
        // Each case appends one line to an installed record, naming an item outside Beta's own.
        // The removal must refuse with invalidData, leave every target unchanged, and end its log
        // with a line naming that item.
        ASSERT_TRUE (beside.record().appendText (c.appended));
        const auto before = beside.run.targets();

        InstallerLog log;
        EXPECT_EQ (beside.uninstall ({}, nullptr, &log), InstallerEngine::invalidData);
        EXPECT_EQ (beside.run.targets(), before);
        const auto last = messagesOf (log).strings.getLast();
        EXPECT_TRUE (last.contains (c.named) && last.endsWith (", which is none of its own items: nothing was removed")) << last;
    }

    // Without its monolith, nothing tells what the instrument's own items are.
    InstalledBeside beside;
    // Deleting the installed monolith while keeping its record must also give invalidData, with
    // nothing removed.
    ASSERT_TRUE (beside.run.installedMonolith().deleteFile());
    const auto before = beside.run.targets();
    EXPECT_EQ (beside.uninstall(), InstallerEngine::invalidData);
    EXPECT_EQ (beside.run.targets(), before);
}

TEST (Removal, FilesChangedSinceTheInstallationAreKeptAndNamed)
{
    InstalledBeside beside;
    ASSERT_TRUE (beside.installed);
    const auto& folder = beside.run.pluginFolder();
    // "ICON" is as long as the installed "icon", so a size check alone would not see the change.
    // The preset's new text is longer.
    const auto sameSize = folder.getChildFile ("Beta.vst3/desktop.ini");
    const auto longer = folder.getChildFile ("Shared/Presets/Beta.preset");
    ASSERT_TRUE (sameSize.replaceWithText ("ICON") && longer.replaceWithText ("the user's own preset"));

    juce::StringArray kept;
    InstallerLog log;
    EXPECT_EQ (beside.uninstall ({}, &kept, &log), InstallerEngine::noError);

    auto expected = beside.withoutBeta;
    // The bundle folder stays because it still holds the kept desktop.ini. Shared/Presets needs no
    // entry because withoutBeta already has it for Gamma's preset.
    expected["vst3/Alpha/Beta.vst3/"] = {};
    expected["vst3/Alpha/Beta.vst3/desktop.ini"] = "ICON";
    expected["vst3/Alpha/Shared/Presets/Beta.preset"] = "the user's own preset";
    EXPECT_EQ (beside.run.targets(), expected);

    // kept lists the bundle file before the preset, each with the same suffix.
    EXPECT_EQ (kept, (juce::StringArray { sameSize.getFullPathName() + " (changed since it was installed)",
                                          longer.getFullPathName() + " (changed since it was installed)" }));
    EXPECT_TRUE (messagesOf (log).contains ("Kept, changed since it was installed: " + sameSize.getFullPathName()));
    EXPECT_EQ (text (temporaryItemsIn (beside.run.sandbox.folder)), "");
}

TEST (Removal, InstrumentsSharingAPlayerBundleKeepItUntilTheLastGoes)
{
    // Both instruments ship the same Player.vst3 bundle, each with its own preset in Shared, so
    // their records overlap.
    const auto player = [] (const juce::String& instrument)
    {
        MonolithContent content;
        content.state = makeState (instrument, "Alpha");
        content.vst3 = makeRawZip ({ { "Player.vst3/Contents/x86_64-win/Player.vst3", "player code" },
                                     { "Player.vst3/desktop.ini", "icon" },
                                     { "Shared/" + instrument + ".preset", instrument + " preset" } });
        return content;
    };

    CheckedSandbox beta (player ("Beta"));
    ASSERT_EQ (beta.check, 0);
    ASSERT_EQ (beta.install(), 0);

    InstallerLog log;
    auto gamma = beta.sandbox.makeModel (log);
    // Gamma is installed by a second model over the same sandbox, from a monolith written under
    // in2.
    gamma->monolithFile = writeMonolith (beta.sandbox.folder.getChildFile ("in2").getChildFile ("Gamma.rom"), player ("Gamma"));
    RecordingObserver observer;
    ASSERT_EQ (gamma->check (observer), 0);
    ASSERT_EQ (gamma->install (observer), 0);
    const auto bothInstalled = beta.targets();

    const auto uninstall = [&] (const char* instrument)
    {
        InstallerLog removalLog;
        RecordingObserver removalObserver;
        return beta.sandbox.makeModel (removalLog)->uninstall ("Alpha", instrument, removalObserver);
    };

    // Every file each remaining record lists is there, as it lists it.
    const auto listIsTrue = [&]
    {
        juce::StringArray problems;
        const auto found = InstalledInstruments (beta.sandbox.folders()).findAll (problems);
        const auto targets = beta.targets();

        // For every installation found, any plug-in file its record lists that is missing from the
        // targets makes the list untrue. Folders and data items are not checked.
        for (const auto& installation : found)
            for (const auto& item : installation.record.items)
                if (! item.isFolder && item.place == InstallRecord::TargetFolder::plugins
                     && targets.count ("vst3/Alpha/" + item.path) == 0)
                    return false;

        // The list also counts as untrue if finding the installations reported problems or found
        // none at all.
        return problems.isEmpty() && ! found.empty();
    };

    EXPECT_EQ (uninstall ("Beta"), InstallerEngine::noError);
    auto withoutBeta = bothInstalled;

    // The expected state drops Beta's data folder and its preset. The player bundle stays because
    // Gamma's record still lists it.
    for (auto entry = withoutBeta.begin(); entry != withoutBeta.end();)
        entry = entry->first.startsWith ("data/Alpha/Beta/") || entry->first.contains ("Beta.preset") ? withoutBeta.erase (entry) : std::next (entry);

    EXPECT_EQ (beta.targets(), withoutBeta);
    EXPECT_TRUE (listIsTrue());

    // Gamma found the shared folder there (Beta made it): as its record says, that folder stays, emptied.
    EXPECT_EQ (uninstall ("Gamma"), InstallerEngine::noError);
    // With both removed, only the maker's plug-in folder and the emptied Shared folder stay;
    // Shared stays because Gamma's record says it found it there.
    EXPECT_EQ (beta.targets(), (ZipContent { { "vst3/Alpha/", {} }, { "vst3/Alpha/Shared/", {} } }));
}

TEST (Removal, FoldersThatWereThereBeforeTheInstallationStayEmptied)
{
    CheckedSandbox run (removalContent());
    // Shared exists before the installation, so the installation finds it rather than makes it,
    // and the removal empties it but leaves it in place.
    ASSERT_TRUE (run.pluginFolder().getChildFile ("Shared").createDirectory());
    ASSERT_EQ (run.check, 0);
    ASSERT_EQ (run.install(), 0);

    InstallerLog log;
    RecordingObserver observer;
    EXPECT_EQ (run.sandbox.makeModel (log)->uninstall ("Alpha", "Beta", observer), InstallerEngine::noError);
    // Beta's bundle and preset go, but Alpha and Shared stay as empty folders.
    EXPECT_EQ (run.targets(), (ZipContent { { "vst3/Alpha/", {} }, { "vst3/Alpha/Shared/", {} } }));
}

/*
 * Tests for choosing a data root other than the default. They cover what checkDataRoot says about
 * a folder, a refusal when the drive lacks room, and an installation onto a separate tmpfs that
 * leaves a symbolic link at the default data folder, which a later update keeps. They also kill an
 * install or an uninstall before each of its changes in turn. Every test starts from a
 * CheckedSandbox whose check returned 0, sets model->chosenDataRoot, and compares what is on disk
 * with the record InstalledInstruments finds. linkedInstallationProblems collects every mismatch
 * into one string, empty when all agree.
 */
#include "tests/support/CheckedSandbox.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/KillSweeps.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TemporaryItems.h"

#include "install/payload/BlockCopy.h"

#include "install/installed/InstalledInstruments.h"

#include <gtest/gtest.h>

using namespace TestSupport;

TEST (DataRoot, CheckSaysWhatAChosenFolderWouldMean)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    const auto& f = run.sandbox.folders();
    const auto chosen = run.sandbox.folder.getChildFile ("drive");
    const auto aFile = run.sandbox.folder.getChildFile ("a file");
    ASSERT_TRUE (chosen.createDirectory() && aFile.replaceWithText ("x")
                  && f.dataRoot.getChildFile ("Alpha/Beta/inside").createDirectory());

    struct Case
    {
        juce::File dir;
        InstallerEngine::Result result;
        juce::File dataFolder;
    };

    // An empty folder means the default data root. A missing folder, a plain file and a folder
    // inside the instrument's own data folder are each refused. Every case still reports the data
    // folder it would mean, with Alpha/Beta appended, even when that folder is refused.
    const Case cases[] = {
        { {},                                   InstallerEngine::noError,        f.dataRoot.getChildFile ("Alpha/Beta") },
        { chosen,                               InstallerEngine::noError,        chosen.getChildFile ("Alpha/Beta") },
        { chosen.getChildFile ("missing"),      InstallerEngine::accessDenied,   chosen.getChildFile ("missing/Alpha/Beta") },
        { aFile,                                InstallerEngine::accessDenied,   aFile.getChildFile ("Alpha/Beta") },
        { f.dataRoot.getChildFile ("Alpha/Beta/inside"), InstallerEngine::accessDenied, f.dataRoot.getChildFile ("Alpha/Beta/inside/Alpha/Beta") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dir.getFullPathName());
        const auto check = run.model->checkDataRoot (c.dir);
        EXPECT_EQ (check.result, c.result);
        EXPECT_EQ (check.dataFolder, c.dataFolder);
        // The size needed is the monolith's own size whatever the verdict, and some free space is
        // expected to be reported even for the refused folders.
        EXPECT_EQ (check.bytesNeeded, run.model->monolithFile.getSize());
        EXPECT_GT (check.bytesFree, 0);
        // A reason is given exactly when the folder is refused, so a noError case with a message
        // fails here as well.
        EXPECT_EQ (check.why.isEmpty(), c.result == InstallerEngine::noError) << check.why;

        // Any reason must quote the folder it is about, so a user can tell which choice was
        // rejected.
        EXPECT_TRUE (check.why.isEmpty() || check.why.contains (c.dir.getFullPathName())) << check.why;
    }

    // Once chosen, the folder with Alpha/Beta appended becomes the data folder the model installs
    // into.
    run.model->chosenDataRoot = chosen;
    EXPECT_EQ (run.model->getDataFolder(), chosen.getChildFile ("Alpha/Beta"));
}

TEST (DataRoot, AFolderWhoseDriveHasNoRoomForTheMonolithIsRefused)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    const auto drive = run.sandbox.folder.getChildFile ("small drive");
    const auto size = run.model->monolithFile.getSize();

    // The check runs with a tmpfs of 4096 bytes mounted at drive. It writes four lines that are
    // parsed below: result, reason, bytes free and bytes needed.
    const auto report = runOnTmpfs (drive, "size=4096", [&] (juce::String& text)
    {
        const auto check = run.model->checkDataRoot (drive);
        text << (int) check.result << "\n" << check.why << "\n" << check.bytesFree << "\n" << check.bytesNeeded;
        return 0;
    });

    // Mounting needs its own mount table; without root or user namespaces the test is skipped
    // rather than failed.
    if (report.exitCode == cannotMount)
        GTEST_SKIP() << "no mount table of its own: neither root nor user namespaces";

    ASSERT_EQ (report.exitCode, 0) << report.text;
    const auto lines = juce::StringArray::fromLines (report.text);
    EXPECT_EQ (lines[0].getIntValue(), (int) InstallerEngine::notEnoughSpace);
    EXPECT_TRUE (lines[1].startsWith ("Not enough free space for the monolith in " + drive.getFullPathName() + ": ")) << lines[1];
    // What is needed counts the room kept free, so that it is more than what is free.
    EXPECT_TRUE (lines[1].contains (juce::File::descriptionOfSizeInBytes (BlockCopy::spaceNeededFor (size)) + " needed")) << lines[1];
    // The free space reported cannot exceed the size the tmpfs was mounted with.
    EXPECT_LE (lines[2].getLargeIntValue(), 4096);
    // bytesNeeded stays the raw monolith size, while the message quotes spaceNeededFor of it.
    EXPECT_EQ (lines[3].getLargeIntValue(), size);
}

namespace
{
/** The data of a successful installation in `chosen`, linked from the default data folder: its problems. */
juce::String linkedInstallationProblems (const CheckedSandbox& run, const juce::File& chosen)
{
    // Each problem ends with "; ", so the results of several calls can be concatenated and
    // compared in one string.
    juce::String problems;
    const auto defaultFolder = run.sandbox.folders().dataRoot.getChildFile ("Alpha/Beta");
    const auto dataFolder = chosen.getChildFile ("Alpha/Beta");

    if (defaultFolder.getLinkedTarget() != dataFolder)
        problems << "the default data folder is not the link to " << dataFolder.getFullPathName() << "; ";

    // Reading the monolith through the link and comparing it with the source shows that the link
    // resolves to the installed copy.
    if (defaultFolder.getChildFile ("Beta.rom").loadFileAsString() != run.model->monolithFile.loadFileAsString())
        problems << "the monolith does not read through the default data folder; ";

    InstalledInstrument found;
    juce::String problem;

    // The record must name the chosen root, the data folder inside it and the default folder as
    // the place it is linked from.
    if (InstalledInstruments (run.sandbox.folders()).find ("Alpha", "Beta", found, problem) != InstallerEngine::noError)
        problems << "not found: " << problem << "; ";
    else if (found.dataFolder != dataFolder || found.record.dataRoot != chosen || found.linkedFrom != defaultFolder)
        problems << "the record does not name the chosen folder; ";

    return problems;
}
} // namespace

TEST (DataRoot, InstallsIntoAChosenFolderOnAnotherVolumeLinkedFromTheDefaultOneAndUpdatesKeepIt)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    const auto drive = run.sandbox.folder.getChildFile ("other drive");

    // The 16 MB tmpfs stands for another volume, so the data is linked from the default folder
    // instead of living there.
    const auto report = runOnTmpfs (drive, "size=16m", [&] (juce::String& text)
    {
        run.model->chosenDataRoot = drive;
        const auto installed = run.install();
        text << "install: " << (int) installed << "; " << linkedInstallationProblems (run, drive);

        // An update without a choice goes where the last installation went, and leaves the link as it is.
        InstallerLog log;
        // A fresh model from the sandbox has no chosenDataRoot, so its destination comes from what
        // the earlier installation recorded.
        auto update = run.sandbox.makeModel (log);
        update->monolithFile = run.model->monolithFile;
        RecordingObserver observer;
        const auto checked = update->check (observer);
        // The update installs only if its check returned 0; otherwise the check's result is
        // reported as the update's result.
        const auto updated = checked == 0 ? update->install (observer) : checked;
        text << "update: " << (int) updated << "; ";

        if (update->getDataFolder() != drive.getChildFile ("Alpha/Beta"))
            text << "the update went to " << update->getDataFolder().getFullPathName() << "; ";

        text << linkedInstallationProblems (run, drive);
        return 0;
    });

    if (report.exitCode == cannotMount)
        GTEST_SKIP() << "no mount table of its own: neither root nor user namespaces";

    EXPECT_EQ (report.exitCode, 0);
    // Both helper calls and the folder comparison must add nothing, leaving only the two result
    // codes.
    EXPECT_EQ (report.text, "install: 0; update: 0; ");
}

TEST (DataRoot, ListingAndStatusChangeNoFolder)
{
    // The chosen folder's instrument folder, opened to others' changes after the installation: reading what
    // is installed neither restricts it nor trusts what others could have written there.
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    const auto chosen = run.sandbox.folder.getChildFile ("chosen");
    ASSERT_TRUE (chosen.createDirectory());
    run.model->chosenDataRoot = chosen;
    ASSERT_EQ (run.install(), 0);
    const auto instrumentFolder = chosen.getChildFile ("Alpha/Beta");
    // The instrument folder is made writable by everyone after installing, so listing and status
    // meet data they cannot trust.
    ASSERT_EQ (chmod (instrumentFolder.getFullPathName().toRawUTF8(), 0777), 0);

    InstallerLog log;
    InstallerEngine engine (run.sandbox.folders().copies()());
    // The engine is built from the sandbox's folders directly and must report that it holds before
    // it is asked anything.
    ASSERT_EQ (engine.start (log), InstallerEngine::Engine::held);
    juce::StringArray problems;
    const auto listed = engine.list (problems);
    const auto status = engine.status ("Alpha", "Beta");

    struct stat info {};
    ASSERT_EQ (stat (instrumentFolder.getFullPathName().toRawUTF8(), &info), 0);
    // The mode bits must still be 0777: reading what is installed does not tighten the folder's
    // permissions.
    EXPECT_EQ (info.st_mode & 07777, 0777u);
    // The untrusted folder yields no listed instrument and an invalidData status instead of being
    // accepted.
    EXPECT_TRUE (listed.empty());
    EXPECT_EQ (status.found, InstallerEngine::invalidData);
}

TEST (DataRoot, OnlyTheLinkTheRecordNamesIsAccepted)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    const auto& f = run.sandbox.folders();
    const auto chosen = run.sandbox.folder.getChildFile ("chosen");
    const auto elsewhere = run.sandbox.folder.getChildFile ("elsewhere");
    const auto defaultFolder = f.dataRoot.getChildFile ("Alpha/Beta");
    ASSERT_TRUE (chosen.createDirectory() && elsewhere.getChildFile ("Alpha/Beta").createDirectory()
                  && f.dataRoot.getChildFile ("Alpha").createDirectory());

    // A link planted at the default data folder is refused as ever, with a chosen folder or without.
    ASSERT_TRUE (elsewhere.getChildFile ("Alpha/Beta").createSymbolicLink (defaultFolder, true));

    // The same refusal is expected with the default root and with the chosen folder.
    for (const auto& dir : { juce::File(), chosen })
    {
        SCOPED_TRACE (dir.getFullPathName());
        run.model->chosenDataRoot = dir;
        EXPECT_EQ (run.install(), InstallerEngine::writeFailed);
        EXPECT_TRUE (messagesOf (run.log).joinIntoString ("\n").contains ("Refusing the link " + defaultFolder.getFullPathName()));
        // After the refusal the chosen folder must hold nothing at all, not even empty folders.
        EXPECT_TRUE (chosen.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    }

    // The link an installation made, pointed at a copy of its folder elsewhere: the record does not name that.
    ASSERT_TRUE (defaultFolder.deleteFile());
    run.model->chosenDataRoot = chosen;
    ASSERT_EQ (run.install(), InstallerEngine::noError);
    ASSERT_EQ (linkedInstallationProblems (run, chosen), "");

    // Without a choice the data goes where it is; to another folder only by a move.
    EXPECT_EQ (run.model->checkDataRoot ({}).dataFolder, chosen.getChildFile ("Alpha/Beta"));
    const auto elsewhereCheck = run.model->checkDataRoot (elsewhere);
    // Another folder is refused while the instrument is installed in chosen, and the reason names
    // the current location.
    EXPECT_EQ (elsewhereCheck.result, InstallerEngine::accessDenied);
    EXPECT_TRUE (elsewhereCheck.why.contains ("is installed in " + chosen.getFullPathName())) << elsewhereCheck.why;

    ASSERT_TRUE (chosen.getChildFile ("Alpha/Beta").copyDirectoryTo (elsewhere.getChildFile ("Alpha/Beta")));
    // The link is pointed at a full copy elsewhere; the content matches, but the record names
    // chosen, so find refuses the link.
    ASSERT_TRUE (defaultFolder.deleteFile() && elsewhere.getChildFile ("Alpha/Beta").createSymbolicLink (defaultFolder, true));

    InstalledInstrument found;
    juce::String problem;
    EXPECT_EQ (InstalledInstruments (f).find ("Alpha", "Beta", found, problem), InstallerEngine::invalidData);
    EXPECT_TRUE (problem.contains ("Refusing the link " + defaultFolder.getFullPathName())) << problem;
}

TEST (DataRoot, AnInstallationIntoAChosenFolderKilledAnywhereEndsWithoutItOrWithItWholeAndLinked)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    const auto chosen = run.sandbox.folder.getChildFile ("chosen");
    ASSERT_TRUE (chosen.createDirectory());
    const auto defaultFolder = run.sandbox.folders().dataRoot.getChildFile ("Alpha/Beta");
    run.model->chosenDataRoot = chosen;

    // Each pass kills the installation before one more change than the last, until a pass finishes
    // without being killed.
    for (int killAt = 1;; ++killAt)
    {
        SCOPED_TRACE ("killed before change " + juce::String (killAt));
        // An exit code of -1 means the run was killed before it finished.
        const auto report = runKilledBeforeChange (killAt, [&] { return (int) run.install(); });

        InstallerLog log;
        // Starting a new model runs whatever recovery happens at start, before the state on disk
        // is judged.
        run.sandbox.makeModel (log)->start (log);

        const auto linked = defaultFolder.isSymbolicLink();
        // A link at the default folder must lead to a complete installation that matches the
        // record.
        EXPECT_TRUE (! linked || linkedInstallationProblems (run, chosen).isEmpty()) << linkedInstallationProblems (run, chosen);
        // Without a link, neither the default folder nor the monolith in chosen may remain: the
        // result is all or nothing.
        EXPECT_TRUE (linked || ! (defaultFolder.exists() || chosen.getChildFile ("Alpha/Beta/Beta.rom").exists()));

        // No temporary item may be left in the sandbox after any kill.
        EXPECT_EQ (text (temporaryItemsIn (run.sandbox.folder)), "");

        if (report.exitCode != -1)
        {
            EXPECT_EQ (report.exitCode, 0);
            EXPECT_TRUE (defaultFolder.isSymbolicLink());
            break;
        }

        // Killed at the end of the clean-up, which removes the check's copy of the plug-in archive: no later
        // run in this sandbox can install.
        if (! run.archive.exists())
        {
            EXPECT_TRUE (defaultFolder.isSymbolicLink());
            break;
        }

        // Back to before the installation, for the next kill.
        defaultFolder.deleteFile();
        chosen.getChildFile ("Alpha").deleteRecursively();
        run.sandbox.folders().vst3Root.getChildFile ("Alpha").deleteRecursively();
    }
}


TEST (DataRoot, UninstallKilledAnywhereLeavesTheWholeLinkedInstallationOrNothingOfIt)
{
    for (int killAt = 1;; ++killAt)
    {
        SCOPED_TRACE ("killed before change " + juce::String (killAt));
        // A new sandbox and a completed installation are made on every pass, because each
        // uninstall consumes the installation.
        CheckedSandbox run;
        ASSERT_EQ (run.check, 0);
        const auto chosen = run.sandbox.folder.getChildFile ("chosen");
        const auto& f = run.sandbox.folders();
        ASSERT_TRUE (chosen.createDirectory());
        run.model->chosenDataRoot = chosen;
        ASSERT_EQ (run.install(), 0);

        const auto report = runKilledBeforeChange (killAt, [&]
        {
            InstallerLog log;
            auto model = run.sandbox.makeModel (log);
            RecordingObserver observer;
            return (int) model->uninstall ("Alpha", "Beta", observer);
        });

        InstallerLog log;
        run.sandbox.makeModel (log)->start (log);

        // Gone means none of the three Alpha folders exists: the default data folder, the chosen
        // one and the plug-in folder.
        const auto gone = ! f.dataRoot.getChildFile ("Alpha").exists() && ! chosen.getChildFile ("Alpha").exists()
                            && ! f.vst3Root.getChildFile ("Alpha").exists();

        // Anything short of gone must still be the whole linked installation.
        EXPECT_TRUE (gone || linkedInstallationProblems (run, chosen).isEmpty()) << linkedInstallationProblems (run, chosen);

        EXPECT_EQ (text (temporaryItemsIn (run.sandbox.folder)), "");

        if (report.exitCode != -1)
        {
            EXPECT_EQ (report.exitCode, 0);
            EXPECT_TRUE (gone);
            break;
        }
    }
}

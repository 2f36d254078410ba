/*
 * Runs whole installations in a sandbox through CheckedSandbox. Each test first checks a monolith,
 * in some cases lays down an earlier installation, then installs. It then compares the exit code,
 * the install log lines, the progress values seen and the target trees with what it expects. A run
 * that succeeds returns 0, a failing step returns 5 and a stop returns 6. After a failure or a
 * stop, the targets must match the snapshot taken before the install. Archives are built in
 * memory, many by hand from raw entries, so that both the plug-in archive's own refusals and the
 * extraction's checks of sizes and CRCs can be reached.
 */
#include "tests/support/CheckedSandbox.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TestArchives.h"
#include "tests/support/TestMonoliths.h"

#include "fs/CheckedFolder.h"
#include "install/installed/InstallRecord.h"

#include "install/payload/PluginArchive.h"

#include <iostream>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace TestSupport;

namespace
{
// The tree that the default monolith's plug-in archive unpacks to below the plug-in folder. A test
// that expects extra files copies this map and adds to it.
const ZipContent defaultPlugin { { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "plug-in code" },
                                 { "Beta.vst3/desktop.ini", "icon" } };

// The install log of a clean run, in order: a begin line, one line per stage and an end line. The
// log is compared as a whole text, so any extra or missing line fails.
const juce::StringArray successLines { "Begin install job", "Copy monolith", "Copy VST3", "Copy AU", "Install job finished" };
} // namespace

TEST (InstallJob, RealRunInstallsEverythingWithVisiblePauses)
{
    // Default content, with a pause of 500 ms between stages, which the timing below relies on.
    CheckedSandbox run ({}, 500);
    ASSERT_EQ (run.check, 0);

    // The high-resolution counter is read around the install alone, so the check's time is not
    // counted in the elapsed time.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (run.install(), 0);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    // Five pauses of 500 ms: after each of the four stages and after the end.
    EXPECT_GE (elapsed, 2500.0);
    // The empty string means nothing was found wrong with the progress values reported during the
    // install.
    EXPECT_EQ (installProgressProblems (run.progressSeen), "");
    EXPECT_EQ (text (run.installMessages()), text (successLines));

    // The installed monolith is compared with its source byte for byte, not just by size.
    juce::MemoryBlock source, installed;
    ASSERT_TRUE (run.model->monolithFile.loadFileAsData (source));
    ASSERT_TRUE (run.installedMonolith().loadFileAsData (installed));
    EXPECT_EQ (installed, source);
    EXPECT_EQ (treeOf (run.pluginFolder()), defaultPlugin);
    // After success the model holds no archive, and the check's copy of the plug-in archive is
    // gone. After a failure both are kept, as the failing-step test expects.
    EXPECT_TRUE (run.model->archive() == nullptr);
    EXPECT_FALSE (run.archive.exists());
}

TEST (InstallJob, ExistingTargetsAreOverwrittenAndOtherFilesKept)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    // Plants an old monolith and an old desktop.ini inside the bundle, both of which the install
    // must replace. Beside them sits an unrelated Other.vst3 file, which it must leave alone.
    ASSERT_TRUE (run.installedMonolith().getParentDirectory().createDirectory());
    ASSERT_TRUE (run.installedMonolith().replaceWithText ("old monolith"));
    // create() makes the missing Beta.vst3 folder, so that replaceWithText has a parent to write
    // into.
    ASSERT_TRUE (run.pluginFolder().getChildFile ("Beta.vst3/desktop.ini").create());
    ASSERT_TRUE (run.pluginFolder().getChildFile ("Beta.vst3/desktop.ini").replaceWithText ("old icon"));
    ASSERT_TRUE (run.pluginFolder().getChildFile ("Other.vst3").replaceWithText ("other plug-in"));

    EXPECT_EQ (run.install(), 0);

    // The old text is a few bytes long, so a size equal to the source's shows the old monolith was
    // replaced.
    EXPECT_EQ (run.installedMonolith().getSize(), run.model->monolithFile.getSize());
    // The expected tree is the default plug-in plus the untouched sibling file.
    auto expected = defaultPlugin;
    expected["Other.vst3"] = "other plug-in";
    EXPECT_EQ (treeOf (run.pluginFolder()), expected);
}

TEST (InstallJob, TheRecordHoldsTheSizeAndCrcOfTheInstalledMonolith)
{
    // With checksums the CRC-32 is worked out from the chunks' CRCs; without, it is summed over the copy.
    for (const bool checksums : { true, false })
    {
        SCOPED_TRACE (checksums ? "with checksums" : "without checksums");
        MonolithContent content;
        content.checksums = checksums;
        CheckedSandbox run (content);
        ASSERT_EQ (run.check, 0);
        ASSERT_EQ (run.install(), 0);

        juce::MemoryBlock installed;
        InstallRecord record;
        ASSERT_TRUE (run.installedMonolith().loadFileAsData (installed));
        // The record sits beside the installed monolith and is read through a CheckedFolder opened
        // on that folder; its first item is expected to be the monolith.
        ASSERT_TRUE (InstallRecord::read (CheckedFolder::openRoot (run.installedMonolith().getParentDirectory()), record).wasOk());
        ASSERT_FALSE (record.items.empty());

        const auto& monolith = record.items.front();
        EXPECT_EQ (monolith.path, run.installedMonolith().getFileName());
        EXPECT_EQ (monolith.size, (juce::int64) installed.getSize());
        // zlib's crc32 with seed 0 over the whole file gives the plain CRC-32, which both ways of
        // computing it in the installer must match.
        EXPECT_EQ (monolith.crc, crc32 (0, static_cast<const Bytef*> (installed.getData()), (uInt) installed.getSize()));
    }
}

TEST (InstallJob, InstallingTheInstalledMonolithOntoItself)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, 0);
    ASSERT_TRUE (run.installedMonolith().getParentDirectory().createDirectory());
    // Moves the source onto the install path, so the source and the target are one file. The
    // install must then leave its bytes as they were, and the log as in a clean run.
    ASSERT_TRUE (run.model->monolithFile.moveFileTo (run.installedMonolith()));
    run.model->monolithFile = run.installedMonolith();
    const auto before = run.installedMonolith().loadFileAsString();

    EXPECT_EQ (run.install(), 0);
    EXPECT_EQ (text (run.installMessages()), text (successLines));
    EXPECT_EQ (run.installedMonolith().loadFileAsString(), before);
}

TEST (InstallJob, EachFailingStepLogsItsLineAndLeavesTheTargetsAsTheyWere)
{
    enum class Break { dataFolder, sourceCutShort, vst3Folder, emptyArchive, notAnArchive, archiveGone, damagedEntry };

    struct Case
    {
        const char* name;
        Break what;
        // The last milestone reached before the failure. 0.0 means nothing was written, 0.1 means
        // the monolith copy had begun and 0.5 means the extraction stage had begun.
        double progress;
        // False where the break plants a file in place of a folder that an earlier installation
        // would already have made.
        bool alsoOverEarlierInstallation;
    };

    const Case cases[] = {
        { "monolith folder cannot be made", Break::dataFolder, 0.0, false },
        // The file the check opened, cut short since: its path going or changing would not matter.
        { "source monolith cut short", Break::sourceCutShort, 0.1, true },
        // The folders on the way to both targets are checked before anything is written.
        { "plug-in folder cannot be made", Break::vst3Folder, 0.0, false },
        { "archive without entries", Break::emptyArchive, 0.5, true },
        { "archive is no zip", Break::notAnArchive, 0.5, true },
        { "archive deleted", Break::archiveGone, 0.5, true },
        { "entry fails its CRC", Break::damagedEntry, 0.5, true },
    };

    for (const auto& c : cases)
    {
        for (const bool earlier : { false, true })
        {
            // Skips the earlier-installation pass for cases that cannot be set up over one.
            if (earlier && ! c.alsoOverEarlierInstallation)
                continue;

            SCOPED_TRACE (juce::String (c.name) + (earlier ? " over an earlier installation" : ""));
            MonolithContent content;
            // Stored, so that the test can damage the entry's bytes in place.
            content.vst3 = makeStoredZip ({ { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "plug-in code" },
                                            { "Beta.vst3/desktop.ini", "icon" } });
            CheckedSandbox run (content);
            ASSERT_EQ (run.check, 0);

            if (earlier)
                run.installEarlierVersion();

            // The source path is taken before any break, so the expected lines name the file the
            // check opened.
            const auto& model = *run.model;
            const auto source = model.monolithFile.getFullPathName();
            juce::String expectedLine;

            switch (c.what)
            {
                case Break::dataFolder:
                    // A regular file where the company folder should be.
                    run.sandbox.folders().dataRoot.getChildFile ("Alpha").replaceWithText ("in the way");
                    // The file blocks the company folder, yet the expected line names the
                    // monolith's own folder below it.
                    expectedLine = "Failed to create directory: " + run.installedMonolith().getParentDirectory().getFullPathName();
                    break;
                case Break::sourceCutShort:
                    // POSIX truncate halves the file in place, after the check has read it. The
                    // failure must come during the copy, which is why the case expects progress
                    // 0.1.
                    ASSERT_EQ (truncate (source.toRawUTF8(), model.monolithFile.getSize() / 2), 0);
                    expectedLine = "Failed to copy monolith from: " + source + " to: " + model.monolithInstallFile().getFullPathName();
                    break;
                case Break::vst3Folder:
                    run.pluginFolder().replaceWithText ("in the way");
                    expectedLine = "Failed to create directory: " + run.pluginFolder().getFullPathName();
                    break;
                // The archive cases leave expectedLine empty; the extraction line is filled in
                // after the switch.
                case Break::emptyArchive:
                    run.archive.replaceWithData (makeZip ({}).getData(), makeZip ({}).getSize());
                    break;
                case Break::notAnArchive:
                    run.archive.replaceWithText ("no zip at all");
                    break;
                case Break::archiveGone:
                    run.archive.deleteFile();
                    break;
                case Break::damagedEntry:
                {
                    juce::MemoryBlock bytes;
                    ASSERT_TRUE (run.archive.loadFileAsData (bytes));
                    // In a stored zip the entry's text appears in the archive verbatim. Changing
                    // 'p' to 'P' keeps every size the same, so only the CRC can catch the damage.
                    const std::string needle ("plug-in code");
                    auto* begin = static_cast<char*> (bytes.getData());
                    auto* at = std::search (begin, begin + bytes.getSize(), needle.begin(), needle.end());
                    ASSERT_NE (at, begin + bytes.getSize());
                    *at = 'P';
                    ASSERT_TRUE (run.archive.replaceWithData (bytes.getData(), bytes.getSize()));
                    break;
                }
            }

            // Every archive break ends in the same line, naming both the archive and the plug-in
            // folder.
            if (expectedLine.isEmpty())
                expectedLine = "Failed to extract from: " + run.archive.getFullPathName() + " to: " + run.pluginFolder().getFullPathName();

            // Snapshot of the targets, which a failed install must leave equal.
            const auto before = run.targets();
            EXPECT_EQ (run.install(), 5);
            EXPECT_EQ (lastMilestoneOf (run.progressSeen), c.progress);
            EXPECT_EQ (installProgressProblems (run.progressSeen, c.progress), "");

            const auto messages = run.installMessages();
            ASSERT_GE (messages.size(), 2);
            EXPECT_EQ (messages[0], "Begin install job");
            EXPECT_EQ (messages.strings.getLast(), expectedLine);
            // The end line must be missing, so a run that logged success and then returned 5 would
            // also fail here.
            EXPECT_FALSE (messages.contains ("Install job finished"));

            EXPECT_EQ (run.targets(), before);
            // The archive is kept after a failure; only the model's end removes it.
            EXPECT_TRUE (run.model->archive() != nullptr);
            // The archive exists afterwards in every case but the one that deleted it.
            EXPECT_EQ (run.archive.existsAsFile(), c.what != Break::archiveGone);
        }
    }
}

TEST (InstallJob, HostileArchivesAreRefusedAndNothingIsWritten)
{
    // Named external attributes for raw entries. The link and the pipe below use the first two,
    // and the control archive uses the third.
    constexpr juce::uint32 unixSymlink = 0xa1ff0000, unixFifo = 0x11a40000, unixFile = 0x81a40000;
    // Random bytes from a fixed seed of 7, so every run builds the same archive. They are used
    // where a test needs compressed-looking data that is not a valid stream of the claimed size.
    const auto junk = [] (size_t numBytes)
    {
        juce::MemoryBlock block (numBytes);
        juce::Random (7).fillBitsRandomly (block.getData(), block.getSize());
        return block;
    };

    struct Case
    {
        const char* name;
        std::vector<RawEntry> entries;
        const char* reason;      // what the archive's own check says; empty when only extraction finds out
    };

    // Most cases start with a harmless entry, so the refusal cannot come from an empty archive.
    // That entry would also be left behind if extraction ran partway.
    const std::vector<Case> cases = {
        { "parent folder", { { "Beta.vst3/first.txt", "harmless" }, { "../escaped.txt", "x" } }, "Unsafe entry name" },
        { "parent inside the path", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/../../escaped.txt", "x" } }, "Unsafe entry name" },
        { "backslash parent", { { "Beta.vst3/first.txt", "harmless" }, { "..\\escaped.txt", "x" } }, "Unsafe entry name" },
        { "absolute path", { { "Beta.vst3/first.txt", "harmless" }, { "/tmp/installer-engine-escaped.txt", "x" } }, "Unsafe entry name" },
        { "drive letter", { { "Beta.vst3/first.txt", "harmless" }, { "C:/escaped.txt", "x" } }, "Unsafe entry name" },
        { "device name", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/CON", "x" } }, "Unsafe entry name" },
        { "alternate data stream", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/first.txt:hidden", "x" } }, "Unsafe entry name" },
        { "symbolic link", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/link", "/etc", {}, 0, -1, 0x314, unixSymlink } }, "Symbolic link" },
        { "named pipe", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/pipe", "", {}, 0, -1, 0x314, unixFifo } }, "Symbolic link or special file" },
        { "duplicate name", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/first.txt", "again" } }, "Duplicate entry" },
        { "names differing in case", { { "Beta.vst3/first.txt", "harmless" }, { "BETA.vst3/First.txt", "again" } }, "Duplicate entry" },
        { "file and folder of one name", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/first.txt/inner", "x" } }, "both a file and a folder" },
        { "encrypted entry", { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/secret", "x", {}, 99 } }, "Unsupported" },
        { "bomb: size deflate cannot reach", { { "Beta.vst3/first.txt", "harmless" },
                                               { "Beta.vst3/big", "", junk (1000), 8, 0xfffffffe } }, "impossible sizes" },
        { "bomb: entries sharing one data block", { { "Beta.vst3/a", "", deflatedZeros (64 << 20), 8, 64 << 20 },
                                                    { "Beta.vst3/b", "", {}, 8, -1, 20, 0, 0 },
                                                    { "Beta.vst3/c", "", {}, 8, -1, 20, 0, 0 } }, "Overlapping entries" },
        { "bomb: more in all than any plug-in", { { "Beta.vst3/1", "", junk (1100000), 8, 1 << 30 },
                                                  { "Beta.vst3/2", "", junk (1100000), 8, 1 << 30 },
                                                  { "Beta.vst3/3", "", junk (1100000), 8, 1 << 30 },
                                                  { "Beta.vst3/4", "", junk (1100000), 8, 1 << 30 },
                                                  { "Beta.vst3/5", "", junk (1100000), 8, 1 << 30 } }, "Archive unpacks to more than" },
        { "bomb: more data than the size it claims", { { "Beta.vst3/first.txt", "harmless" },
                                                       { "Beta.vst3/small", "", deflatedZeros (64 << 20), 8, 1000 } }, "" },
    };

    // A regular Unix file entry passes, so the type test above is what refuses the link and the pipe.
    const std::vector<RawEntry> control { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/plain", "x", {}, 0, -1, 0x314, unixFile } };

    for (const bool earlier : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (earlier ? " over an earlier installation" : ""));
            MonolithContent content;
            content.vst3 = makeRawZip (c.entries);
            CheckedSandbox run (content);
            ASSERT_EQ (run.check, 0);

            if (earlier)
                run.installEarlierVersion();

            // Opens the check's copy of the archive directly, outside the installation, to see
            // whether the archive's own check refuses it.
            const PluginArchive archive (run.archive.createInputStream());
            // The archive must fail its own check exactly when the case names a reason; the last
            // case must pass that check.
            EXPECT_EQ (archive.getStatus().failed(), *c.reason != 0);
            EXPECT_TRUE (archive.getStatus().getErrorMessage().contains (c.reason)) << archive.getStatus().getErrorMessage();

            const auto before = run.targets();
            // Whichever layer refuses, the installation ends with the extraction's line and
            // changes no target.
            EXPECT_EQ (run.install(), 5);
            EXPECT_EQ (run.installMessages().strings.getLast(),
                       "Failed to extract from: " + run.archive.getFullPathName() + " to: " + run.pluginFolder().getFullPathName());

            EXPECT_EQ (run.targets(), before);
            // The input folder still holds only the source monolith, and neither escape target
            // from the cases exists.
            EXPECT_EQ (snapshotOf (run.sandbox.folder.getChildFile ("in")).size(), 1u);
            EXPECT_FALSE (run.sandbox.folder.getChildFile ("escaped.txt").exists());
            EXPECT_FALSE (juce::File ("/tmp/installer-engine-escaped.txt").exists());
        }
    }

    // The control archive installs, including the entry with the Unix file attribute, so the
    // refusals above come from the entry types.
    MonolithContent content;
    content.vst3 = makeRawZip (control);
    CheckedSandbox run (content);
    ASSERT_EQ (run.check, 0);
    EXPECT_EQ (run.install(), 0);
    EXPECT_EQ (treeOf (run.pluginFolder()), (ZipContent { { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/plain", "x" } }));
}

TEST (InstallJob, EntryWhoseRecordedSizeLiesIsRefusedWhetherInflatedWholeOrInBlocks)
{
    // The recorded CRC-32 is right, so only the size can give the lie away.
    const auto withCrcOfZeros = [] (juce::MemoryBlock zip, size_t numBytes)
    {
        const std::vector<char> zeros (numBytes, 0);
        const auto crc = (juce::uint32) crc32 (0, reinterpret_cast<const Bytef*> (zeros.data()), (uInt) numBytes);
        // With no archive comment, the end record is the archive's last 22 bytes. Its field giving
        // the start of the central directory is 16 bytes in, at size − 6.
        const auto directory = juce::ByteOrder::littleEndianInt (static_cast<const char*> (zip.getData()) + zip.getSize() - 6);

        // Offset 14 is the CRC field of the first local header, which starts at 0. directory + 16
        // is the CRC field of the first central header. Both describe the single entry.
        for (const auto offset : { (size_t) 14, (size_t) directory + 16 })
            zip.copyFrom (&crc, (int) offset, 4);

        return zip;
    };

    // One entry small enough to be inflated in one piece, and one 1 MiB past maxWholeEntrySize, so
    // both paths get the lying size.
    const auto whole = (size_t) 100000, inBlocks = (size_t) PluginArchive::maxWholeEntrySize + (1 << 20);

    for (const auto numBytes : { whole, inBlocks })
    {
        // One byte short, one byte long and exact; exact is the control and must install.
        for (const int lie : { -1, 1, 0 })
        {
            SCOPED_TRACE (juce::String (numBytes) + " bytes recorded as " + juce::String ((juce::int64) numBytes + lie));
            MonolithContent content;
            content.vst3 = withCrcOfZeros (makeRawZip ({ { "Beta.vst3/zeros", "", deflatedZeros (numBytes), 8,
                                                           (juce::int64) numBytes + lie } }), numBytes);
            CheckedSandbox run (content);
            ASSERT_EQ (run.check, 0);

            const auto before = run.targets();

            if (lie == 0)
            {
                EXPECT_EQ (run.install(), 0);
                // With the true size, the extracted file holds every inflated byte.
                EXPECT_EQ (run.pluginFolder().getChildFile ("Beta.vst3/zeros").getSize(), (juce::int64) numBytes);
                continue;
            }

            // Either lie fails the install, with the extraction's line and the targets untouched.
            EXPECT_EQ (run.install(), 5);
            EXPECT_EQ (run.installMessages().strings.getLast(),
                       "Failed to extract from: " + run.archive.getFullPathName() + " to: " + run.pluginFolder().getFullPathName());
            EXPECT_EQ (run.targets(), before);
        }
    }
}

TEST (InstallJob, HandWrittenArchiveWithSafeNamesExtracts)
{
    // Guards the hand-written archives used above: with harmless names they install.
    MonolithContent content;
    // A folder spelt in two ways is one folder on Windows; here too, in its first spelling.
    content.vst3 = makeStoredZip ({ { "Beta.vst3/first.txt", "harmless" }, { "Beta.vst3/sub/./second.txt", "also" },
                                    { "Beta.vst3/empty/", "" }, { "BETA.vst3/SUB/third.txt", "same folder" } });
    CheckedSandbox run (content);
    ASSERT_EQ (run.check, 0);

    EXPECT_EQ (run.install(), 0);
    // "sub/./second.txt" collapses to sub, and "BETA.vst3/SUB" lands in the folder as first spelt.
    // The entry "Beta.vst3/empty/" makes a folder, which treeOf does not list, so it is checked on
    // its own.
    EXPECT_EQ (treeOf (run.pluginFolder()), (ZipContent { { "Beta.vst3/first.txt", "harmless" },
                                                          { "Beta.vst3/sub/second.txt", "also" },
                                                          { "Beta.vst3/sub/third.txt", "same folder" } }));
    EXPECT_TRUE (run.pluginFolder().getChildFile ("Beta.vst3/empty").isDirectory());
}

TEST (InstallJob, StopAtAnyPointLeavesTheTargetsAsTheyWere)
{
    // Large enough that the monolith copy, its read-back and the extraction each take several blocks.
    juce::MemoryBlock code (3u << 20);
    // Random bytes from seed 3 cannot be compressed, so the 3 MiB stays large in the archive.
    juce::Random (3).fillBitsRandomly (code.getData(), code.getSize());
    MonolithContent content;
    content.vst3 = makeRawZip ({ { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "", code },
                                 { "Beta.vst3/desktop.ini", "icon" } });

    for (const bool earlier : { false, true })
    {
        // The number of questions asked by the run that was never stopped.
        int questionsInFullRun = 0;

        // stopAt grows until a run asks fewer questions than stopAt, which means no stop was
        // requested and the install completes.
        for (int stopAt = 1;; ++stopAt)
        {
            SCOPED_TRACE ("stop at question " + juce::String (stopAt) + (earlier ? " over an earlier installation" : ""));
            CheckedSandbox run (content);
            ASSERT_EQ (run.check, 0);

            if (earlier)
                run.installEarlierVersion();

            const auto before = run.targets();
            int questions = 0;
            // The callback answers true, asking for a stop, on exactly the stopAt-th question.
            const auto result = run.install ([&] { return ++questions == stopAt; });

            if (result == 0)
            {
                questionsInFullRun = questions;
                EXPECT_EQ (run.installedMonolith().getSize(), run.model->monolithFile.getSize());
                EXPECT_EQ (run.pluginFolder().getChildFile ("Beta.vst3/Contents/x86_64-win/Beta.vst3").getSize(), (juce::int64) code.getSize());
                // After success, a file the new bundle lacks must not exist. Gamma.vst3 must exist
                // as a folder exactly when an earlier installation was laid down.
                EXPECT_EQ (run.pluginFolder().getChildFile ("Beta.vst3/only-in-old-version.txt").exists(), false);
                EXPECT_EQ (run.pluginFolder().getChildFile ("Gamma.vst3").isDirectory(), earlier);
                break;
            }

            // A stop returns 6, logs its own line, leaves the targets as they were and keeps the
            // archive.
            EXPECT_EQ (result, 6);
            EXPECT_EQ (run.installMessages().strings.getLast(), "Installation interrupted");
            EXPECT_EQ (run.targets(), before);
            EXPECT_TRUE (run.archive.existsAsFile());

            // Bounds the loop in case the install never finishes.
            if (stopAt > 100)
                FAIL() << "the installation never finished";
        }

        // Four pauses plus blocks of the copy, the read-back and the extraction were all tried.
        EXPECT_GT (questionsInFullRun, 10);
        std::cout << "stopped at each of " << questionsInFullRun - 1 << " points" << (earlier ? " over an earlier installation\n" : "\n");
    }
}

TEST (InstallJob, MultiPresetMonolithIsCheckedAndInstalledAsTheLayoutSays)
{
    // The two names reappear below as the instrument folder and the folder above it, under each
    // root.
    auto state = makeState ("Glass Keys", "North Pier");
    auto instrument = state.getChildWithName ("INSTRUMENT");

    // Three presets, each with a layer holding one sample path, so the state carries several
    // presets.
    for (int p = 0; p < 3; ++p)
    {
        juce::ValueTree preset ("PRESET");
        preset.setProperty ("presetIndex", p, nullptr);
        preset.setProperty ("presetName", "Preset " + juce::String (p), nullptr);
        preset.setProperty ("gain", -6.0 + p, nullptr);

        juce::ValueTree layer ("LAYER");
        layer.setProperty ("layerID", 10 + p, nullptr);
        juce::ValueTree sample ("SAMPLE");
        sample.setProperty ("sampleFilePath", "C:/Samples/Key" + juce::String (p) + ".wav", nullptr);
        layer.appendChild (sample, nullptr);
        preset.appendChild (layer, nullptr);
        instrument.appendChild (preset, nullptr);
    }

    // The licence is stored base64-encoded, and the check must hand back the decoded text.
    state.setProperty ("eula", base64Of ("Terms"), nullptr);

    const ZipContent plugin { { "Glass Keys.vst3/Contents/x86_64-win/Glass Keys.vst3", "binary" },
                              { "Glass Keys.vst3/Contents/Resources/moduleinfo.json", "{}" },
                              { "Glass Keys.vst3/Contents/Resources/Snapshots/shot.png", "png" },
                              { "Glass Keys.vst3/desktop.ini", "icon" } };
    MonolithContent content;
    content.state = state;
    content.vst3 = makeZip (plugin);
    content.screenshot = makePng();

    Sandbox sandbox;
    InstallerLog log;
    auto model = sandbox.makeModel (log);
    model->monolithFile = writeMonolith (sandbox.folder.getChildFile ("in").getChildFile ("Glass Keys.rom"), content);

    RecordingObserver observer;
    ASSERT_EQ (model->check (observer), 0);
    EXPECT_EQ (model->licence(), "Terms");
    ASSERT_EQ (model->install (observer), 0);
    // The last progress value after a full install is exactly 1.0.
    EXPECT_EQ (observer.last(), 1.0);

    const auto& f = sandbox.folders();
    const auto installed = f.dataRoot.getChildFile ("North Pier").getChildFile ("Glass Keys").getChildFile ("Glass Keys.rom");
    // A recursive, sorted listing of the data root must hold only the monolith and the record file
    // beside it.
    auto dataFiles = f.dataRoot.findChildFiles (juce::File::findFiles, true);
    dataFiles.sort();
    ASSERT_EQ (dataFiles.size(), 2);
    EXPECT_EQ (dataFiles[0], installed);
    EXPECT_EQ (dataFiles[1], installed.getSiblingFile (InstallRecord::fileName));

    juce::MemoryBlock source, copy;
    ASSERT_TRUE (model->monolithFile.loadFileAsData (source));
    ASSERT_TRUE (installed.loadFileAsData (copy));
    EXPECT_EQ (copy, source);

    ZipContent expectedPlugin;
    // The plug-in tree is expected below the same outer folder as the monolith.
    for (const auto& [path, data] : plugin)
        expectedPlugin["North Pier/" + path] = data;

    EXPECT_EQ (treeOf (f.vst3Root), expectedPlugin);
    // The install leaves nothing in the temporary folder.
    EXPECT_TRUE (treeOf (f.temporary).empty());
}

TEST (InstallJob, BarMovesWithEveryBlockOfTheCopyAndTheExtraction)
{
    // A report after every block keeps the bar moving at any size: a block takes well under half a second.
    juce::String code;
    {
        // 5 MiB of random decimal digits from a fixed seed. Deflate shrinks them only partly, so
        // the deflated archive still spans many blocks.
        juce::Random random (5);
        juce::MemoryOutputStream digits;

        for (int i = 0; i < (5 << 20); ++i)
            digits.writeByte ((char) ('0' + random.nextInt (10)));

        code = digits.toString();
    }

    const auto path = "Beta.vst3/Contents/x86_64-win/Beta.vst3";

    for (const bool deflated : { false, true })
    {
        SCOPED_TRACE (deflated ? "deflated" : "stored");
        MonolithContent content;
        content.vst3 = deflated ? makeZip ({ { path, code } }) : makeStoredZip ({ { path, code } });
        CheckedSandbox run (content);
        ASSERT_EQ (run.check, 0);
        ASSERT_EQ (run.install(), 0);
        EXPECT_EQ (installProgressProblems (run.progressSeen), "");

        // The largest step inside each stage is one block's share of it: the copy, a block read back at a
        // time, then the extraction.
        const std::tuple<double, double, double> stages[] = { { 0.1, 0.4, (double) run.model->monolithFile.getSize() },
                                                              { 0.5, 0.7, (double) code.length() } };

        for (const auto& [start, end, bytes] : stages)
        {
            // One block's share of its stage. For the extraction stage from 0.5 to 0.7, a block a
            // fifth of the code's size would give 0.2 / 5 = 0.04.
            const auto share = (end - start) * BlockCopy::blockSize / bytes;
            double previous = start, largestStep = 0.0;
            int reports = 0;

            // Only values inside the stage count. Each step is measured from the previous value in
            // the stage, beginning at the stage's start.
            for (const auto v : run.progressSeen)
            {
                if (v > start && v <= end)
                {
                    largestStep = std::max (largestStep, v - previous);
                    previous = v;
                    ++reports;
                }
            }

            // At least one report per whole block of the stage's bytes.
            EXPECT_GE (reports, (int) (bytes / BlockCopy::blockSize)) << "stage " << start << ".." << end;
            // The 0.1% slack allows for floating-point rounding in the reported values.
            EXPECT_LE (largestStep, share * 1.001) << "stage " << start << ".." << end;
        }
    }
}

TEST (InstallJob, WhatIsInstalledIsWhatWasChecked)
{
    {
        // After the check, another monolith is renamed over the checked one's path. The install
        // must still copy and extract what the check read.
        SCOPED_TRACE ("another monolith renamed over the checked one's path");
        CheckedSandbox run;
        ASSERT_EQ (run.check, 0);
        juce::MemoryBlock checked, installed;
        ASSERT_TRUE (run.model->monolithFile.loadFileAsData (checked));

        MonolithContent other;
        other.vst3 = makeZip ({ { "Beta.vst3/desktop.ini", "another plug-in" } });
        const auto replacement = writeMonolith (run.sandbox.folder.getChildFile ("in/Other.rom"), other);
        // moveFileTo replaces the file at the path; the checked file stays open elsewhere only if
        // the install kept its own handle.
        ASSERT_TRUE (replacement.moveFileTo (run.model->monolithFile));

        EXPECT_EQ (run.install(), 0);
        ASSERT_TRUE (run.installedMonolith().loadFileAsData (installed));
        // The installed bytes and plug-in tree are the checked ones, not the replacement's.
        EXPECT_EQ (installed, checked);
        EXPECT_EQ (treeOf (run.pluginFolder()), defaultPlugin);
    }

    // The check's copy of the plug-in archive, changed after the check: refused before anything is extracted.
    const std::pair<const char*, std::function<void (juce::MemoryBlock&)>> changes[] = {
        { "a byte flipped", [] (juce::MemoryBlock& data) { data[data.getSize() / 2] = (char) (data[data.getSize() / 2] ^ 1); } },
        { "a byte appended", [] (juce::MemoryBlock& data) { data.append ("x", 1); } },
        { "replaced by another archive", [] (juce::MemoryBlock& data) { data = makeZip ({ { "Beta.vst3/desktop.ini", "another" } }); } },
    };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        CheckedSandbox run;
        ASSERT_EQ (run.check, 0);
        // An earlier installation is laid down, so a refusal that removed anything would show in
        // the targets.
        run.installEarlierVersion();
        const auto before = run.targets();
        juce::MemoryBlock archive;
        ASSERT_TRUE (run.archive.loadFileAsData (archive));
        change (archive);
        ASSERT_TRUE (run.archive.replaceWithData (archive.getData(), archive.getSize()));

        EXPECT_EQ (run.install(), 5);
        const auto lines = run.installMessages();
        ASSERT_GE (lines.size(), 2);
        // The line before the last names the changed archive, and the last is the usual extraction
        // failure.
        EXPECT_EQ (lines[lines.size() - 2], "Plug-in archive changed since the check: " + run.archive.getFullPathName()) << text (lines);
        EXPECT_TRUE (lines.strings.getLast().startsWith ("Failed to extract from: ")) << text (lines);
        EXPECT_EQ (run.targets(), before);
    }
}

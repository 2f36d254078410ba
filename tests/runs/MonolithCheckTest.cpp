/*
 * Runs the installer front end's monolith check against monoliths built in a sandbox and asserts
 * several outcomes: the result code, the progress milestones the observer sees, the exact log
 * lines and what is left on disk. Each test writes a monolith with writeMonolith, points a model
 * made over the sandbox folders at it, and reads the outcome through runCheck. runCheck bundles
 * the return value, the observer's progress and the log into a CheckRun. A successful check is
 * expected to hand over names, licence, screenshot and a temporary archive copy through the model.
 * A failed check leaves model->checked null and the temporary folder empty. A second group runs
 * the check as an unprivileged user, forking when the tests run as root, to see how a read-only
 * data root is handled.
 */
#include "tests/support/BlankPng.h"
#include "tests/support/CheckedSandbox.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FileModes.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TestArchives.h"
#include "tests/support/TestFrontEnd.h"
#include "tests/support/TestMonoliths.h"

#include "monolith/ChunkWalk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>


using namespace TestSupport;

namespace
{
// Outcome of one check. The -1 defaults match no result or progress the tests expect, so a field
// runCheck did not fill fails its comparison.
struct CheckRun
{
    int result = -1;
    // Last progress value reported to the observer. A failure is expected to leave it at the
    // milestone where the check stopped, such as 0.0 or 0.2.
    double progress = -1.0;
    // Every progress value in the order reported. A full check is expected to yield 0.0, 0.2, 0.6,
    // 0.8 and 1.0.
    std::vector<double> milestones;
    // The log's lines, read once the check has returned.
    juce::StringArray messages;
};

/** `prefix` followed by 32 lower-case hex digits: 128 random bits. */
bool isRandomName (const juce::String& name, const juce::String& prefix)
{
    // When the prefix is absent, fromFirstOccurrenceOf yields an empty string, whose length of 0
    // fails the test. startsWith is still needed because the prefix might sit in the middle of the
    // name.
    const auto random = name.fromFirstOccurrenceOf (prefix, false, false);
    return name.startsWith (prefix) && random.length() == 32 && random.containsOnly ("0123456789abcdef");
}

// Runs model.check with a fresh RecordingObserver, then copies the result, the last and all
// recorded progress values, and the log's messages into one CheckRun.
CheckRun runCheck (TestFrontEnd& model, InstallerLog& log)
{
    RecordingObserver observer;
    CheckRun run;
    run.result = model.check (observer);
    run.progress = observer.last();
    run.milestones = observer.milestones;
    run.messages = messagesOf (log);
    return run;
}
} // namespace

// A monolith with a screenshot and a Base64 licence passes every milestone. With no state set
// here, the test expects the names Beta and Alpha, which give the install path
// dataRoot/Alpha/Beta/Beta.rom.
TEST (MonolithCheck, CompleteMonolithPreparesEverything)
{
    Sandbox sandbox;
    MonolithContent content;
    content.screenshot = makePng();
    // The licence is Base64 of UTF-8 text containing non-ASCII bytes and a newline. The later
    // comparison therefore checks both the Base64 and the UTF-8 decoding, and that the line break
    // survives.
    content.state.setProperty ("eula", base64Of (juce::String::fromUTF8 ("Licence \xc3\xa9t\xc3\xa9\nline 2")), nullptr);
    const auto rom = writeMonolith (sandbox.folder.getChildFile ("in").getChildFile ("Beta.rom"), content);

    InstallerLog log;
    auto model = sandbox.makeModel (log);
    model->monolithFile = rom;
    const auto run = runCheck (*model, log);

    const auto& f = sandbox.folders();
    const auto installPath = f.dataRoot.getChildFile ("Alpha/Beta/Beta.rom");
    // ASSERT ends the test here, since the getters below say nothing useful after a failed check.
    ASSERT_EQ (run.result, 0);
    EXPECT_EQ (run.milestones, (std::vector<double> { 0.0, 0.2, 0.6, 0.8, 1.0 }));
    EXPECT_EQ (model->instrumentName(), "Beta");
    EXPECT_EQ (model->companyName(), "Alpha");
    EXPECT_EQ (model->monolithInstallFile(), installPath);
    // The plug-in folder is the company folder under the VST3 root, with no instrument level,
    // unlike the data path.
    EXPECT_EQ (model->pluginFolder(), f.vst3Root.getChildFile ("Alpha"));
    EXPECT_EQ (model->licence(), juce::String::fromUTF8 ("Licence \xc3\xa9t\xc3\xa9\nline 2"));

    const auto screenshot = model->getScreenshot();
    ASSERT_TRUE (screenshot.isValid());
    // The width of 8 and the red pixel at (1, 1) are what makePng is expected to produce. They
    // show the bytes were decoded, not just found.
    EXPECT_EQ (screenshot.getWidth(), 8);
    EXPECT_EQ (screenshot.getPixelAt (1, 1), juce::Colours::red);

    // The archive copy: a file under a random name in a private folder made under a random name.
    ASSERT_TRUE (model->archive() != nullptr);
    // The copy's folder and that folder's parent are both checked, to pin down where the copy was
    // made.
    const auto temp = model->archive()->getFile();
    const auto privateFolder = temp.getParentDirectory();
    EXPECT_EQ (privateFolder.getParentDirectory(), f.temporary);
    EXPECT_TRUE (isRandomName (privateFolder.getFileName(), "installer-")) << privateFolder.getFileName();
    EXPECT_TRUE (isRandomName (temp.getFileName(), "vst3-")) << temp.getFileName();
    // modeOf gives the permission bits. 0700 leaves the private folder reachable by its owner
    // alone.
    EXPECT_EQ (modeOf (privateFolder), 0700);
    juce::MemoryBlock copied;
    ASSERT_TRUE (temp.loadFileAsData (copied));
    EXPECT_EQ (copied, content.vst3);
    // The archive's reported size and CRC-32 must match the VST3 entry's bytes. The CRC is
    // computed here with zlib's crc32, starting from 0.
    EXPECT_EQ (model->archive()->getSize(), (juce::int64) content.vst3.getSize());
    EXPECT_EQ (model->archive()->getCrc(), crc32 (0, static_cast<const Bytef*> (content.vst3.getData()), (uInt) content.vst3.getSize()));

    const juce::String expected[] = { "Processing monolith",
                                      "Monolith install path: " + installPath.getFullPathName(),
                                      "VST3 temp file: " + temp.getFullPathName(),
                                      "Screenshot is loaded from monolith",
                                      "EULA is loaded from monolith",
                                      "Finished processing monolith" };
    // Comparing the joined texts, rather than line by line, prints both whole logs when they
    // differ.
    EXPECT_EQ (text (run.messages), text (juce::StringArray (expected, 6)));

    // The check writes nothing outside the temporary folder.
    EXPECT_TRUE (treeOf (f.dataRoot).empty());
    EXPECT_TRUE (treeOf (f.vst3Root).empty());

    // Destroying the model is expected to delete the copy and its private folder, leaving the
    // temporary folder with nothing in it.
    model.reset();
    EXPECT_FALSE (temp.exists());
    EXPECT_TRUE (snapshotOf (f.temporary).empty());
}

TEST (MonolithCheck, EverythingComesFromTheFileItOpened)
{
    // Another valid monolith takes the path's place at each milestone after the file was opened, or it is
    // renamed away: every entry still comes from the file that the check opened.
    MonolithContent original;
    // Only the original carries a screenshot, so a valid screenshot after the check shows it was
    // read from the first file.
    original.screenshot = makePng();
    original.state.setProperty ("eula", base64Of ("original licence"), nullptr);

    MonolithContent other;
    other.state = makeState ("Beta", "Alpha");
    other.state.setProperty ("eula", base64Of ("other licence"), nullptr);
    // A different zip, so the archive comparison can tell the two VST3 entries apart.
    other.vst3 = makeZip ({ { "Other.vst3/x", "other plug-in" } });

    // Three milestones times two kinds of swap give six runs, each in a sandbox of its own.
    for (const auto milestone : { 0.2, 0.6, 0.8 })
    {
        for (const auto replace : { true, false })
        {
            // Names the milestone and the kind of swap in gtest's output for a failing run.
            SCOPED_TRACE (juce::String (milestone) + (replace ? " replaced" : " renamed"));
            Sandbox sandbox;
            InstallerLog log;
            auto model = sandbox.makeModel (log);
            const auto rom = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), original);
            model->monolithFile = rom;
            juce::MemoryBlock originalBytes;
            ASSERT_TRUE (rom.loadFileAsData (originalBytes));

            // Records progress as its base does, then calls swap on the report exactly equal to
            // at. Exact equality relies on the check reporting the same literals as the milestones
            // listed above.
            struct Swapper : public RecordingObserver
            {
                void progressChanged (double progress) override
                {
                    // The base call comes first, so the milestone that triggers the swap is still
                    // recorded.
                    RecordingObserver::progressChanged (progress);

                    if (progress == at)
                        swap();
                }

                double at = 0;
                std::function<void()> swap;
            } observer;

            observer.at = milestone;
            // Captures rom and replace by reference; both outlive the check that calls this.
            observer.swap = [&]
            {
                if (replace)
                    writeMonolith (rom.getSiblingFile ("new.rom"), other).moveFileTo (rom);
                else
                    rom.moveFileTo (rom.getSiblingFile ("moved.rom"));
            };

            // The log is printed on failure, to show where the swap was noticed.
            ASSERT_EQ (model->check (observer), 0) << text (messagesOf (log));
            ASSERT_TRUE (model->archive() != nullptr);
            juce::MemoryBlock copied;
            ASSERT_TRUE (model->archive()->getFile().loadFileAsData (copied));
            EXPECT_EQ (copied, original.vst3);
            EXPECT_EQ (model->licence(), "original licence");
            EXPECT_TRUE (model->getScreenshot().isValid());

            // What the installation will copy is the file that was checked.
            auto stream = model->checked->source.createInputStream();
            ASSERT_NE (stream, nullptr);
            juce::MemoryBlock sourceBytes;
            stream->readIntoMemoryBlock (sourceBytes);
            EXPECT_EQ (sourceBytes, originalBytes);
        }
    }
}

// A state with no eula property, or with one that is not Base64, still passes. No screenshot is
// set in either case, and both screenshot and licence come out empty.
TEST (MonolithCheck, ScreenshotAndLicenceAreOptional)
{
    // A void eula means the property is left unset.
    struct Case { const char* name; juce::var eula; };
    const Case cases[] = {
        { "neither", {} },
        { "licence not Base64", "%%% not base64 %%%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox sandbox;
        MonolithContent content;
        if (! c.eula.isVoid())
            content.state.setProperty ("eula", c.eula, nullptr);

        InstallerLog log;
        auto model = sandbox.makeModel (log);
        model->monolithFile = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), content);
        const auto run = runCheck (*model, log);

        EXPECT_EQ (run.result, 0);
        EXPECT_EQ (run.progress, 1.0);
        EXPECT_FALSE (model->getScreenshot().isValid());
        EXPECT_TRUE (model->licence().isEmpty());
        // The expected lines are Processing, install path, temp file and Finished. The screenshot
        // and EULA lines of a full check are absent, and the bad licence adds no line.
        ASSERT_EQ (run.messages.size(), 4);
        EXPECT_EQ (run.messages[3], "Finished processing monolith");
    }
}

TEST (MonolithCheck, ScreenshotThatCannotBeShownIsLeftOutAndTheLogSaysWhy)
{
    // The bomb: a screenshot of a few kilobytes whose header claims 16384 x 16384 pixels, which the
    // framework's decoder would have taken 1.8 GB for.
    auto damaged = makePng();
    // XOR with 0x20 changes one bit at the middle of the PNG while keeping its length.
    damaged[damaged.getSize() / 2] ^= 0x20;

    // Each case pairs a PNG with the exact fourth log line expected for it.
    const struct { const char* what; juce::MemoryBlock png; const char* line; } cases[] = {
        { "too large", makeBlankPng (16384, 16384), "Screenshot is left out: it claims 16384 x 16384 pixels, more than 8192 a side" },
        { "damaged", damaged, "Screenshot is left out: it is not a well-formed PNG image" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sandbox sandbox;
        MonolithContent content;
        content.screenshot = c.png;
        InstallerLog log;
        auto model = sandbox.makeModel (log);
        model->monolithFile = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), content);
        // The monolith stays under 64 KiB despite the 16384 x 16384 header, so the refusal must
        // come from the size the header claims, not from the file's size.
        EXPECT_LT (model->monolithFile.getSize(), 64 * 1024);

        const auto run = runCheck (*model, log);

        EXPECT_EQ (run.result, 0);
        // A left-out screenshot does not stop the check: all five milestones are still reached.
        EXPECT_EQ (run.milestones, (std::vector<double> { 0.0, 0.2, 0.6, 0.8, 1.0 }));
        EXPECT_FALSE (model->getScreenshot().isValid());
        // Five lines: Processing, install path, temp file, the refusal and Finished. No EULA line
        // appears, since no licence is set.
        ASSERT_EQ (run.messages.size(), 5);
        EXPECT_EQ (run.messages[3], c.line);
        EXPECT_EQ (run.messages[4], "Finished processing monolith");
    }
}

TEST (MonolithCheck, EachFailureWritesOneLineAndStopsAtItsProgress)
{
    // A state of the expected root type holding only an empty PRESET child, which the table
    // expects to fail at the instrument name.
    juce::ValueTree noInstrument ("SAMBREL_STATE");
    noInstrument.appendChild (juce::ValueTree ("PRESET"), nullptr);

    struct Case
    {
        const char* name;
        bool setMonolith, writeFile;
        juce::ValueTree state;
        bool withVst3;
        int expectedResult;
        double expectedProgress;
        const char* lastLine;
        juce::String expectedInstrument;
        const char* lineBefore = nullptr;      // the start of a line between "Processing monolith" and the last
        // When set, a directory is made where the monolith should be, so the path exists but
        // cannot be opened as a file.
        bool folderInItsPlace = false;
    };

    // The codes expected here: 2 for no monolith or no VST3 entry, 1 for anything unreadable or
    // invalid. Only the missing VST3 entry gets past 0.0, reaching 0.2 after the install path is
    // logged.
    const Case cases[] = {
        { "no monolith set", false, false, makeState ("Beta", "Alpha"), true, 2, 0.0, "No monolith file available", {} },
        // A monolith that is not there, or cannot be read, is invalid, as instrument-setup reports it too:
        // missing data is for no monolith at all.
        { "file missing", true, false, makeState ("Beta", "Alpha"), true, 1, 0.0, "No valid instrument database found in monolith", {},
          "Cannot open " },
        { "folder in its place", true, false, makeState ("Beta", "Alpha"), true, 1, 0.0, "No valid instrument database found in monolith", {},
          "Cannot open ", true },
        { "no state chunk", true, true, {}, true, 1, 0.0, "No valid instrument database found in monolith", {} },
        { "other root type", true, true, juce::ValueTree ("GUI"), true, 1, 0.0, "No valid instrument database found in monolith", {} },
        { "no instrument", true, true, noInstrument, true, 1, 0.0, "Cannot load instrument name from monolith", {} },
        { "empty instrument name", true, true, makeState ({}, "Alpha"), true, 1, 0.0, "Cannot load instrument name from monolith", {} },
        { "empty company name", true, true, makeState ("Beta", {}), true, 1, 0.0, "Cannot load company name from monolith", "Beta" },
        { "no VST3 entry", true, true, makeState ("Beta", "Alpha"), false, 2, 0.2, "Cannot find VST3 binary in monolith", "Beta",
          "Monolith install path: " },
        // Names become folder names of a privileged process: any that is not one plain name is refused, quoted.
        { "instrument name climbs out", true, true, makeState ("../../Windows", "Alpha"), true, 1, 0.0,
          "The instrument name in the monolith is not one plain file name: \"../../Windows\"", "../../Windows" },
        { "instrument name is a device", true, true, makeState ("NUL", "Alpha"), true, 1, 0.0,
          "The instrument name in the monolith is not one plain file name: \"NUL\"", "NUL" },
        { "company name is absolute", true, true, makeState ("Beta", "C:\\Windows"), true, 1, 0.0,
          "The company name in the monolith is not one plain file name: \"C:\\Windows\"", "Beta" },
        { "company name is a parent", true, true, makeState ("Beta", ".."), true, 1, 0.0,
          "The company name in the monolith is not one plain file name: \"..\"", "Beta" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox sandbox;
        MonolithContent content;
        content.state = c.state;
        content.screenshot = makePng();
        // An emptied VST3 block is the case the table calls no VST3 entry.
        if (! c.withVst3)
            content.vst3.reset();

        const auto rom = sandbox.folder.getChildFile ("Beta.rom");
        // Without writeFile nothing is written at rom. The path then stays missing or, with
        // folderInItsPlace, becomes a directory.
        if (c.writeFile)
            writeMonolith (rom, content);
        if (c.folderInItsPlace)
        {
            ASSERT_TRUE (rom.createDirectory().wasOk());
        }

        InstallerLog log;
        auto model = sandbox.makeModel (log);
        if (c.setMonolith)
            model->monolithFile = rom;

        const auto run = runCheck (*model, log);

        EXPECT_EQ (run.result, c.expectedResult);
        EXPECT_EQ (run.progress, c.expectedProgress);
        // getLast gives an empty string for an empty log, which fails against every lastLine in
        // the table.
        EXPECT_EQ (run.messages.strings.getLast(), c.lastLine);
        // A failed check hands nothing over, whatever it had read.
        EXPECT_TRUE (model->checked == nullptr);
        EXPECT_FALSE (model->getScreenshot().isValid());
        EXPECT_TRUE (snapshotOf (sandbox.folders().temporary).empty());

        if (c.setMonolith)
        {
            // With a monolith set, the log holds Processing, the optional middle line and the
            // failure line. Without one, only the failure line appears.
            ASSERT_EQ (run.messages.size(), c.lineBefore != nullptr ? 3 : 2);
            EXPECT_EQ (run.messages[0], "Processing monolith");
            if (c.lineBefore != nullptr)
            {
                EXPECT_TRUE (run.messages[1].startsWith (c.lineBefore)) << run.messages[1];
            }
        }
        else
        {
            EXPECT_EQ (run.messages.size(), 1);
        }
    }
}

TEST (MonolithCheck, IncompleteOrDamagedMonolithsAreRefused)
{
    // A monolith as monolith-tool pack writes it: the checksum entry, the state tree, the plug-in and the
    // screenshot, cut short or with a byte flipped in its headers.
    Sandbox sandbox;
    MonolithContent content;
    content.screenshot = makePng();
    const auto good = writeMonolith (sandbox.folder.getChildFile ("good.rom"), content);
    juce::MemoryBlock original;
    ASSERT_TRUE (good.loadFileAsData (original));

    // ChunkWalk reads successive chunk headers from the stream. The start offsets it reports are
    // the base for every damage offset below.
    std::vector<ChunkWalk::Header> chunks;
    {
        juce::FileInputStream in (good);
        ChunkWalk walk (in);
        for (ChunkWalk::Header h; walk.next (h);)
            chunks.push_back (h);
    }
    // Four chunks with the checksum entry first. The case texts below treat chunks[1] as the state
    // tree and chunks[2] as the plug-in.
    ASSERT_EQ (chunks.size(), 4u);
    ASSERT_EQ (chunks[0].type, ChunkType::checksums);

    const auto size = (juce::int64) original.getSize();
    // Start of the last chunk. Given the 24-byte header that the messages quote, cutting at last +
    // 10 ends the file inside that header, so the message expects last + 24 bytes.
    const auto last = chunks.back().start;
    const auto plugin = chunks[2].start;
    const auto n = [] (juce::int64 value) { return juce::String (value); };

    using Damage = std::function<void (juce::MemoryBlock&)>;
    // cutTo truncates to an absolute length. flip XORs the byte at an absolute offset with the
    // given mask.
    const auto cutTo = [] (juce::int64 length) -> Damage { return [length] (juce::MemoryBlock& b) { b.setSize ((size_t) length); }; };
    const auto flip = [] (juce::int64 at, int mask) -> Damage { return [at, mask] (juce::MemoryBlock& b) { b[(size_t) at] ^= (char) mask; }; };

    // Each line is a fragment searched for in the second log line. For example, cutting 10 bytes
    // off expects "expected size bytes, found size - 10" and names the last chunk's start. One
    // appended byte begins a header that needs 24 bytes, so size + 24 is expected.
    const struct { const char* what; Damage damage; juce::String line; } cases[] = {
        { "empty", cutTo (0), "expected 24 bytes, found 0 (the file is empty)" },
        { "cut in the last payload", cutTo (size - 10),
          "expected " + n (size) + " bytes, found " + n (size - 10) + " (the chunk at byte " + n (last) + " runs past the end of the file)" },
        { "cut in the last header", cutTo (last + 10),
          "expected " + n (last + 24) + " bytes, found " + n (last + 10) + " (the file ends inside the chunk header at byte " + n (last) + ")" },
        // The header walk cannot see this one; the checksum entry in front lists the lost chunk.
        { "cut between two chunks", cutTo (last),
          "expected " + n (size) + " bytes, found " + n (last) + " (the checksum entry lists chunks up to byte " + n (size) + ")" },
        { "a byte after the last chunk", [] (juce::MemoryBlock& b) { b.append ("x", 1); },
          "expected " + n (size + 24) + " bytes, found " + n (size + 1) + " (the file ends inside the chunk header at byte " + n (size) + ")" },
        { "plug-in size's top bit flipped", flip (plugin + 15, 0x80), "(the chunk header at byte " + n (plugin) + " is damaged: size -" },
        { "plug-in size made larger", flip (plugin + 13, 0x01), "(the chunk at byte " + n (plugin) + " runs past the end of the file)" },
        { "state tree's type flipped", flip (chunks[1].start + 4, 0x01), "the chunk at byte " + n (chunks[1].start) + " is not the state tree" },
        { "plug-in's key flipped", flip (plugin + 20, 0x10), "the chunk at byte " + n (plugin) + " is not the PLUGIN_BINARY_VST3_WIN64" },
        { "checksum entry's payload flipped", flip (chunks[0].start + 40, 0x04), "the checksum entry fails its own checksum" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = original;
        c.damage (bytes);
        // Not replaceWithData, which deletes the file rather than leave it empty.
        const auto rom = sandbox.folder.getChildFile ("Beta.rom");
        // deleteFile also succeeds when no file is there yet, so the first case starts the same
        // way as the later ones.
        ASSERT_TRUE (rom.deleteFile() && rom.create() && rom.appendData (bytes.getData(), bytes.getSize()));

        InstallerLog log;
        auto model = sandbox.makeModel (log);
        model->monolithFile = rom;
        const auto run = runCheck (*model, log);

        EXPECT_EQ (run.result, 1);
        EXPECT_EQ (run.progress, 0.0);
        ASSERT_EQ (run.messages.size(), 2) << text (run.messages);
        EXPECT_EQ (run.messages[0], "Processing monolith");
        // Checked by prefix and fragment, so the wording is pinned only as far as the table gives
        // it.
        EXPECT_TRUE (run.messages[1].startsWith ("Monolith is incomplete or damaged: ")) << run.messages[1];
        EXPECT_TRUE (run.messages[1].contains (c.line)) << run.messages[1];
        EXPECT_TRUE (model->instrumentName().isEmpty());
        EXPECT_TRUE (model->archive() == nullptr);
        EXPECT_TRUE (snapshotOf (sandbox.folders().temporary).empty());
    }
}

TEST (MonolithCheck, MonolithWithoutUsableChecksumsGetsTheStructuralCheckAndOneLine)
{
    Sandbox sandbox;
    MonolithContent content;
    // With checksums off, writeMonolith writes no checksum entry, as the expected line of the
    // "none" case reflects.
    content.checksums = false;
    const auto rom = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), content);
    const auto withoutChecksums = rom.getSiblingFile ("without.rom");
    // Kept aside before rom is rewritten with a checksum entry of an unknown format.
    ASSERT_TRUE (rom.copyFileTo (withoutChecksums));

    // A checksum entry of a later format, which this installer cannot read: its own checksum is right.
    juce::MemoryOutputStream rest;
    // rest holds format version 2 and then 0. The payload is rest's CRC-32 followed by rest, so
    // the entry passes its own checksum and only its format is unknown.
    rest.writeInt (2);
    rest.writeInt (0);
    const auto restCrc = crc32 (0, static_cast<const Bytef*> (rest.getData()), (uInt) rest.getDataSize());
    juce::MemoryOutputStream payload;
    payload.writeInt ((int) restCrc);
    payload << rest.getMemoryBlock();
    {
        juce::FileOutputStream out (rom);
        // The stream is closed at the end of this scope, before the check opens the file.
        MonolithWriter (out).writeChunk (7, ChunkType::checksums, 0, payload.getData(), payload.getDataSize());
    }

    const struct { const char* what; juce::File file; const char* line; } cases[] = {
        { "none", withoutChecksums, "Monolith carries no checksums: only its structure is checked" },
        { "unknown format", rom, "Monolith carries no checksums of a known format (the checksum entry has format version 2): "
                                 "only its structure is checked" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InstallerLog log;
        auto model = sandbox.makeModel (log);
        model->monolithFile = c.file;
        const auto run = runCheck (*model, log);

        EXPECT_EQ (run.result, 0);
        // A check without usable checksums succeeds but stores no checksums for the installation.
        EXPECT_FALSE (model->checked->checksums.has_value());
        // Five lines, with the no-checksums line second, ahead of the install path.
        ASSERT_EQ (run.messages.size(), 5) << text (run.messages);
        EXPECT_EQ (run.messages[1], c.line);
        EXPECT_TRUE (run.messages[2].startsWith ("Monolith install path: "));
    }

    // Without checksums a file cut in a chunk is still refused.
    const auto length = withoutChecksums.getSize();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (withoutChecksums.loadFileAsData (bytes));
    // Dropping the last byte cuts into the last chunk's payload, which the structural check alone
    // must still detect.
    bytes.setSize ((size_t) length - 1);
    ASSERT_TRUE (rom.replaceWithData (bytes.getData(), bytes.getSize()));
    InstallerLog log;
    auto model = sandbox.makeModel (log);
    model->monolithFile = rom;
    const auto run = runCheck (*model, log);
    EXPECT_EQ (run.result, 1);
    EXPECT_TRUE (run.messages.strings.getLast().startsWith ("Monolith is incomplete or damaged: expected " + juce::String (length)
                                                            + " bytes, found " + juce::String (length - 1)));
}

TEST (MonolithCheck, UnwritableTemporaryFolderFailsWithWriteFailed)
{
    Sandbox sandbox;
    InstallerLog log;
    auto folders = std::make_unique<TestFolders> (sandbox.folder);
    // A folder below a regular file can be neither created nor written, even by root.
    folders->temporary.deleteRecursively();
    // The temporary path becomes a regular file, and temporary is then pointed at a child of it.
    folders->temporary.replaceWithText ("not a folder");
    folders->temporary = folders->temporary.getChildFile ("sub");

    // Built directly so the altered folders are used. The expected error line names the sandbox's
    // own temporary path, which is now a file.
    TestFrontEnd model (folders->copies(), log, 0);
    model.monolithFile = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), {});
    const auto run = runCheck (model, log);

    // A write failure is expected to return 5 and stop at 0.2. The creation error is the third
    // line and the summary the fourth.
    EXPECT_EQ (run.result, 5);
    EXPECT_EQ (run.progress, 0.2);
    ASSERT_EQ (run.messages.size(), 4);
    EXPECT_TRUE (run.messages[2].startsWith ("Cannot create the folder " + sandbox.folders().temporary.getFullPathName()))
        << run.messages[2];
    EXPECT_EQ (run.messages[3], "Cannot write VST3 temp file");
    EXPECT_TRUE (model.archive() == nullptr);
}

TEST (MonolithCheck, StopRequestEndsTheArchiveCopy)
{
    // Several blocks of archive, so that the request arrives in the middle of the copy.
    Sandbox sandbox;
    MonolithContent content;
    // 5u << 20 is 5 * 1048576 zero bytes, enough for several blocks of copying.
    content.vst3.setSize (5u << 20, true);
    InstallerLog log;
    auto model = sandbox.makeModel (log);
    model->monolithFile = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), content);

    int questions = 0;
    // The callback is the stop question. It answers yes on its second call, so the first question
    // lets the copy start and the second ends it.
    RecordingObserver observer ([&] { return ++questions == 2; });
    // 6 is the interrupted result expected here. Exactly two questions show that nothing asks
    // again after the stop.
    EXPECT_EQ (model->check (observer), 6);
    EXPECT_EQ (questions, 2);
    EXPECT_EQ (messagesOf (log).strings.getLast(), "Installation interrupted");
    // Progress stays at 0.2, the milestone at which the copy began.
    EXPECT_EQ (observer.last(), 0.2);
    EXPECT_TRUE (model->archive() == nullptr);
    EXPECT_TRUE (snapshotOf (sandbox.folders().temporary).empty());
}

TEST (MonolithCheck, SecondCheckReplacesTheTemporaryFile)
{
    Sandbox sandbox;
    InstallerLog log;
    auto model = sandbox.makeModel (log);
    model->monolithFile = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), {});

    RecordingObserver observer;
    ASSERT_EQ (model->check (observer), 0);
    const auto first = model->archive()->getFile();
    ASSERT_TRUE (first.existsAsFile());

    ASSERT_EQ (model->check (observer), 0);
    const auto second = model->archive()->getFile();
    // A second check makes a new copy under a new name and removes the first copy's private
    // folder.
    EXPECT_NE (first, second);
    EXPECT_FALSE (first.getParentDirectory().exists());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_EQ (snapshotOf (sandbox.folders().temporary).size(), 3u);     // the copy's folder, its mark and the copy

    // A check that fails after the targets are known still drops the earlier archive.
    MonolithContent withoutPlugin;
    withoutPlugin.vst3.reset();
    // Overwrites the same path with a monolith lacking the plug-in, so the third check fails with
    // 2 after the install path is known.
    writeMonolith (model->monolithFile, withoutPlugin);
    EXPECT_EQ (model->check (observer), 2);
    EXPECT_TRUE (model->archive() == nullptr);
    // The failing check also drops the archive left by the second check.
    EXPECT_TRUE (snapshotOf (sandbox.folders().temporary).empty());
}

//==============================================================================
namespace
{
/** Runs the check on a model over `folders` as an unprivileged user: root passes every write-access
    test, so only a process without root can see a read-only data folder. As root the check runs in a
    forked child that drops to an unprivileged user and hands its result back through a pipe. */
CheckRun runCheckUnprivileged (std::unique_ptr<TestFolders> folders, const juce::File& monolith)
{
    // Builds a model over folders and runs the check in the calling process. The child also calls
    // this after it has given up root.
    const auto runHere = [&]
    {
        InstallerLog log;
        TestFrontEnd model (folders->copies(), log, 0);
        model.monolithFile = monolith;
        return runCheck (model, log);
    };

    // Without root, permission checks already apply to this process, so it runs in place.
    if (geteuid() != 0)
        return runHere();

    const auto report = runInChild ([&] (juce::String& text)
    {
        // setgid must come before setuid, because once root is given up the group can no longer be
        // changed. 100 is not a result any test here expects.
        if (setgid (unprivilegedId) != 0 || setuid (unprivilegedId) != 0)
            return 100;

        const auto run = runHere();
        // The first line carries the progress and the rest the log lines, which the parent splits
        // apart again.
        text = juce::String (run.progress) + "\n" + run.messages.joinIntoString ("\n");
        return run.result;
    });

    CheckRun run;
    // The child's exit code stands in the result's place.
    run.result = report.exitCode;
    run.messages.addLines (report.text);
    // Reads the progress back from the first line, then removes that line so only log lines
    // remain.
    run.progress = run.messages[0].getDoubleValue();
    run.messages.remove (0);
    return run;
}

/** Makes `folder` and everything the unprivileged user must reach there usable by that user. */
void handOver (const juce::File& folder)
{
    // Only root can give a folder to another user. Without root, the current user already owns it.
    // A failure of chown is ignored here.
    if (geteuid() == 0)
        (void) chown (folder.getFullPathName().toRawUTF8(), unprivilegedId, unprivilegedId);
}
} // namespace

TEST (MonolithCheck, ReadOnlyDataRootIsMadeWritableForItsOwnerOnly)
{
    // The owner's write bit is added; nobody else gets any right they did not have.
    const std::pair<mode_t, mode_t> modes[] = { { 0555, 0755 }, { 0500, 0700 }, { 0550, 0750 }, { 0575, 0775 } };

    for (const auto& [before, after] : modes)
    {
        SCOPED_TRACE (juce::String::formatted ("mode %03o", (unsigned int) before));
        Sandbox sandbox;
        auto folders = std::make_unique<TestFolders> (sandbox.folder);
        const auto dataRoot = folders->dataRoot;
        const auto rom = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), {});
        // The data root, temporary and state folders go to the unprivileged user, so the child
        // owns the data root and may change its mode.
        handOver (dataRoot);
        handOver (folders->temporary);
        handOver (folders->state);
        // Set after the hand-over, so the new owner finds exactly the mode under test.
        ASSERT_EQ (chmod (dataRoot.getFullPathName().toRawUTF8(), before), 0);

        const auto run = runCheckUnprivileged (std::move (folders), rom);

        EXPECT_EQ (run.result, 0);
        EXPECT_EQ (run.progress, 1.0);
        ASSERT_EQ (run.messages.size(), 5);
        EXPECT_EQ (run.messages[0], "Processing monolith");
        // The read-only line comes before the install path, and the check still reaches 1.0.
        EXPECT_EQ (run.messages[1], "Data root dir is read only");
        EXPECT_TRUE (run.messages[2].startsWith ("Monolith install path: "));
        EXPECT_EQ (modeOf (dataRoot), after);
    }
}

TEST (MonolithCheck, DataRootThatCannotBeMadeWritableIsAccessDenied)
{
    // Without root the test process would itself own the data root and could unlock it, so the
    // case cannot arise.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to own a folder that the unprivileged check cannot unlock";

    Sandbox sandbox;
    auto folders = std::make_unique<TestFolders> (sandbox.folder);
    const auto dataRoot = folders->dataRoot;
    const auto rom = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), {});
    // The data root is not handed over and stays owned by root, so the child cannot change its
    // mode.
    handOver (folders->temporary);
    handOver (folders->state);
    ASSERT_TRUE (dataRoot.setReadOnly (true));

    const auto run = runCheckUnprivileged (std::move (folders), rom);

    // 4 at progress 0.0, with the failure to change the rights as the last line.
    EXPECT_EQ (run.result, 4);
    EXPECT_EQ (run.progress, 0.0);
    EXPECT_EQ (text (run.messages), text ({ "Processing monolith",
                                            "Data root dir is read only",
                                            "Error: cannot change data root dir access rights" }));
    EXPECT_TRUE (treeOf (sandbox.folders().temporary).empty());
}

TEST (MonolithCheck, NamesAreMeasuredInTheFileSystemsOwnUnitsWithRoomForTemporaryNames)
{
    // Linux counts a name in UTF-8 bytes: 255, of which the installation's temporary names take 43.
    const auto accents = [] (int count) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), count); };
    // Each accent is a 2-byte UTF-8 sequence and each emoji a 4-byte one, as their escapes show.
    const auto emoji = [] (int count) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), count); };

    struct Case
    {
        const char* name;
        juce::String instrument, company;
        juce::String tooLong;       // the name the last line quotes, empty when the names fit
        const char* measure = "";
    };

    // The measure adds 43 bytes to a name's own UTF-8 length. 107 accents are 214 bytes, giving
    // 257. 104 accents plus "x.rom" are 213, giving 256. 54 emoji are 216, giving 259. 104 accents
    // with ".rom" make 212, which gives exactly 255 and fits.
    const Case cases[] = {
        { "accents that fit", accents (104), "Alpha", {} },
        { "company name of 107 accents", "Beta", accents (107), accents (107), "257 UTF-8 bytes, at most 255" },
        // With ".rom" the file name is 4 bytes longer than its folder's.
        { "instrument file name", accents (104) + "x", "Alpha", accents (104) + "x.rom", "256 UTF-8 bytes, at most 255" },
        { "emoji that fit", emoji (52), juce::String::fromUTF8 ("\xe6\xa5\xbd\xe5\x99\xa8"), {} },
        { "emoji over the limit", emoji (54), "Alpha", emoji (54), "259 UTF-8 bytes, at most 255" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox sandbox;
        MonolithContent content;
        content.state = makeState (c.instrument, c.company);
        const auto rom = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), content);

        InstallerLog log;
        auto model = sandbox.makeModel (log);
        model->monolithFile = rom;
        const auto run = runCheck (*model, log);

        // Fitting names are expected to install as instrument.rom; nothing more is checked for
        // them.
        if (c.tooLong.isEmpty())
        {
            EXPECT_EQ (run.result, 0);
            EXPECT_EQ (model->monolithInstallFile().getFileName(), c.instrument + ".rom");
            continue;
        }

        EXPECT_EQ (run.result, 1);
        EXPECT_EQ (run.progress, 0.0);
        // The quoted name is the one over the limit: the company folder, or the instrument's file
        // name with ".rom".
        EXPECT_EQ (run.messages.strings.getLast(),
                   "Name too long for the file system: \"" + c.tooLong + "\" (" + c.measure
                   + ", with room for the installation's temporary names)");
        // A refused name must leave the temporary folder empty, since no copy was made.
        EXPECT_TRUE (snapshotOf (sandbox.folders().temporary).empty());
    }
}

TEST (MonolithCheck, NamesWhoseInstalledAppsKeyIsTooLongAreRefusedOnEverySystem)
{
    // The key "company: instrument" holds at most 255 UTF-16 units; an emoji takes two of them.
    const auto emoji = [] (int count) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), count); };
    const auto letters = [] (int count) { return juce::String::repeatedString ("b", count); };

    // The key is company + ": " + instrument. 150 + 2 + 103 = 255 fits, and 104 gives 256. 50
    // emoji count as 100 units, so 100 + 2 + 153 = 255 fits and 154 gives 256.
    const struct
    {
        juce::String company, instrument;
        int keyLength;      // 0 when the names fit
    } cases[] = {
        { letters (150), letters (103), 0 },
        { letters (150), letters (104), 256 },
        { emoji (50), letters (153), 0 },
        { emoji (50), letters (154), 256 },
    };

    for (const auto& c : cases)
    {
        // Labels each case by the instrument's length.
        SCOPED_TRACE (c.instrument.length());
        Sandbox sandbox;
        MonolithContent content;
        content.state = makeState (c.instrument, c.company);
        const auto rom = writeMonolith (sandbox.folder.getChildFile ("Beta.rom"), content);

        InstallerLog log;
        auto model = sandbox.makeModel (log);
        model->monolithFile = rom;
        const auto run = runCheck (*model, log);

        if (c.keyLength == 0)
        {
            EXPECT_EQ (run.result, 0);
            continue;
        }

        EXPECT_EQ (run.result, 1);
        EXPECT_EQ (run.messages.strings.getLast(), "Company and instrument names too long for an Installed apps entry: \""
                                                       + c.company + ": " + c.instrument + "\" (" + juce::String (c.keyLength)
                                                       + " characters, 255 at most)");
        EXPECT_TRUE (snapshotOf (sandbox.folders().temporary).empty());
    }
}

TEST (MonolithCheck, ArchiveEntryTooDeepForTheFileSystemIsRefusedBeforeAnythingIsInstalled)
{
    // 20 folders of 200 bytes below the plug-in's folder go over Linux's 4095 bytes a path.
    juce::String deep ("Beta.vst3");
    // Each step adds a slash and 200 bytes, 201 in all, so the entry's path below Beta.vst3 grows
    // by 4020 bytes before any root folder is put in front.
    for (int i = 0; i < 20; ++i)
        deep << "/" << juce::String::repeatedString ("d", 200);

    MonolithContent content;
    content.vst3 = makeZip ({ { "Beta.vst3/desktop.ini", "icon" }, { deep + "/x", "deep" } });
    // CheckedSandbox runs the check on content when constructed. Its fields give the result, the
    // log, the model, the sandbox and the archive path.
    CheckedSandbox run (content);

    EXPECT_EQ (run.check, 1);
    const auto last = messagesOf (run.log).strings.getLast();
    // Only the start is matched: the first deep folder under the company's copy of Beta.vst3.
    EXPECT_TRUE (last.startsWith ("Path too long for the file system: \""
                                  + run.sandbox.folders().vst3Root.getChildFile ("Alpha/Beta.vst3/d").getFullPathName()))
        << last;
    EXPECT_TRUE (last.endsWith ("with room for the installation's temporary names)")) << last;
    EXPECT_TRUE (run.model->archive() == nullptr);
    // The archive path the run exposes must not exist after the refusal.
    EXPECT_FALSE (run.archive.exists());
    EXPECT_TRUE (snapshotOf (run.sandbox.folders().temporary).empty());
}

TEST (MonolithCheck, NamesWithAccentsOtherScriptsAndEmojiInstall)
{
    // The names mix non-ASCII text, spaces and a 4-byte sequence. Both the check and the
    // installation must succeed with them.
    const auto instrument = juce::String::fromUTF8 ("Fl\xc3\xbbte \xce\xb1\xce\xb2 \xf0\x9f\x8e\xb9");
    const auto company = juce::String::fromUTF8 ("\xe6\xa5\xbd\xe5\x99\xa8 S\xc3\xb8ren");
    MonolithContent content;
    content.state = makeState (instrument, company);
    CheckedSandbox run (content);
    ASSERT_EQ (run.check, 0);
    ASSERT_EQ (run.install(), 0);

    const auto& f = run.sandbox.folders();
    juce::MemoryBlock source, installed;
    ASSERT_TRUE (run.model->monolithFile.loadFileAsData (source));
    // The data path is company/instrument/instrument.rom, built from the same strings, so any
    // change to the names on the way would miss the file.
    ASSERT_TRUE (f.dataRoot.getChildFile (company).getChildFile (instrument).getChildFile (instrument + ".rom").loadFileAsData (installed));
    EXPECT_EQ (installed, source);
    // The plug-in lands under the company folder with the archive's own folder name, Beta.vst3,
    // not one taken from the instrument.
    EXPECT_TRUE (f.vst3Root.getChildFile (company).getChildFile ("Beta.vst3/desktop.ini").existsAsFile());
}

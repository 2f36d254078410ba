// Writes the seed corpora of the fuzz targets into <directory>/<target>: monoliths made by the writer (state,
// screenshot and binary entries, in several orders, with and without a checksum entry in front or at the
// end, some cut short), the binary forms of the state trees in them, plug-in archives, journals of every
// kind of record as the transaction writes them, and install records.

#include "install/installed/InstallRecord.h"
#include "install/transaction/InstallJournal.h"
#include "model/StateIds.h"
#include "monolith/EntryNames.h"
#include "monolith/MonolithWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    // Builds one sample node whose index, ID and file path all derive from `index`, so sibling
    // samples differ: index 2 gives ID 102 and path "Samples/C2.wav".
    juce::ValueTree makeSample (int index)
    {
        return juce::ValueTree (StateIds::SAMPLE, { { StateIds::sampleIndex, index },
                                                    { StateIds::sampleID, 100 + index },
                                                    { StateIds::sampleFilePath, "Samples/C" + juce::String (index) + ".wav" },
                                                    { StateIds::sampleLength, 44100 },
                                                    { StateIds::sampleStart, 10 },
                                                    { StateIds::sampleEnd, 40000 },
                                                    { StateIds::loopStart, 2000 },
                                                    { StateIds::loopEnd, 1000 },
                                                    { StateIds::rootNote, 60 } });
    }

    // Builds a state tree of nested levels: a root, one instrument, then `numPresets` presets each
    // holding `numLayers` layers each holding `numSamples` samples. For example, (2, 2, 3) gives 2
    // × 2 × 3 = 12 sample nodes, and (0, 0, 0) gives an instrument with no children.
    juce::ValueTree makeState (int numPresets, int numLayers, int numSamples)
    {
        juce::ValueTree instrument (StateIds::INSTRUMENT, { { StateIds::instrumentName, "Glass Piano" },
                                                           { StateIds::companyName, "Fuzz Instruments" },
                                                           { StateIds::selectedPresetIndex, 0 } });

        for (int p = 0; p < numPresets; ++p)
        {
            juce::ValueTree preset (StateIds::PRESET, { { StateIds::presetName, "Preset " + juce::String (p) },
                                                        { StateIds::eqLowGain, 1.5 },
                                                        { StateIds::pitchBendRange, 2 } });

            for (int l = 0; l < numLayers; ++l)
            {
                // Layer IDs start at 1 while layer indices start at 0, so the two properties never
                // hold the same number.
                juce::ValueTree layer (StateIds::LAYER, { { StateIds::layerID, l + 1 }, { StateIds::layerIndex, l },
                                                          { StateIds::layerName, "Layer" }, { StateIds::keyStart, 0 },
                                                          { StateIds::keyEnd, 127 }, { StateIds::pitchShift, 0.5 } });

                for (int s = 0; s < numSamples; ++s)
                    layer.appendChild (makeSample (s), nullptr);

                preset.appendChild (layer, nullptr);
            }

            instrument.appendChild (preset, nullptr);
        }

        // The root carries a Base64 text property beside the instrument child; the instrument is
        // its only child, which main relies on when it writes child 0 as its own seed.
        juce::ValueTree root (StateIds::SAMBREL_STATE, { { "eula", juce::Base64::toBase64 ("Licence terms") } });
        root.appendChild (instrument, nullptr);
        return root;
    }

    // Renders a gradient into a fresh ARGB image and returns its PNG bytes, giving a real PNG of
    // any size down to 1 × 1.
    juce::MemoryBlock makeScreenshot (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The gradient runs corner to corner, so neighbouring pixels differ and the PNG data is
        // not one flat colour.
        g.setGradientFill (juce::ColourGradient (juce::Colours::navy, 0.0f, 0.0f, juce::Colours::orange,
                                                 (float) width, (float) height, false));
        g.fillAll();

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        return png.getMemoryBlock();
    }

    // Fills `numBytes` bytes from a formula on the position, cut to a char: byte 8 is 8 × 31 + 8 /
    // 7 = 249.
    juce::MemoryBlock makeBinary (size_t numBytes)
    {
        juce::MemoryBlock binary (numBytes);

        for (size_t i = 0; i < numBytes; ++i)
            binary[i] = (char) (i * 31 + i / 7);

        return binary;
    }

    // Succeeds only when the parent folder exists or was made and the whole content was written;
    // the folder is made first so a corpus path needs no setup.
    bool writeFile (const juce::File& file, const juce::MemoryBlock& content)
    {
        return file.getParentDirectory().createDirectory() && file.replaceWithData (content.getData(), content.getSize());
    }

    // Where a checksum entry goes: none writes none; first reserves it before the other entries
    // and fills it at the end; last writes it only at the end.
    enum class Checksums { none, first, last };

    // One monolith's contents. An invalid state, or an empty screenshot or binary, leaves that
    // entry out. `stateFirst` puts the state before or after the other entries.
    struct Entries
    {
        juce::ValueTree state;
        juce::MemoryBlock screenshot, binary;
        bool stateFirst = true;
        Checksums checksums = Checksums::none;
    };

    // Each entry is written with its own seed derived from `seed`: state +0, screenshot +1, binary
    // +2, checksums +3. So monoliths made with different seeds differ in every entry.
    juce::MemoryBlock makeMonolith (const Entries& entries, juce::uint32 seed)
    {
        juce::MemoryOutputStream out;
        MonolithWriter writer (out);

        // A monolith without a state tree still gets its other entries, which gives the reader
        // seeds that lack the state.
        const auto writeState = [&] { if (entries.state.isValid()) writer.writeState (entries.state, seed); };

        if (entries.checksums == Checksums::first)
        {
            // The reserved names list just the entries that this monolith will hold, in a fixed
            // order of state, screenshot and binary, whatever `stateFirst` says.
            juce::StringArray names;

            if (entries.state.isValid())
                names.add ({});

            if (! entries.screenshot.isEmpty())
                names.add ("SCREENSHOT");

            if (! entries.binary.isEmpty())
                names.add ("PLUGIN_BINARY_VST3_WIN64");

            writer.reserveChecksums (names, seed + 3);
        }

        if (entries.stateFirst)
            writeState();

        if (! entries.screenshot.isEmpty())
            writer.writeEntry (ChunkType::pngImage, EntryNames::screenshot, entries.screenshot, seed + 1);

        if (! entries.binary.isEmpty())
            writer.writeEntry (ChunkType::binary, EntryNames::vst3Plugin, entries.binary, seed + 2);

        if (! entries.stateFirst)
            writeState();

        // Both checksum modes finish here, after every other entry; only `first` has reserved the
        // place in front.
        if (entries.checksums != Checksums::none)
            writer.writeChecksums (seed + 3);

        return out.getMemoryBlock();
    }
}

namespace
{
    using Record = InstallJournal::Record;
    using Root = InstallJournal::Root;

    // Gives a record whose only set field is `kind`; every other field keeps its default.
    Record journalRecord (Record::Kind kind)
    {
        Record r;
        r.kind = kind;
        return r;
    }

    /** Journals as the transaction writes them: an installation into a chosen folder (every kind of record
        but the move's old root), its rollback half done, and a move out of a chosen folder.
    */
    bool writeJournals (const juce::File& folder, int& numSeeds)
    {
        // Two target folders: a two-level one under the data root and a one-level one under the
        // VST3 root.
        const InstallJournal::FolderPath data { Root::data, { "Alpha", "Beta" } }, vst3 { Root::vst3, { "Alpha" } };
        // Stands in the random part of the temporary and aside names, 32 characters long.
        const juce::String digits ("0123456789abcdef0123456789abcdef");

        auto begin = journalRecord (Record::Kind::begin);
        begin.text = "Beta (Alpha)";
        begin.company = "Alpha";
        begin.instrument = "Beta";
        begin.dataRoot = "/Samples";

        auto folders = journalRecord (Record::Kind::folder);
        folders.place = data;
        folders.existing = 1;

        auto temporary = journalRecord (Record::Kind::temporary);
        temporary.place = data;
        temporary.text = ".Beta.rom.partial-" + digits;

        auto move = journalRecord (Record::Kind::move);
        move.to = { data, "Beta.rom" };
        move.from = { data, temporary.text };
        move.aside = { data, ".Beta.rom.previous-" + digits };

        auto link = journalRecord (Record::Kind::link);
        link.to = { { Root::defaultData, { "Alpha" } }, "Beta" };
        link.text = "/Samples/Alpha/Beta";

        auto emptied = journalRecord (Record::Kind::emptied);
        emptied.place = vst3;

        auto undone = journalRecord (Record::Kind::undone);
        undone.undoneRecord = 2;

        // A copy of the begin record plus an old data root, which is what the third journal starts
        // with.
        auto moveOut = begin;
        moveOut.oldDataRoot = "/Old samples";

        const std::vector<std::vector<Record>> journals = {
            { begin, folders, temporary, move, link, journalRecord (Record::Kind::entry), emptied, journalRecord (Record::Kind::commit) },
            { begin, folders, temporary, move, undone },
            { moveOut, emptied },
        };

        bool ok = true;

        for (const auto& records : journals)
        {
            juce::String text;

            for (const auto& r : records)
                text << InstallJournal::encode (r) << "\n";

            // The write comes before `&& ok` so that one failed file does not short-circuit the
            // writes after it. The shared counter keeps file names unique across every corpus of
            // the run.
            ok = writeFile (folder.getChildFile ("journal" + juce::String (numSeeds++)), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())) && ok;
        }

        return ok;
    }

    /** Install records as installations write them: in the default data folder, and in a chosen one. */
    bool writeRecords (const juce::File& folder, int& numSeeds)
    {
        bool ok = true;

        // One record per data root, each written to its own file.
        for (const auto* dataRoot : { "", "/Samples" })
        {
            InstallRecord record;
            record.company = "Alpha";
            // Decoded from UTF-8 so that the record's text holds non-ASCII characters.
            record.instrument = juce::String::fromUTF8 ("B\xc3\xa9ta");
            record.installerVersion = "1.2.3";
            record.date = juce::Time (2026, 11, 13, 9, 30);
            record.dataRoot = juce::File (juce::String (dataRoot));
            // The plug-in's folders are added before the file inside them.
            record.addFile (InstallRecord::TargetFolder::data, record.instrument + ".rom", 123456, 0x89abcdef);
            record.addFolders (InstallRecord::TargetFolder::plugins, "Beta.vst3/Contents/x86_64-win");
            record.addFile (InstallRecord::TargetFolder::plugins, "Beta.vst3/Contents/x86_64-win/Beta.vst3", 3000, 0x01234567);
            const auto text = record.toText();
            ok = writeFile (folder.getChildFile ("record" + juce::String (numSeeds++)), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())) && ok;
        }

        return ok;
    }
} // namespace

int main (int argc, char* argv[])
{
    // A wrong argument count exits with 2, kept apart from the 1 that means a seed was not
    // written.
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_seeds <corpus directory>" << std::endl;
        return 2;
    }

    // The corpus folder is resolved from the working directory. Each target gets a subfolder named
    // after it.
    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto monolithDir = root.getChildFile ("monolith_reader");
    const auto stateDir = root.getChildFile ("state_tree");

    // Four trees, from a small full one down to a root with no children, so the tree and monolith
    // seeds cover empty levels.
    const juce::ValueTree states[] = { makeState (1, 1, 1), makeState (2, 2, 3), makeState (0, 0, 0),
                                       juce::ValueTree (StateIds::SAMBREL_STATE) };
    bool ok = true;
    int numSeeds = 0;

    // Each state yields two seeds: the whole tree, and its first child on its own, which is the
    // instrument where there is one.
    for (const auto& state : states)
    {
        juce::MemoryOutputStream treeData;
        state.writeToStream (treeData);
        ok = writeFile (stateDir.getChildFile ("tree" + juce::String (numSeeds++)), treeData.getMemoryBlock()) && ok;
        ok = writeFile (stateDir.getChildFile ("tree" + juce::String (numSeeds++)),
                        [&] { juce::MemoryOutputStream instrument; state.getChild (0).writeToStream (instrument); return instrument.getMemoryBlock(); }()) && ok;
    }

    // Fields in order: state, screenshot, binary, stateFirst, then checksums, which defaults to
    // none. Between them the monoliths cover state after the other entries, a missing state,
    // missing screenshot or binary, and both checksum placements.
    const Entries monoliths[] = { { states[0], makeScreenshot (8, 6), makeBinary (300), true },
                                  { states[1], makeScreenshot (31, 17), makeBinary (5000), false },
                                  { states[2], {}, makeBinary (1), true },
                                  { {}, makeScreenshot (1, 1), {}, true },
                                  { states[3], {}, {}, true },
                                  { states[0], makeScreenshot (8, 6), makeBinary (300), true, Checksums::first },
                                  { states[2], {}, makeBinary (40), false, Checksums::last } };

    for (const auto& entries : monoliths)
    {
        // The seed is offset by the running count, so no two monoliths share entry seeds.
        const auto monolith = makeMonolith (entries, 0x1234567u + (juce::uint32) numSeeds);
        ok = writeFile (monolithDir.getChildFile ("monolith" + juce::String (numSeeds++)), monolith) && ok;

        // Cut short inside a header, inside a key and inside a payload.
        for (const auto cut : { size_t { 10 }, size_t { 20 }, monolith.getSize() / 2, monolith.getSize() - 1 })
            if (cut < monolith.getSize())
                ok = writeFile (monolithDir.getChildFile ("truncated" + juce::String (numSeeds++)),
                                juce::MemoryBlock (monolith.getData(), cut)) && ok;
    }

    // Plug-in archives as the framework's builder writes them (deflated, with folders), and a stored one.
    const auto archiveDir = root.getChildFile ("plugin_archive");
    // Archives as pairs of entry name and content. The second list holds nested folders and an
    // empty file.
    const std::vector<std::vector<std::pair<const char*, juce::MemoryBlock>>> archives = {
        { { "Beta.vst3/Contents/x86_64-win/Beta.vst3", makeBinary (3000) }, { "Beta.vst3/desktop.ini", makeBinary (5) } },
        { { "a/b/c/d.txt", makeBinary (1) }, { "a/e.txt", makeBinary (700) }, { "f", {} } },
    };

    for (const auto& files : archives)
    {
        // Level 0 stores the entries, 9 deflates them at the highest level, so each file list
        // gives both forms.
        for (const int level : { 0, 9 })
        {
            juce::ZipFile::Builder builder;

            for (const auto& [name, content] : files)
                builder.addEntry (new juce::MemoryInputStream (content.getData(), content.getSize(), false), level, name,
                                  juce::Time (2026, 0, 1, 0, 0));

            juce::MemoryOutputStream zip;
            builder.writeToStream (zip, nullptr);
            // Each archive is written whole and cut at half its size, so the reader also meets an
            // archive whose end is missing.
            ok = writeFile (archiveDir.getChildFile ("archive" + juce::String (numSeeds++)), zip.getMemoryBlock()) && ok;
            ok = writeFile (archiveDir.getChildFile ("truncated" + juce::String (numSeeds++)),
                            juce::MemoryBlock (zip.getData(), zip.getDataSize() / 2)) && ok;
        }
    }

    // Journal and record seeds continue the same counter, so their file names and the printed
    // total include them.
    ok = writeJournals (root.getChildFile ("journal"), numSeeds) && ok;
    ok = writeRecords (root.getChildFile ("record"), numSeeds) && ok;

    std::cout << numSeeds << " seeds in " << root.getFullPathName() << std::endl;
    // Returns 1 when any seed file failed to be written, even though every other one was still
    // attempted.
    return ok ? 0 : 1;
}

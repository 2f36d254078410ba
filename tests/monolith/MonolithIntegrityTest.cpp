// The structural check over every chunk header, the checksum entry and the verifier that the installation
// feeds with the monolith's stored bytes as it copies them.

#include "tests/support/RandomBytes.h"
#include "RawChunk.h"
#include "monolith/ChecksumVerifier.h"
#include "monolith/MonolithReader.h"
#include "monolith/MonolithStructure.h"
#include "monolith/MonolithWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <zlib.h>

namespace
{
    // One entry for makeMonolith to write: its chunk type, the name that writeEntry derives the
    // chunk's key from and that the checksum records describe it by, and its payload.
    struct Entry
    {
        ChunkType type;
        const char* name;
        juce::MemoryBlock payload;
    };

    /** A state tree and named entries, one of them twice, as pack writes them. */
    const std::vector<Entry>& getEntries()
    {
        // Built once on the first call from fixed randomBytes seeds, so every caller sees the same
        // objects, including tests that compare payloads read back; the two EXTRA entries share a
        // name, so their keys are the same.
        static const std::vector<Entry> entries {
            { ChunkType::pngImage, "SCREENSHOT", randomBytes (3000, 1) },
            { ChunkType::binary, "PLUGIN_BINARY_VST3_WIN64", randomBytes (150000, 2) },
            { ChunkType::binary, "EXTRA", randomBytes (17, 3) },
            { ChunkType::binary, "EXTRA", randomBytes (40, 4) },
        };

        return entries;
    }

    // Where makeMonolith places the checksum entry: not at all, reserved ahead of every other
    // chunk, or written after the last entry.
    enum class Checksums { none, first, last };

    // Writes the state tree and then each entry of getEntries in order, giving each chunk its own
    // seed by counting up from 100; without a checksum entry that makes 5 chunks, with one 6.
    juce::MemoryBlock makeMonolith (Checksums checksums)
    {
        juce::MemoryOutputStream out;
        MonolithWriter writer (out);
        // The names handed to reserveChecksums, one per chunk in write order; the empty first name
        // stands for the state tree, which is written before the named entries and has no name of
        // its own.
        juce::StringArray names { juce::String() };
        juce::uint32 seed = 100;

        for (const auto& entry : getEntries())
            names.add (entry.name);

        if (checksums == Checksums::first)
        {
            // Reserving before any other write puts the entry at byte 0, ahead of the chunks it
            // will list, as the structure test checks; its records come from the writeChecksums
            // call after the last entry.
            EXPECT_TRUE (writer.reserveChecksums (names, seed++));
        }

        juce::ValueTree state ("SAMBREL_STATE");
        state.appendChild (juce::ValueTree ("INSTRUMENT", { { "instrumentName", "Beta" } }), nullptr);
        EXPECT_TRUE (writer.writeState (state, seed++));

        for (const auto& entry : getEntries())
            EXPECT_TRUE (writer.writeEntry (entry.type, entry.name, entry.payload, seed++));

        // With last nothing was reserved, so the entry follows the final EXTRA as the sixth chunk;
        // with none no entry exists at all.
        if (checksums != Checksums::none)
        {
            EXPECT_TRUE (writer.writeChecksums (seed++));
        }

        return out.getMemoryBlock();
    }

    /** The chunk headers of a monolith, as the walk reads them. */
    std::vector<ChunkWalk::Header> headersOf (const juce::MemoryBlock& monolith)
    {
        // The false flag makes the stream read the block in place instead of copying it, so the
        // block must outlive the walk.
        juce::MemoryInputStream in (monolith, false);
        ChunkWalk walk (in);
        std::vector<ChunkWalk::Header> headers;
        ChunkWalk::Header header;

        // Collects headers until next fails, then expects that failure to be a clean end of file,
        // so callers can index the list by chunk number and rely on every header in it.
        while (walk.next (header))
            headers.push_back (header);

        EXPECT_EQ (walk.getEnd(), ChunkWalk::End::endOfFile);
        return headers;
    }

    // Keeps the first size bytes; a size past the end keeps the whole block, so callers may cut
    // without checking.
    juce::MemoryBlock cutTo (const juce::MemoryBlock& block, size_t size)
    {
        return { block.getData(), juce::jmin (size, block.getSize()) };
    }

    // Flips the mask bits of one byte in a copy; as the structure test's expected sizes show, a
    // flip inside a scrambled header field flips the same bits of the decoded value.
    juce::MemoryBlock withByteFlipped (juce::MemoryBlock block, juce::int64 index, int mask = 0x40)
    {
        block[(size_t) index] = (char) (block[(size_t) index] ^ mask);
        return block;
    }

    /** Enough small chunks that the walk's window has grown to its largest and been refilled many times
        before the last of them.
    */
    juce::MemoryBlock makeLongRunOfSmallChunks()
    {
        // 40000 chunks with random seeds, keys 0 to 39999 and 0 to 40 zero bytes of payload, about
        // 44 bytes per chunk on average, so chunk 35000 lies past 1 MiB.
        juce::MemoryOutputStream out;
        MonolithWriter writer (out);
        juce::Random random (8);
        const juce::MemoryBlock payload (40, true);

        for (int i = 0; i < 40000; ++i)
            writer.writeChunk ((juce::uint32) random.nextInt(), ChunkType::binary, i, payload.getData(), (size_t) random.nextInt (41));

        return out.getMemoryBlock();
    }

    MonolithStructure structureOf (const juce::MemoryBlock& monolith)
    {
        juce::MemoryInputStream in (monolith, false);
        return MonolithStructure::of (in);
    }

    // The structure is found first and passed to load, which reads the checksum entry through the
    // same stream.
    ChunkChecksums checksumsOf (const juce::MemoryBlock& monolith)
    {
        juce::MemoryInputStream in (monolith, false);
        return ChunkChecksums::load (in, MonolithStructure::of (in));
    }

    /** Feeds `monolith` to a verifier in blocks of `blockSize`, as a copy would, stopping when it fails. */
    struct Verified
    {
        bool intact = false;
        juce::String damage;
        // Counts the block on which update failed as well, so it shows how far a copy would have
        // got before stopping.
        juce::int64 bytesFed = 0;
        // The CRC over the bytes fed, which the intact test compares with zlib's crc32 over the
        // whole file.
        juce::uint32 monolithCrc = 0;
    };

    // Copies as an installation would: full blocks of blockSize and a shorter last one, stopping
    // at the first update that returns false; finish and describeDamage still run, so a file that
    // ends early is judged once its bytes are used up.
    Verified verify (const ChunkChecksums& checksums, const juce::MemoryBlock& monolith, size_t blockSize)
    {
        ChecksumVerifier verifier (checksums);
        Verified result;
        const auto* bytes = static_cast<const char*> (monolith.getData());

        for (size_t done = 0; done < monolith.getSize();)
        {
            const auto numBytes = juce::jmin (blockSize, monolith.getSize() - done);
            // Added before update is called, so a failing block is counted too.
            result.bytesFed += (juce::int64) numBytes;

            if (! verifier.update (bytes + done, numBytes))
                break;

            done += numBytes;
        }

        result.intact = verifier.finish();
        result.damage = verifier.describeDamage();
        result.monolithCrc = verifier.getMonolithCrc();
        return result;
    }
}

//==============================================================================
TEST (MonolithStructure, CompleteMonolithsWithAndWithoutChecksums)
{
    // For each placement the walk must find a whole file: expected and found counts both equal the
    // file length, describe is empty, and an entry, if written, adds a sixth chunk.
    for (const auto checksums : { Checksums::none, Checksums::first, Checksums::last })
    {
        const auto monolith = makeMonolith (checksums);
        const auto structure = structureOf (monolith);
        const auto length = (juce::int64) monolith.getSize();

        EXPECT_TRUE (structure.isComplete()) << structure.describe();
        EXPECT_EQ (structure.getExpectedBytes(), length);
        EXPECT_EQ (structure.getFoundBytes(), length);
        EXPECT_EQ (structure.describe(), "");
        EXPECT_EQ (structure.getNumChunks(), checksums == Checksums::none ? 5 : 6);
        EXPECT_EQ (structure.getChecksumEntry().has_value(), checksums != Checksums::none);

        if (checksums == Checksums::first)
        {
            // Only the reserved entry has a start fixed in advance; appended, its offset depends
            // on every chunk before it.
            EXPECT_EQ (structure.getChecksumEntry()->start, 0);
        }
    }
}

TEST (MonolithStructure, TruncationsAndDamagedHeadersAreReportedWithTheBytesExpectedAndFound)
{
    const auto monolith = makeMonolith (Checksums::none);
    const auto headers = headersOf (monolith);
    const auto length = (juce::int64) monolith.getSize();
    const auto& plugin = headers[2];    // state tree, screenshot, plug-in, ...
    ASSERT_EQ (plugin.getPayloadLength(), 150000);

    // A raw chunk whose size of 3 is below the 8 bytes of its key; appended, it must be damage,
    // with length + 19 expected, its start plus 16 plus that size.
    const auto keylessChunk = rawChunk (9, ChunkType::binary, 3, juce::MemoryBlock ("abc", 3));
    const auto run = makeLongRunOfSmallChunks();
    const auto runLength = (juce::int64) run.getSize();
    // Chunk 35000 of the long run; the assert keeps it past 1 MiB, where the walk's window has
    // been refilled many times.
    const auto deep = headersOf (run)[35000];
    ASSERT_GT (deep.start, 1 << 20);

    // The size is bytes 8 to 15 of a chunk, top byte at 15, and a chunk ends at its start + 16 +
    // size. So 0x80 at +15 flips the sign, which is damage judged against the whole file, while
    // 0x01 at +14 adds 1 << 48, which only runs past the end. A header cut short, or 4 junk bytes
    // after the last chunk, expect a full 24-byte header: length + 24 against length + 4.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        MonolithStructure::Verdict verdict;
        // Expected is how many bytes the headers call for, found how many exist up to where the
        // walk stopped; for a damaged header that is its start.
        juce::int64 expected, found;
        juce::String description;
    } cases[] = {
        { "empty file", {}, MonolithStructure::Verdict::incomplete, 24, 0, "expected 24 bytes, found 0 (the file is empty)" },
        { "cut inside the first header", cutTo (monolith, 10), MonolithStructure::Verdict::incomplete, 24, 10,
          "expected 24 bytes, found 10 (the file ends inside the chunk header at byte 0)" },
        { "cut inside a payload", cutTo (monolith, (size_t) plugin.start + 1000), MonolithStructure::Verdict::incomplete,
          plugin.getEnd(), plugin.start + 1000,
          "expected " + juce::String (plugin.getEnd()) + " bytes, found " + juce::String (plugin.start + 1000)
              + " (the chunk at byte " + juce::String (plugin.start) + " runs past the end of the file)" },
        { "last byte missing", cutTo (monolith, (size_t) length - 1), MonolithStructure::Verdict::incomplete, length, length - 1, {} },
        { "cut inside a later header", cutTo (monolith, (size_t) plugin.start + 12), MonolithStructure::Verdict::incomplete,
          plugin.start + 24, plugin.start + 12, {} },
        { "bytes after the last chunk", joined (monolith, juce::MemoryBlock ("junk", 4)), MonolithStructure::Verdict::incomplete,
          length + 24, length + 4, {} },
        { "size flipped negative", withByteFlipped (monolith, plugin.start + 15, 0x80), MonolithStructure::Verdict::damaged,
          length, plugin.start,
          "expected " + juce::String (length) + " bytes, found " + juce::String (plugin.start) + " (the chunk header at byte "
              + juce::String (plugin.start) + " is damaged: size " + juce::String (plugin.size ^ std::numeric_limits<juce::int64>::min()) + ")" },
        { "size flipped huge", withByteFlipped (monolith, plugin.start + 14, 0x01), MonolithStructure::Verdict::incomplete,
          plugin.getEnd() + ((juce::int64) 1 << 48), length, {} },
        { "size too small for the key", joined (monolith, keylessChunk), MonolithStructure::Verdict::damaged, length + 19, length, {} },
        { "long run, whole", run, MonolithStructure::Verdict::complete, runLength, runLength, {} },
        { "long run, cut inside a deep header", cutTo (run, (size_t) deep.start + 12), MonolithStructure::Verdict::incomplete,
          deep.start + 24, deep.start + 12, {} },
        { "long run, cut inside a deep payload", cutTo (run, (size_t) deep.getEnd() - 1), MonolithStructure::Verdict::incomplete,
          deep.getEnd(), deep.getEnd() - 1, {} },
        { "long run, deep size flipped negative", withByteFlipped (run, deep.start + 15, 0x80), MonolithStructure::Verdict::damaged,
          runLength, deep.start, {} },
        { "long run, deep size flipped huge", withByteFlipped (run, deep.start + 14, 0x01), MonolithStructure::Verdict::incomplete,
          deep.getEnd() + ((juce::int64) 1 << 48), runLength, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto structure = structureOf (c.bytes);
        EXPECT_EQ (structure.getVerdict(), c.verdict);
        EXPECT_EQ (structure.getExpectedBytes(), c.expected);
        EXPECT_EQ (structure.getFoundBytes(), c.found);

        // Only cases with a written description compare describe; the others pin the verdict and
        // both counts.
        if (c.description.isNotEmpty())
        {
            EXPECT_EQ (structure.describe(), c.description);
        }
    }
}

TEST (MonolithStructure, AFileThatCannotBeOpenedIsUnreadable)
{
    // getNonexistentChildFile picks a name in the temporary folder that doesn't exist yet, so
    // opening fails and the verdict is unreadable, not the incomplete of an empty file.
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("missing", ".rom");
    const auto structure = MonolithStructure::of (missing);
    EXPECT_EQ (structure.getVerdict(), MonolithStructure::Verdict::unreadable);
    EXPECT_EQ (structure.describe(), "the file cannot be opened");
}

//==============================================================================
TEST (ChunkChecksums, TheWriterCoversEveryOtherChunkInFileOrder)
{
    // In both placements the entry must list the five other chunks in file order, with the offset,
    // size, type and key the walk reads from their headers.
    for (const auto position : { Checksums::first, Checksums::last })
    {
        const auto monolith = makeMonolith (position);
        const auto headers = headersOf (monolith);
        const auto checksums = checksumsOf (monolith);
        ASSERT_TRUE (checksums.isLoaded()) << checksums.getProblem();

        const auto& records = checksums.getRecords();
        ASSERT_EQ (records.size(), 5u);
        // Header index of the entry itself: 0 when reserved, 5 when appended after the five
        // others.
        const auto entryIndex = position == Checksums::first ? 0u : 5u;
        EXPECT_EQ (checksums.getEntry().offset, headers[entryIndex].start);

        for (size_t i = 0, h = 0; i < records.size(); ++i, ++h)
        {
            // Steps h over the entry's header so record i pairs with the i-th other chunk: entry
            // first, record 0 pairs with headers[1]; entry last, h never reaches 5.
            h += h == entryIndex ? 1 : 0;
            EXPECT_EQ (records[i].offset, headers[h].start);
            EXPECT_EQ (records[i].size, headers[h].size);
            EXPECT_EQ (records[i].type, headers[h].type);
            EXPECT_EQ (records[i].key, headers[h].getKey());
        }

        // The nameless state tree describes itself as state tree, and both EXTRA records carry the
        // same name.
        EXPECT_EQ (records[0].describe(), "state tree");
        EXPECT_EQ (records[2].describe(), "PLUGIN_BINARY_VST3_WIN64");
        EXPECT_EQ (records[3].describe(), "EXTRA");
        EXPECT_EQ (records[4].describe(), "EXTRA");
    }
}

TEST (ChunkChecksums, ReadersThatDoNotKnowTheEntryStillFindEverything)
{
    // findChunk is the reader that knows nothing of checksums: it skips the entry's unknown type.
    juce::TemporaryFile temp (".rom");

    for (const auto position : { Checksums::none, Checksums::first, Checksums::last })
    {
        const auto monolith = makeMonolith (position);
        ASSERT_TRUE (temp.getFile().replaceWithData (monolith.getData(), monolith.getSize()));
        // A reader on the rewritten file for each placement; with an entry present, the lookups
        // must step over a chunk type they don't know.
        const MonolithReader reader (temp.getFile());

        EXPECT_EQ (reader.readState().getChildWithName ("INSTRUMENT")["instrumentName"], "Beta");

        // The first of the two EXTRA entries, as always.
        for (size_t i = 0; i < 3; ++i)
        {
            // The key of EXTRA leads to entries[2], so entries[3] is never looked up; its
            // different payload could not match.
            const auto& entry = getEntries()[i];
            auto stream = reader.findChunk (entry.type, juce::String (entry.name).hashCode64());
            ASSERT_NE (stream, nullptr) << entry.name;
            juce::MemoryBlock payload;
            stream->readIntoMemoryBlock (payload);
            EXPECT_TRUE (payload == entry.payload) << entry.name;
        }

        // A file with no entry loads as absent rather than as a failure; only the two placed
        // entries load.
        const auto checksums = ChunkChecksums::load (temp.getFile());
        EXPECT_EQ (checksums.getStatus(), position == Checksums::none ? ChunkChecksums::Status::absent
                                                                       : ChunkChecksums::Status::loaded);
    }
}

TEST (ChunkChecksums, AnEntryInFrontTellsAFileCutAfterAWholeChunk)
{
    const auto monolith = makeMonolith (Checksums::first);
    const auto headers = headersOf (monolith);
    const auto length = (juce::int64) monolith.getSize();

    // Every cut at a chunk boundary leaves a file whose headers are complete.
    for (size_t i = 1; i < headers.size(); ++i)
    {
        // Cutting at headers[1].start leaves only the entry, at headers[5].start everything but
        // the last EXTRA; each cut is structurally whole, so only the entry's listing up to the
        // full length shows the loss.
        const auto cut = cutTo (monolith, (size_t) headers[i].start);
        SCOPED_TRACE (testing::Message() << "cut at " << headers[i].start);
        ASSERT_TRUE (structureOf (cut).isComplete());

        const auto checksums = checksumsOf (cut);
        EXPECT_EQ (checksums.getStatus(), ChunkChecksums::Status::damaged);
        EXPECT_EQ (checksums.getProblem(), "expected " + juce::String (length) + " bytes, found " + juce::String (headers[i].start)
                                               + " (the checksum entry lists chunks up to byte " + juce::String (length) + ")");
    }

    // The same cuts of a monolith whose entry comes last lose the entry with the chunks.
    const auto entryLast = makeMonolith (Checksums::last);
    // Cutting at its own header's start removes the appended entry, so the short file reads as one
    // written without checksums.
    EXPECT_EQ (checksumsOf (cutTo (entryLast, (size_t) headersOf (entryLast).back().start)).getStatus(),
               ChunkChecksums::Status::absent);
}

TEST (ChunkChecksums, DamagedOrForeignEntriesAreRefused)
{
    const auto monolith = makeMonolith (Checksums::first);
    const auto headers = headersOf (monolith);
    // With the entry reserved first, headers[0] is the entry and headers[1] the state tree.
    const auto& entry = headers[0];
    const auto& state = headers[1];

    /** A checksum entry with this payload in front of the monolith's chunks, after the original entry. */
    const auto withEntry = [&] (const juce::MemoryBlock& payload)
    {
        juce::MemoryOutputStream out;
        MonolithWriter (out).writeChunk (5, ChunkType::checksums, ChunkChecksums::entryKey, payload.getData(), payload.getSize());
        return joined (out.getMemoryBlock(), juce::MemoryBlock (static_cast<const char*> (monolith.getData()) + entry.getEnd(),
                                                                monolith.getSize() - (size_t) entry.getEnd()));
    };

    const auto recordsPayload = [&] (std::vector<ChunkChecksums::Record> records)
    {
        return ChunkChecksums (std::move (records)).toPayload();
    };

    const auto validRecords = checksumsOf (monolith).getRecords();
    // Re-encodes the valid records and sets the byte after the 4-byte CRC at the front, taken here
    // as the format version, to 2.
    auto versionTwo = recordsPayload (validRecords);
    versionTwo[4] = 2;
    // The CRC is recomputed with zlib over everything after its own 4 bytes and stored
    // little-endian, so the payload is sound but for its version and load must answer
    // unknownVersion, not damaged.
    const auto crc = juce::ByteOrder::swapIfBigEndian ((juce::uint32) crc32_z (0, static_cast<const Bytef*> (versionTwo.getData()) + 4,
                                                                                versionTwo.getSize() - 4));
    versionTwo.copyFrom (&crc, 0, 4);

    // A copy of the records with SCREENSHOT's name changed while its key stays, so name and key
    // disagree.
    auto renamed = validRecords;
    renamed[1].name = "SCREENSHOX";     // as long as the right name, so that no offset moves

    // A flipped byte 20 bytes into the entry's payload, an empty payload, a changed key and an
    // unlisted chunk are damage; byte 16 of a chunk is the first byte of its key. A truncated file
    // fails the structure before the entry is looked at, so it is unreadable.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        ChunkChecksums::Status status;
    } cases[] = {
        { "a payload byte flipped", withByteFlipped (monolith, entry.getPayloadStart() + 20), ChunkChecksums::Status::damaged },
        { "a newer format version", withEntry (versionTwo), ChunkChecksums::Status::unknownVersion },
        { "an empty payload", withEntry ({}), ChunkChecksums::Status::damaged },
        { "a record with a name for another key", withEntry (recordsPayload (renamed)), ChunkChecksums::Status::damaged },
        { "a chunk appended", joined (monolith, rawChunk (3, ChunkType::binary, 8, juce::MemoryBlock (8, true))), ChunkChecksums::Status::damaged },
        { "a key changed", withByteFlipped (monolith, state.start + 16), ChunkChecksums::Status::damaged },
        { "the structure incomplete", cutTo (monolith, monolith.getSize() - 1), ChunkChecksums::Status::unreadable },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto checksums = checksumsOf (c.bytes);
        EXPECT_EQ (checksums.getStatus(), c.status) << checksums.getProblem();
        // A refusal must always come with a problem text.
        EXPECT_TRUE (checksums.getProblem().isNotEmpty());
    }
}

//==============================================================================
TEST (ChecksumVerifier, AnIntactMonolithPassesInAnyBlockSize)
{
    for (const auto position : { Checksums::first, Checksums::last })
    {
        const auto monolith = makeMonolith (position);
        const auto checksums = checksumsOf (monolith);
        ASSERT_TRUE (checksums.isLoaded());

        // Block sizes from 1 byte to the whole file make the verifier carry part-read chunks
        // across update calls; the result must not depend on where blocks end.
        for (const size_t blockSize : { (size_t) 1, (size_t) 7, (size_t) 4096, monolith.getSize() })
        {
            const auto result = verify (checksums, monolith, blockSize);
            EXPECT_TRUE (result.intact) << blockSize << ": " << result.damage;
            EXPECT_EQ (result.damage, "");
            // The verifier's CRC over all bytes fed must equal zlib's crc32 of the whole file.
            EXPECT_EQ (result.monolithCrc, crc32 (0, static_cast<const Bytef*> (monolith.getData()), (uInt) monolith.getSize()));
        }
    }
}

TEST (ChecksumVerifier, TheFirstDamagedEntryIsNamedAsSoonAsItsChunkHasPassed)
{
    const auto monolith = makeMonolith (Checksums::first);
    const auto headers = headersOf (monolith);
    const auto checksums = checksumsOf (monolith);
    ASSERT_TRUE (checksums.isLoaded());
    const auto at = [] (juce::int64 offset) { return " (the chunk at byte " + juce::String (offset) + ")"; };
    // With the entry reserved first, the headers run: entry, state tree, SCREENSHOT, plug-in,
    // EXTRA, EXTRA.
    const auto& plugin = headers[3];
    const auto& secondExtra = headers[5];

    // Byte 0 of a chunk is its plain seed, so the seed case shows the seed is checked too; with
    // two flips only the earlier chunk is named, since feeding stops at its end. For the cut and
    // the extra byte, knownAfter is the input's whole size, so every byte is fed.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String damage;
        juce::int64 knownAfter;     // the bytes fed when the verifier tells
    } cases[] = {
        { "a byte in the middle of a large entry", withByteFlipped (monolith, plugin.getPayloadStart() + 75000),
          "PLUGIN_BINARY_VST3_WIN64" + at (plugin.start), plugin.getEnd() },
        { "the seed of a chunk", withByteFlipped (monolith, headers[2].start), "SCREENSHOT" + at (headers[2].start), headers[2].getEnd() },
        { "the last byte of the file", withByteFlipped (monolith, (juce::int64) monolith.getSize() - 1),
          "EXTRA" + at (secondExtra.start), secondExtra.getEnd() },
        { "two entries, the earlier one named", withByteFlipped (withByteFlipped (monolith, secondExtra.start + 30), plugin.start + 40),
          "PLUGIN_BINARY_VST3_WIN64" + at (plugin.start), plugin.getEnd() },
        { "the state tree", withByteFlipped (monolith, headers[1].getPayloadStart()), "state tree" + at (headers[1].start), headers[1].getEnd() },
        { "the checksum entry itself", withByteFlipped (monolith, headers[0].getPayloadStart() + 3), "checksum entry" + at (0), headers[0].getEnd() },
        { "cut short", cutTo (monolith, (size_t) plugin.start + 100),
          "PLUGIN_BINARY_VST3_WIN64 (the chunk at byte " + juce::String (plugin.start) + " is cut short at byte "
              + juce::String (plugin.start + 100) + ")", plugin.start + 100 },
        { "bytes after the end", joined (monolith, juce::MemoryBlock ("x", 1)),
          "bytes after the last chunk, from byte " + juce::String (monolith.getSize()), (juce::int64) monolith.getSize() + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Blocks of 1000 bytes, so the damage is told on the block that holds the chunk's last
        // byte.
        const auto result = verify (checksums, c.bytes, 1000);
        EXPECT_FALSE (result.intact);
        EXPECT_EQ (result.damage, c.damage);
        // bytesFed is knownAfter rounded up to a whole block, capped at the input size: knownAfter
        // 151234 gives 152000.
        EXPECT_EQ (result.bytesFed, juce::jmin ((juce::int64) c.bytes.getSize(), (c.knownAfter + 999) / 1000 * 1000));
    }
}

TEST (ChecksumVerifier, AnotherMonolithOfTheSameLayoutIsNotTakenForTheCheckedOne)
{
    // What the check read must be what the copy reads: a monolith swapped in between differs somewhere.
    const auto checked = makeMonolith (Checksums::first);
    // Replaces the plug-in payload with other random bytes of the same length, so every header,
    // offset and size still matches the entry and only the recorded checksums can tell.
    auto swapped = checked;
    const auto headers = headersOf (checked);
    const auto& plugin = headers[3];
    const auto other = randomBytes ((size_t) plugin.getPayloadLength(), 99);
    swapped.copyFrom (other.getData(), (size_t) plugin.getPayloadStart(), other.getSize());

    // Checksums come from the checked file, bytes from the swapped one, fed in 64 KiB blocks.
    const auto result = verify (checksumsOf (checked), swapped, 65536);
    EXPECT_FALSE (result.intact);
    EXPECT_EQ (result.damage, "PLUGIN_BINARY_VST3_WIN64 (the chunk at byte " + juce::String (plugin.start) + ")");
}

/*
 * Checks that ChunkWalk::nextMatching gives the same result as a plain loop that calls next() and
 * tests every header. A fixed-seed synthetic chunk file, plus copies with a bad size or a
 * truncation, is searched for several type and key pairs. For each pair the found flag, the start
 * of the last header read and the walk's end state must all agree.
 */
#include "RawChunk.h"
#include "monolith/ChunkType.h"
#include "monolith/ChunkWalk.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Everything a lookup leaves behind, so both ways of walking can be compared field by field.
    struct Found
    {
        bool found;
        juce::int64 start;
        ChunkWalk::End end;
    };

    /** What a lookup gets by judging every header that next() hands it. */
    Found walkEveryHeader (const juce::MemoryBlock& file, juce::int32 type, juce::int64 key)
    {
        juce::MemoryInputStream stream (file, false);
        ChunkWalk walk (stream);
        ChunkWalk::Header header;

        while (walk.next (header))
            if (header.type == type && (! header.hasKey() || header.holdsKey (key)))
                return { true, header.start, walk.getEnd() };

        // When nothing matches, start is that of the last header next() filled in, which is
        // compared as well.
        return { false, header.start, walk.getEnd() };
    }

    Found walkMatching (const juce::MemoryBlock& file, juce::int32 type, juce::int64 key)
    {
        juce::MemoryInputStream stream (file, false);
        ChunkWalk walk (stream);
        ChunkWalk::Header header;
        const auto found = walk.nextMatching (type, key, header);
        return { found, header.start, walk.getEnd() };
    }

    /** Runs of small chunks long enough to fill the largest header window, the sizes around 64 KiB, chunks
        without a key (one of them binary, which ends every later binary lookup), and keys that differ from
        the ones looked for only in their last byte.
    */
    juce::MemoryBlock mixedChunks (int numSmallChunks)
    {
        // The fixed seed makes every run build the same bytes.
        juce::Random random (11);
        juce::MemoryOutputStream out;

        for (int i = 0; i < numSmallChunks; ++i)
        {
            // Multiples of 5 are PNG and other multiples of 7 get type 77, so i = 35 is PNG and i
            // = 14 is type 77.
            const auto type = i % 5 == 0 ? ChunkType::pngImage : (i % 7 == 0 ? 77 : ChunkType::binary);
            // Chunk 9001 is binary (9001 % 5 = 1, 9001 % 7 = 6), so every binary lookup not
            // matched earlier stops there.
            const auto keyless = (i % 11 == 0 && type == ChunkType::pngImage) || i == 9001;
            const auto size = keyless ? (juce::int64) random.nextInt (8) : 8 + (juce::int64) random.nextInt (48);
            // Multiples of 13 take key i - 1 with bit 60 set; for example i = 11999 carries 11998
            // | 2^60, while i = 11998 is a type 77 chunk with key 11998.
            const auto key = i % 13 == 0 ? (juce::int64) (i - 1) ^ ((juce::int64) 1 << 60) : (juce::int64) i;
            out << rawChunk ((juce::uint32) random.nextInt(), type, size, key);

            // This runs at i = 2000, 6000 and 10000, adding binary chunks with keys 1065535,
            // 1065536 and 1070000 that the large-key lookups target.
            if (i % 4000 == 2000)
                for (const auto largeSize : { 65535, 65536, 70000 })
                    out << rawChunk ((juce::uint32) i, ChunkType::binary, largeSize, 1000000 + largeSize);
        }

        return out.getMemoryBlock();
    }
}

TEST (ChunkWalkTest, MatchingWalkStopsWhereAWalkOfEveryHeaderWould)
{
    const auto mixed = mixedChunks (12000);
    // Copies the file before shrinking it, so mixed stays whole for the other entries.
    const auto truncatedMixed = [&] (size_t size) { auto block = mixed; block.setSize (size); return block; };

    const struct
    {
        const char* name;
        juce::MemoryBlock file;
    } files[] = {
        { "intact", mixed },
        { "negative size of another type", joined (mixed, joined (rawHeader (5, ChunkType::pngImage, -40, 1), mixed)) },
        { "size past the end", joined (mixed, rawHeader (5, ChunkType::pngImage, 1 << 20, 1)) },
        { "size of 2^56", joined (mixed, joined (rawHeader (5, 77, (juce::int64) 1 << 56, 1), mixed)) },
        { "cut inside a header", truncatedMixed (mixed.getSize() - 5) },
        { "cut inside a run of small chunks", truncatedMixed (300000) },
    };

    const struct
    {
        juce::int32 type;
        juce::int64 key;
    } lookups[] = {
        { ChunkType::binary, 1 },       { ChunkType::binary, 6001 },    { ChunkType::binary, 25 },
        { ChunkType::pngImage, 5 },     { ChunkType::pngImage, 0 },     { 77, 11998 },
        { ChunkType::binary, 1065536 }, { ChunkType::binary, 1070000 }, { 77, 777777 },
        { ChunkType::binary, 777777 },  { ChunkType::stateTree, 1 },
    };

    // Every file is checked with every lookup, so each damaged layout is compared against each
    // kind of match and miss.
    for (const auto& file : files)
    {
        for (const auto& lookup : lookups)
        {
            const auto expected = walkEveryHeader (file.file, lookup.type, lookup.key);
            const auto actual = walkMatching (file.file, lookup.type, lookup.key);
            const auto where = juce::String (file.name) + ", type " + juce::String (lookup.type) + ", key " + juce::String (lookup.key);

            EXPECT_EQ (actual.found, expected.found) << where;
            EXPECT_EQ (actual.start, expected.start) << where;
            EXPECT_EQ (actual.end, expected.end) << where;
        }
    }
}

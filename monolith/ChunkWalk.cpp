#include "monolith/ChunkWalk.h"
#include "monolith/CryptoKeystream.h"

#if JUCE_INTEL && JUCE_64BIT
 #include <emmintrin.h>
#endif

namespace
{
    // The first window after a payload is small: a monolith of large entries reads little more than its
    // headers. Each window that small chunks used up is followed by one twice as large, so a long run of
    // them costs few reads.
    constexpr juce::int64 smallestWindow = 16384;
    constexpr juce::int64 largestWindow = 1 << 18;

    // Where each field's keystream starts, counted from the first byte after the seed.
    constexpr int typeFirst = 0, sizeFirst = 4, keyFirst = 12;

    /** The keystream over a chunk header straight from the seed: byte k is taken from the state k + 1
        steps on, one independent multiply-add each instead of a chain of them.
    */
    struct HeaderKeystream
    {
        static constexpr int numBytes = (int) (ChunkWalk::headerSize - 4 + ChunkWalk::keySize);

        constexpr HeaderKeystream()
        {
            for (int k = 0; k < numBytes; ++k)
                jumps[k] = Crypto::Keystream::jumpFor ((juce::uint64) k + 1);
        }

        /** Keystream bytes first .. first + count - 1 after the seed, packed little-endian: the value to
            XOR with a scrambled field, without a round trip through memory.
        */
        juce::uint64 bytes (juce::uint32 seed, int first, int count) const noexcept
        {
            juce::uint64 packed = 0;

            for (int k = 0; k < count; ++k)
                packed |= (juce::uint64) ((jumps[first + k] (seed) >> 16) & 0xff) << (8 * k);

            return packed;
        }

        /** bytes (seed, sizeFirst, 8) in fewer instructions and more time: for checks that the walk's
            next position does not wait for.
        */
        juce::uint64 sizeBytes (juce::uint32 seed) const noexcept
        {
           #if JUCE_INTEL && JUCE_64BIT
            // Two multiply-adds to an instruction; bits 16..23 of the states for bytes a and b end up in the
            // low byte of 32-bit lanes 0 and 2, and those of bytes a + 1 and b + 1 in lanes 1 and 3.
            const auto seeds = _mm_set1_epi32 ((int) seed);
            const auto states = [&] (int a, int b)
            {
                const auto multipliers = _mm_set_epi32 (0, (int) jumps[b].multiplier, 0, (int) jumps[a].multiplier);
                const auto increments = _mm_set_epi32 (0, (int) jumps[b].increment, 0, (int) jumps[a].increment);
                return _mm_add_epi32 (_mm_mul_epu32 (seeds, multipliers), increments);
            };

            const auto lowLanes = _mm_set_epi32 (0, 0xff, 0, 0xff);
            const auto interleave = [&] (__m128i evenStates, __m128i oddStates)
            {
                return _mm_or_si128 (_mm_and_si128 (_mm_srli_epi32 (evenStates, 16), lowLanes),
                                     _mm_slli_epi64 (_mm_and_si128 (_mm_srli_epi32 (oddStates, 16), lowLanes), 32));
            };

            const auto low = interleave (states (sizeFirst, sizeFirst + 2), states (sizeFirst + 1, sizeFirst + 3));
            const auto high = interleave (states (sizeFirst + 4, sizeFirst + 6), states (sizeFirst + 5, sizeFirst + 7));
            const auto packed = _mm_packus_epi16 (_mm_packs_epi32 (low, high), _mm_setzero_si128());
            return (juce::uint64) _mm_cvtsi128_si64 (packed);
           #else
            return bytes (seed, sizeFirst, 8);
           #endif
        }

        /** Whether a stored field XOR the value looked for (`difference`) is something other than the
            keystream over it, byte `first` on: whether the field holds another value. Most do, and show it
            in their first byte, so the rest of the keystream is rarely computed.
        */
        bool differs (juce::uint64 difference, juce::uint32 seed, int first, int count) const noexcept
        {
            for (int k = 0; k < count; ++k)
                if (((difference >> (8 * k)) & 0xff) != bytes (seed, first + k, 1))
                    return true;

            return false;
        }

        Crypto::Keystream::Jump jumps[numBytes] {};
    };

    constexpr HeaderKeystream headerKeystream;
}

juce::uint32 ChunkWalk::Header::getPayloadState() const noexcept
{
    // The payload continues the keystream after the key.
    return Crypto::Keystream::advance (seed, (juce::uint64) HeaderKeystream::numBytes);
}

juce::int64 ChunkWalk::Header::getKey() const noexcept
{
    return hasKey() ? (juce::int64) (storedKey ^ headerKeystream.bytes (seed, keyFirst, keySize)) : 0;
}

bool ChunkWalk::Header::holdsKey (juce::int64 key) const noexcept
{
    if (! hasKey())
        return key == 0;

    return ! headerKeystream.differs (storedKey ^ (juce::uint64) key, seed, keyFirst, keySize);
}

ChunkWalk::ChunkWalk (juce::InputStream& sourceStream)
    : source (sourceStream),
      fileLength (sourceStream.getTotalLength())
{
    if (fileLength < 0)
        end = End::unreadable;
}

bool ChunkWalk::stop (End reason) noexcept
{
    end = reason;
    return false;
}

bool ChunkWalk::refillWindow (juce::int64 chunkStart, juce::int64 windowEndNeeded)
{
    const auto runsOn = chunkStart < windowEnd;
    windowSize = runsOn ? juce::jmin (2 * windowSize, largestWindow) : smallestWindow;

    if (windowSize > allocatedSize)
    {
        window.realloc ((size_t) windowSize);
        allocatedSize = windowSize;
    }

    if (! source.setPosition (chunkStart))
        return false;

    windowStart = windowEnd = chunkStart;

    while (windowEnd < windowEndNeeded)
    {
        const auto numRead = source.read (window + (windowEnd - windowStart), (int) (windowSize - (windowEnd - windowStart)));

        if (numRead <= 0)
            return false;

        windowEnd += numRead;
    }

    return true;
}

bool ChunkWalk::next (Header& header)
{
    if (end != End::notYet)
        return false;

    header = { position };

    if (position == fileLength)
        return stop (End::endOfFile);

    const auto remainingAfterHeader = fileLength - position - headerSize;

    // A header cut short by the end of the file cannot be trusted.
    if (remainingAfterHeader < 0)
        return stop (End::cutShortHeader);

    const auto headerEnd = position + headerSize + juce::jmin (keySize, remainingAfterHeader);

    // The walk only moves forward, so a header is either in the window or after it.
    if (headerEnd > windowEnd && ! refillWindow (position, headerEnd))
        return stop (End::unreadable);

    // Decoded into locals first: the window's bytes may alias anything, the header included.
    const auto* bytes = window + (position - windowStart);
    const auto seed = juce::ByteOrder::littleEndianInt (bytes);
    const auto type = (juce::int32) (juce::ByteOrder::littleEndianInt (bytes + 4) ^ (juce::uint32) headerKeystream.bytes (seed, typeFirst, 4));
    const auto size = (juce::int64) (juce::ByteOrder::littleEndianInt64 (bytes + 8) ^ headerKeystream.bytes (seed, sizeFirst, 8));
    const auto storedKey = size >= keySize ? juce::ByteOrder::littleEndianInt64 (bytes + 16) : 0;
    header = { position, seed, type, size, storedKey };

    if (size < 0)
        return stop (End::negativeSize);

    if (size > remainingAfterHeader)
        return stop (End::pastTheEnd);

    position = header.getEnd();
    return true;
}

juce::int64 ChunkWalk::skipInWindow (juce::int32 type, juce::int64 key) const noexcept
{
    // Offsets into the window, in locals: the walk's next position is the only chain from one chunk to
    // the next, and it stays in a register. A header whose key is not wholly in the window, a size that
    // does not keep the walk within the file, or a chunk that may be the one looked for is left to next().
    const auto lastHeader = windowEnd - windowStart - (headerSize + keySize);
    const auto fileEnd = fileLength - windowStart;
    auto offset = position - windowStart;

    while (offset >= 0 && offset <= lastHeader)
    {
        const auto* bytes = window + offset;
        const auto seed = juce::ByteOrder::littleEndianInt (bytes);
        const auto storedSize = juce::ByteOrder::littleEndianInt64 (bytes + 8);

        // Sizes under 64 KiB only: the next position then waits for two bytes of keystream, not eight;
        // the other six only decide whether the loop goes on, which the processor guesses right.
        if (((storedSize ^ headerKeystream.sizeBytes (seed)) >> 16) != 0)
            break;

        const auto size = (juce::int64) ((storedSize ^ headerKeystream.bytes (seed, sizeFirst, 2)) & 0xffff);

        if (size < keySize || size > fileEnd - offset - headerSize)
            break;

        const auto typeDiffers = headerKeystream.differs (juce::ByteOrder::littleEndianInt (bytes + 4) ^ (juce::uint32) type, seed, typeFirst, 4);

        if (! typeDiffers && ! headerKeystream.differs (juce::ByteOrder::littleEndianInt64 (bytes + 16) ^ (juce::uint64) key, seed, keyFirst, keySize))
            break;

        offset += headerSize + size;
    }

    return windowStart + offset;
}

bool ChunkWalk::nextMatching (juce::int32 type, juce::int64 key, Header& header)
{
    for (;;)
    {
        if (end == End::notYet)
            position = skipInWindow (type, key);

        if (! next (header))
            return false;

        if (header.type == type && (! header.hasKey() || header.holdsKey (key)))
            return true;
    }
}

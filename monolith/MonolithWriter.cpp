/*
 * Writes a monolith chunk by chunk. Each chunk is a seed stored plainly, then its type, stored
 * size and key, scrambled by a keystream that starts from the seed and runs on through the
 * payload. Every stored byte passes through writeStored, which keeps a CRC-32 of the chunk.
 * finishChunk records each chunk in `written`, and writeChecksums builds the checksum chunk from
 * that list. writeHeader must come first for each chunk, because it resets the start, the CRC and
 * the keystream state.
 */
#include "monolith/MonolithWriter.h"
#include "fs/Crc32.h"
#include "monolith/CryptoInputStream.h"
#include "monolith/EntryNames.h"

MonolithWriter::MonolithWriter (juce::OutputStream& destination)
    : out (destination)
{
}

juce::uint32 MonolithWriter::randomSeed()
{
    juce::Random random;
    // nextInt may be negative; the cast keeps its bits, so any 32-bit seed can come out.
    return (juce::uint32) random.nextInt();
}

bool MonolithWriter::writeScrambled (juce::uint32& state, const void* data, size_t numBytes)
{
    // The payload is copied into this buffer, at most 64 KiB at a time, and scrambled there, so
    // the caller's data is left as it was.
    juce::HeapBlock<char> buffer (juce::jmin (numBytes, (size_t) 65536));
    auto* source = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto numInBlock = juce::jmin (numBytes, (size_t) 65536);
        memcpy (buffer.get(), source, numInBlock);
        // `state` carries over between blocks, so the keystream continues as if the whole payload
        // were scrambled in one go.
        Crypto::InputStream::applyKeystream (state, buffer.get(), numInBlock);

        if (! writeStored (buffer.get(), numInBlock))
            return false;

        source += numInBlock;
        numBytes -= numInBlock;
    }

    return true;
}

bool MonolithWriter::writeHeader (juce::uint32& state, juce::uint32 seed, juce::int32 type, juce::int64 key, juce::int64 numBytes)
{
    // The stored size is numBytes + 8, which must fit in an int64.
    if (numBytes < 0 || numBytes > std::numeric_limits<juce::int64>::max() - 8)
        return false;

    juce::MemoryOutputStream header;
    header.writeInt (type);
    // The stored size covers the key and the payload: a 100-byte payload is stored as 108, the
    // value ChunkWalk::Header::size reads back.
    header.writeInt64 (numBytes + 8);
    header.writeInt64 (key);

    chunkStart = out.getPosition();
    chunkCrc = Crc32::initial;
    // The seed is stored unscrambled, in little-endian byte order, because a reader needs it to
    // start the keystream.
    const auto storedSeed = juce::ByteOrder::swapIfBigEndian (seed);
    state = seed;
    return writeStored (&storedSeed, sizeof (storedSeed)) && writeScrambled (state, header.getData(), header.getDataSize());
}

bool MonolithWriter::writeStored (const void* data, size_t numBytes)
{
    // The CRC covers the bytes as stored, including the seed and the scrambled header.
    chunkCrc = Crc32::update (chunkCrc, data, numBytes);
    return out.write (data, numBytes);
}

void MonolithWriter::finishChunk (juce::int32 type, juce::int64 key, juce::int64 numBytes)
{
    // The name is left empty here; writeEntry fills it in.
    written.push_back ({ chunkStart, numBytes + ChunkWalk::keySize, key, type, chunkCrc, {} });
}

bool MonolithWriter::writeChunk (juce::uint32 seed, juce::int32 type, juce::int64 key, const void* payload, size_t numBytes)
{
    juce::uint32 state;

    if (! writeHeader (state, seed, type, key, (juce::int64) numBytes) || ! writeScrambled (state, payload, numBytes))
        return false;

    finishChunk (type, key, (juce::int64) numBytes);
    return true;
}

bool MonolithWriter::writeChunk (juce::uint32 seed, juce::int32 type, juce::int64 key, juce::InputStream& payload, juce::int64 numBytes)
{
    juce::uint32 state;
    const auto size = numBytes;

    if (! writeHeader (state, seed, type, key, numBytes))
        return false;

    juce::HeapBlock<char> buffer (65536);

    while (numBytes > 0)
    {
        // A short read just goes round the loop again. Zero or less means the stream ended before
        // the size the header already claims.
        const auto numRead = payload.read (buffer.get(), (int) juce::jmin (numBytes, (juce::int64) 65536));

        if (numRead <= 0)
            return false;

        Crypto::InputStream::applyKeystream (state, buffer.get(), (size_t) numRead);

        if (! writeStored (buffer.get(), (size_t) numRead))
            return false;

        numBytes -= numRead;
    }

    finishChunk (type, key, size);
    return true;
}

bool MonolithWriter::writeState (const juce::ValueTree& state, juce::uint32 seed)
{
    juce::MemoryOutputStream data;
    state.writeToStream (data);
    return writeChunk (seed, ChunkType::stateTree, 0, data.getData(), data.getDataSize());
}

bool MonolithWriter::writeEntry (ChunkType type, const juce::String& name, const juce::MemoryBlock& payload, juce::uint32 seed)
{
    if (! writeChunk (seed, type, EntryNames::keyOf (name), payload.getData(), payload.getSize()))
        return false;

    written.back().name = name;
    return true;
}

bool MonolithWriter::writeEntry (ChunkType type, const juce::String& name, juce::InputStream& payload, juce::uint32 seed)
{
    const auto numBytes = payload.getNumBytesRemaining();

    if (numBytes < 0)
        return false;

    if (! writeChunk (seed, type, EntryNames::keyOf (name), payload, numBytes))
        return false;

    written.back().name = name;
    return true;
}

bool MonolithWriter::reserveChecksums (const juce::StringArray& names, juce::uint32 seed)
{
    std::vector<ChunkChecksums::Record> planned;

    for (const auto& name : names)
        planned.push_back ({ 0, 0, 0, 0, 0, name });

    // The room is sized as the payload of one record per name with every number zero.
    // writeChecksums later needs the real payload to come out the same size.
    reserved = { out.getPosition(), seed, ChunkChecksums (planned).toPayload().getSize() };
    const juce::HeapBlock<char> room (reserved.payloadSize, true);

    if (! writeChunk (seed, ChunkType::checksums, ChunkChecksums::entryKey, room, reserved.payloadSize))
        return false;

    // The checksum entry covers every chunk but itself.
    written.pop_back();
    return true;
}

bool MonolithWriter::writeChecksums (juce::uint32 seed)
{
    const auto payload = ChunkChecksums (written).toPayload();

    // With no room reserved (a negative offset), the checksum chunk is appended where the output
    // stands.
    if (reserved.offset < 0)
    {
        if (! writeChunk (seed, ChunkType::checksums, ChunkChecksums::entryKey, payload.getData(), payload.getSize()))
            return false;

        written.pop_back();
        return true;
    }

    const auto end = out.getPosition();

    // Rewriting with the reserved seed and an equal payload size gives a chunk of exactly the
    // reserved length, so the chunk after it is left untouched.
    if (payload.getSize() != reserved.payloadSize || ! out.setPosition (reserved.offset)
         || ! writeChunk (reserved.seed, ChunkType::checksums, ChunkChecksums::entryKey, payload.getData(), payload.getSize()))
        return false;

    written.pop_back();
    // Puts the position back at the end, so later writes go on from there.
    return out.setPosition (end);
}

#pragma once

#include "tests/support/RandomBytes.h"
#include "monolith/CryptoInputStream.h"

#include <juce_core/juce_core.h>

/** A chunk exactly as given, including sizes that a writer would never produce: `rest` follows the size
    and is scrambled with the header.
*/
inline juce::MemoryBlock rawChunk (juce::uint32 seed, juce::int32 type, juce::int64 size, const juce::MemoryBlock& rest)
{
    juce::MemoryOutputStream plain;
    plain.writeInt (type);
    plain.writeInt64 (size);
    plain << rest;

    juce::MemoryBlock scrambled = plain.getMemoryBlock();
    auto state = seed;
    Crypto::InputStream::applyKeystream (state, scrambled.getData(), scrambled.getSize());

    juce::MemoryOutputStream out;
    out.writeInt ((int) seed);
    out << scrambled;
    return out.getMemoryBlock();
}

/** A chunk header exactly as given, always with the key's eight bytes after it. */
inline juce::MemoryBlock rawHeader (juce::uint32 seed, juce::int32 type, juce::int64 size, juce::int64 key)
{
    juce::MemoryOutputStream keyBytes;
    keyBytes.writeInt64 (key);
    return rawChunk (seed, type, size, keyBytes.getMemoryBlock());
}

/** A whole chunk of `size` bytes after its header: the key, if it fits, then payload bytes that do not
    matter; a size under 8 leaves the key out, as no writer would.
*/
inline juce::MemoryBlock rawChunk (juce::uint32 seed, juce::int32 type, juce::int64 size, juce::int64 key)
{
    auto chunk = rawHeader (seed, type, size, key);
    chunk.setSize (16 + (size_t) juce::jmin<juce::int64> (size, 8));

    if (size > 8)
        chunk.append (randomBytes ((size_t) size - 8, seed).getData(), (size_t) size - 8);

    return chunk;
}

/** Two blocks one after the other, for files pieced together from chunks. */
inline juce::MemoryBlock joined (juce::MemoryBlock first, const juce::MemoryBlock& second)
{
    first.append (second.getData(), second.getSize());
    return first;
}

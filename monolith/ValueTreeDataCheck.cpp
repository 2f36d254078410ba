/*
 * Walks serialized tree data with one cursor, `position`, and every step checks `remaining()`
 * before it consumes bytes. Each function returns false at the first thing out of bounds. tree
 * reads a non-empty name and counted properties, each a non-empty name and a value, then counted
 * child trees. value reads a length-prefixed item whose marker picks its type, and recurses for
 * arrays. Every item takes at least one byte, so counts above the bytes left are refused before
 * any loop.
 */
#include "monolith/ValueTreeDataCheck.h"

#include "fs/StrictUtf8.h"

#include <cmath>
#include <cstring>

ValueTreeDataCheck::ValueTreeDataCheck (const juce::MemoryBlock& block)
    : data (static_cast<const juce::uint8*> (block.getData())), size (block.getSize())
{
}

bool ValueTreeDataCheck::isWellFormed()
{
    return tree (0);
}

bool ValueTreeDataCheck::skip (size_t numBytes)
{
    // Compared with the bytes left rather than added to the position, so a huge count cannot wrap
    // it.
    if (numBytes > remaining())
        return false;

    position += numBytes;
    return true;
}

bool ValueTreeDataCheck::string (bool& isEmpty)
{
    // An empty payload has no data pointer at all.
    if (remaining() == 0)
        return false;

    // The string must end with a NUL inside the data.
    const auto* end = static_cast<const juce::uint8*> (memchr (data + position, 0, remaining()));

    if (end == nullptr || ! isText (data + position, (size_t) (end - data) - position))
        return false;

    isEmpty = end == data + position;
    position = (size_t) (end - data) + 1;
    return true;
}

bool ValueTreeDataCheck::isText (const juce::uint8* text, size_t numBytes)
{
    return StrictUtf8::isValid (reinterpret_cast<const char*> (text), numBytes);
}

/** A string value as the framework writes it: its text, then the NUL that ends it (none when empty). */
bool ValueTreeDataCheck::isTerminatedText (const juce::uint8* text, size_t numBytes)
{
    return numBytes == 0 || (text[numBytes - 1] == 0 && isText (text, numBytes - 1));
}

bool ValueTreeDataCheck::count (juce::int64& value)
{
    if (remaining() < 1)
        return false;

    // The first byte holds the number of little-endian bytes that follow in its low 7 bits and a
    // sign in its top bit: 0x02 0x34 0x12 reads as 0x1234 = 4660.
    const auto sizeByte = data[position++];
    const auto numBytes = (size_t) (sizeByte & 0x7f);

    if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
        return false;

    value = 0;

    for (size_t i = numBytes; i > 0; --i)
        value = (value << 8) | data[position + i - 1];

    position += numBytes;
    // Four bytes can hold up to 0xFFFFFFFF, so counts past the int range are refused here.
    return value <= std::numeric_limits<int>::max();
}

bool ValueTreeDataCheck::number()
{
    if (remaining() < 8)
        return false;

    juce::uint64 bits = 0;

    // The eight bytes are a little-endian double; infinities pass, and only NaN is refused.
    for (size_t i = 8; i > 0; --i)
        bits = (bits << 8) | data[position + i - 1];

    double value = 0;
    std::memcpy (&value, &bits, sizeof (value));
    position += 8;
    return ! std::isnan (value);
}

bool ValueTreeDataCheck::tree (int depth)
{
    bool isEmpty = true;
    juce::int64 numProperties = 0, numChildren = 0;

    // The depth limit is checked first, then the tree's name, which must not be empty.
    if (depth > maxDepth || ! string (isEmpty) || isEmpty || ! count (numProperties)
          || numProperties > (juce::int64) remaining())
        return false;

    for (juce::int64 i = 0; i < numProperties; ++i)
        if (! string (isEmpty) || isEmpty || ! value (depth))
            return false;

    if (! count (numChildren) || numChildren > (juce::int64) remaining())
        return false;

    // Each child is a full tree one level deeper.
    for (juce::int64 i = 0; i < numChildren; ++i)
        if (! tree (depth + 1))
            return false;

    return true;
}

bool ValueTreeDataCheck::value (int depth)
{
    juce::int64 numBytes = 0;

    if (depth > maxDepth || ! count (numBytes) || numBytes > (juce::int64) remaining())
        return false;

    // A zero length is a void value, with no marker.
    if (numBytes == 0)
        return true;

    // The marker counts towards the length, so the payload is numBytes - 1.
    const auto marker = data[position++];
    const auto payload = (size_t) numBytes - 1;

    switch (marker)
    {
        // Fixed-size types consume their own size, whatever length was declared; only strings and
        // the default case use the declared payload.
        case 1:  return skip (4);      // int
        case 2:
        case 3:  return true;          // booleans
        case 4:  return number();      // double
        case 6:  return skip (8);      // int64
        // An element count comes first, then that many full values, each one level deeper, so
        // nested arrays share maxDepth with trees.
        case 7:                        // array
        {
            juce::int64 numElements = 0;

            if (! count (numElements) || numElements > (juce::int64) remaining())
                return false;

            for (juce::int64 i = 0; i < numElements; ++i)
                if (! value (depth + 1))
                    return false;

            return true;
        }
        // The string's payload includes its NUL, which is checked in place before the bytes are
        // skipped.
        case 5:  return isTerminatedText (data + position, payload) && skip (payload); // string
        default: return skip (payload); // binary, undefined and unknown markers
    }
}

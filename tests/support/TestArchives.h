#pragma once

#include "tests/support/Snapshots.h"

#include <algorithm>
#include <vector>

#include <zlib.h>

namespace TestSupport
{
/** A zip archive holding `content` (path inside the archive -> file text), deflated. */
inline juce::MemoryBlock makeZip (const ZipContent& content)
{
    juce::ZipFile::Builder builder;

    for (const auto& [path, text] : content)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true),
                          6, path, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** One entry of a hand-written zip: what the archive stores and what it claims about it. */
struct RawEntry
{
    RawEntry (juce::String entryName, juce::String entryText = {}, juce::MemoryBlock entryData = {}, int entryMethod = 0,
              juce::int64 entryClaimedSize = -1, int entryVersionMadeBy = 20, juce::uint32 entryAttributes = 0,
              int entrySameDataAs = -1)
        : name (std::move (entryName)), text (std::move (entryText)), data (std::move (entryData)), method (entryMethod),
          claimedSize (entryClaimedSize), versionMadeBy (entryVersionMadeBy), attributes (entryAttributes),
          sameDataAs (entrySameDataAs)
    {
    }

    juce::String name;
    juce::String text;                  // the stored bytes, unless `data` is set
    juce::MemoryBlock data;
    int method;                         // 0 stored, 8 deflated (then `data` is the deflate stream)
    juce::int64 claimedSize;            // -1: the real size of what is stored
    int versionMadeBy;                  // high byte 3: Unix, whose file mode is in the attributes
    juce::uint32 attributes;
    int sameDataAs;                     // another entry whose local header this one points at

    juce::MemoryBlock bytes() const
    {
        return data.isEmpty() ? juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) : data;
    }
};

/** A zip written byte by byte, so that any name, size, type or layout can be given, including ones
    the framework's builder would never write. The CRC is that of the stored bytes. */
inline juce::MemoryBlock makeRawZip (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out, central;
    std::vector<int> offsets;

    for (const auto& e : entries)
    {
        // An entry sharing another's data also repeats what that one says about it.
        const auto& stored = e.sameDataAs >= 0 ? entries[(size_t) e.sameDataAs] : e;
        const auto data = stored.bytes();
        const auto size = (int) data.getSize();
        const auto claimed = (int) (juce::uint32) (stored.claimedSize >= 0 ? stored.claimedSize : size);
        const auto nameSize = (short) e.name.getNumBytesAsUTF8();
        const auto crc = (int) crc32 (0, static_cast<const Bytef*> (data.getData()), (uInt) data.getSize());
        const auto offset = e.sameDataAs >= 0 ? offsets[(size_t) e.sameDataAs] : (int) out.getPosition();
        offsets.push_back (offset);

        if (e.sameDataAs < 0)
        {
            out.writeInt (0x04034b50);
            out.writeShort (20); out.writeShort (0x800); out.writeShort ((short) e.method);
            out.writeShort (0); out.writeShort (0x21);                       // time, date
            out.writeInt (crc); out.writeInt (size); out.writeInt (claimed);
            out.writeShort (nameSize); out.writeShort (0);
            out << e.name;
            out << data;
        }

        central.writeInt (0x02014b50);
        central.writeShort ((short) e.versionMadeBy); central.writeShort (20);
        central.writeShort (0x800); central.writeShort ((short) stored.method);
        central.writeShort (0); central.writeShort (0x21);
        central.writeInt (crc); central.writeInt (size); central.writeInt (claimed);
        central.writeShort (nameSize); central.writeShort (0); central.writeShort (0);
        central.writeShort (0); central.writeShort (0); central.writeInt ((int) e.attributes);
        central.writeInt (offset);
        central << e.name;
    }

    const auto centralOffset = (int) out.getPosition();
    out << central.getMemoryBlock();
    out.writeInt (0x06054b50);
    out.writeShort (0); out.writeShort (0);
    out.writeShort ((short) entries.size()); out.writeShort ((short) entries.size());
    out.writeInt ((int) central.getDataSize()); out.writeInt (centralOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

/** Stored entries with these names and texts. */
inline juce::MemoryBlock makeStoredZip (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    std::vector<RawEntry> raw;

    for (const auto& [name, text] : entries)
        raw.emplace_back (name, text);

    return makeRawZip (raw);
}

/** A raw deflate stream of `numBytes` zero bytes. */
inline juce::MemoryBlock deflatedZeros (size_t numBytes)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream deflate (compressed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        const juce::HeapBlock<char> zeros (1 << 20, true);

        for (size_t done = 0; done < numBytes; done += (1 << 20))
            deflate.write (zeros, std::min<size_t> (1 << 20, numBytes - done));
    }

    return compressed.getMemoryBlock();
}
} // namespace TestSupport

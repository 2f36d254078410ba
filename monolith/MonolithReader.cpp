/*
 * Looks up chunks in a monolith and reads them. findChunk walks the chunk headers with ChunkWalk
 * to the first chunk of a type that holds a key, and returns a descrambling stream bounded to that
 * chunk's payload. decodeImage and readState read such a payload whole, within a size limit, and
 * check it before the framework's decoder sees it. Streams come from the open MonolithSource when
 * there is one; otherwise the file at the path is opened again for each lookup.
 */
#include "monolith/MonolithReader.h"

#include "monolith/ChunkWalk.h"
#include "monolith/PngCheck.h"
#include "monolith/ValueTreeDataCheck.h"

namespace
{
    // Screenshots are small; this bounds what a hostile chunk can make the reader hold in memory.
    constexpr juce::int64 maxImagePayload = 64 << 20;
    constexpr juce::int64 maxStatePayload = 256 << 20;

    /** The whole payload, at most one of the limits above, in one read. */
    bool readWhole (juce::InputStream& payload, juce::MemoryBlock& data)
    {
        // The cast to int holds because both callers refuse payloads above the limits first, and
        // those limits lie within the int range.
        const auto numBytes = (int) payload.getTotalLength();
        data.setSize ((size_t) numBytes);
        return payload.read (data.getData(), numBytes) == numBytes;
    }
}

MonolithReader::MonolithReader (const juce::File& monolith)
    : file (monolith)
{
}

MonolithReader::MonolithReader (const MonolithSource& openMonolith)
    : file (openMonolith.getFile()), source (openMonolith)
{
}

std::unique_ptr<juce::InputStream> MonolithReader::openFile() const
{
    return source.isOpen() ? source.createInputStream() : MonolithSource::open (file).createInputStream();
}

std::unique_ptr<Crypto::InputStream::Subregion> MonolithReader::findChunk (juce::int32 type, juce::int64 key) const
{
    auto fileStream = openFile();

    if (fileStream == nullptr)
        return {};

    ChunkWalk walk (*fileStream);
    ChunkWalk::Header header;

    // A chunk of the wanted type must hold its key.
    if (! walk.nextMatching (type, key, header) || ! header.hasKey())
        return {};

    // The walk moves the stream's position, so it is set to the payload's first byte here.
    if (! fileStream->setPosition (header.getPayloadStart()))
        return {};

    // Read from the header before the stream changes hands; both the stream and the subregion
    // start from this keystream state.
    const auto state = header.getPayloadState();
    auto crypto = std::make_unique<Crypto::InputStream> (fileStream.release(), true);
    crypto->keystreamState = state;
    return std::make_unique<Crypto::InputStream::Subregion> (std::move (crypto), header.getPayloadStart(),
                                                             header.getPayloadLength(), state);
}

std::unique_ptr<Crypto::InputStream::Subregion> MonolithReader::openBinary (juce::int64 key) const
{
    return findChunk (ChunkType::binary, key);
}

MonolithReader::DecodedImage MonolithReader::decodeImage (juce::int64 key) const
{
    auto stream = findChunk (ChunkType::pngImage, key);

    if (stream == nullptr)
        return {};

    // Refused before a byte is read, so a chunk that claims a huge payload costs no memory.
    if (stream->getTotalLength() > maxImagePayload)
        return { {}, ImageOutcome::tooLarge };

    juce::MemoryBlock png;

    if (! readWhole (*stream, png))
        return { {}, ImageOutcome::damaged };

    // Frees the chunk's stream before checking and decoding, which work only on the copy in
    // memory.
    stream.reset();
    const auto claimed = PngCheck::readClaimedSize (png);
    // Starts as damaged and carries the claimed sides even when decoding fails, so a caller can
    // report them.
    DecodedImage result { {}, ImageOutcome::damaged, claimed.width, claimed.height };

    // Judged by the header alone, before anything is inflated.
    if (result.claimedWidth > maxImageSide || result.claimedHeight > maxImageSide)
    {
        result.outcome = ImageOutcome::tooLarge;
        return result;
    }

    // isDecodable inflates the image data and checks its structure; only data that passes reaches
    // the framework's decoder.
    if (! PngCheck::isDecodable (png, maxImageSide))
        return result;

    juce::MemoryInputStream pngStream (png, false);
    result.image = juce::PNGImageFormat().decodeImage (pngStream);

    if (result.image.isValid())
        result.outcome = ImageOutcome::decoded;

    return result;
}

juce::Image MonolithReader::readImage (juce::int64 key) const
{
    return decodeImage (key).image;
}

juce::ValueTree MonolithReader::readState() const
{
    // The state tree is looked up by key 0, the key writeState stores it under.
    auto stream = findChunk (ChunkType::stateTree, 0);

    if (stream == nullptr || stream->getTotalLength() > maxStatePayload)
        return {};

    juce::MemoryBlock data;

    if (! readWhole (*stream, data) || ! ValueTreeDataCheck (data).isWellFormed())
        return {};

    return juce::ValueTree::readFromData (data.getData(), data.getSize());
}

#pragma once

#include "monolith/EntryNames.h"
#include "monolith/MonolithWriter.h"
#include "tests/support/TestArchives.h"

#include <juce_graphics/juce_graphics.h>

namespace TestSupport
{
/** A small PNG image: eight by six pixels, one of them red. */
inline juce::MemoryBlock makePng()
{
    juce::Image image (juce::Image::ARGB, 8, 6, true);
    image.setPixelAt (1, 1, juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A monolith's state tree naming the instrument and its maker. */
inline juce::ValueTree makeState (const juce::String& instrument, const juce::String& company)
{
    juce::ValueTree root ("SAMBREL_STATE");
    juce::ValueTree node ("INSTRUMENT");
    node.setProperty ("instrumentName", instrument, nullptr);
    node.setProperty ("companyName", company, nullptr);
    root.appendChild (node, nullptr);
    return root;
}

/** `text` in Base64, as a monolith's state holds its licence. */
inline juce::String base64Of (const juce::String& text)
{
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** What goes into a test monolith; an invalid state or an empty block leaves that chunk out. */
struct MonolithContent
{
    juce::ValueTree state = makeState ("Beta", "Alpha");
    juce::MemoryBlock vst3 = makeZip ({ { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "plug-in code" },
                                        { "Beta.vst3/desktop.ini", "icon" } });
    juce::MemoryBlock screenshot;
    bool checksums = true;              // a checksum entry in front of the other chunks, as monolith-tool pack writes
};

/** Writes a monolith holding `content` to `file`, replacing what is there; returns `file`. */
inline juce::File writeMonolith (const juce::File& file, const MonolithContent& content)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out (file);
    MonolithWriter writer (out);
    juce::StringArray names;

    if (content.state.isValid())
        names.add ({});

    if (! content.vst3.isEmpty())
        names.add (EntryNames::vst3Plugin);

    if (! content.screenshot.isEmpty())
        names.add (EntryNames::screenshot);

    if (content.checksums)
        writer.reserveChecksums (names);

    if (content.state.isValid())
        writer.writeState (content.state);

    if (! content.vst3.isEmpty())
        writer.writeEntry (ChunkType::binary, EntryNames::vst3Plugin, content.vst3);

    if (! content.screenshot.isEmpty())
        writer.writeEntry (ChunkType::pngImage, EntryNames::screenshot, content.screenshot);

    if (content.checksums)
        writer.writeChecksums();

    return file;
}
} // namespace TestSupport

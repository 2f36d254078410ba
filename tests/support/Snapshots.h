#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace TestSupport
{
/** Files by relative path -> content: what a zip archive holds, or what is below a folder. */
using ZipContent = std::map<juce::String, juce::String>;

/** Writes every file of `files` below `folder`, making the folders on their paths. */
inline void writeTree (const juce::File& folder, const ZipContent& files)
{
    for (const auto& [path, content] : files)
    {
        folder.getChildFile (path).getParentDirectory().createDirectory();
        folder.getChildFile (path).replaceWithText (content);
    }
}

/** Everything below `folder`: files as relative path -> content, folders as path + "/" -> "".
    Hidden leftovers count too, so two equal snapshots mean nothing was added, changed or removed. */
inline ZipContent snapshotOf (const juce::File& folder)
{
    ZipContent tree;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        const auto path = f.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        tree[f.isDirectory() ? path + "/" : path] = f.isDirectory() ? juce::String() : f.loadFileAsString();
    }

    return tree;
}

/** Every file below `folder`, as relative path -> content. */
inline ZipContent treeOf (const juce::File& folder)
{
    ZipContent tree;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        tree[f.getRelativePathFrom (folder).replaceCharacter ('\\', '/')] = f.loadFileAsString();

    return tree;
}

/** An install record's text without its date and without the CRC-32s of the data folder's files. */
inline juce::String comparableRecord (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (auto& line : lines)
    {
        if (line.startsWith ("date\t"))
            line = "date";
        else if (line.startsWith ("file\tdata\t"))
            line = line.upToLastOccurrenceOf ("\t", false, false);
    }

    return lines.joinIntoString ("\n");
}
} // namespace TestSupport

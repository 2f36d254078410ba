#pragma once

#include "install/payload/PluginArchiveCopy.h"
#include "monolith/ChunkChecksums.h"
#include "monolith/MonolithSource.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** What a successful check of a monolith proved and prepared, which an installation takes: the
    instrument's names, the monolith as the check opened it, its checksums, the copy of the plug-in archive,
    the screenshot and the licence. The installation reads everything through it, so that what is
    installed is what was checked.
*/
struct CheckedMonolith
{
    juce::String companyName, instrumentName;

    /** The monolith's path as it was given, and the file the check opened there: every read goes through
        the open file, whatever happens to the path.
    */
    juce::File file;
    MonolithSource source;

    /** The checksum entry as the check loaded it; none when the monolith carries no checksums (or only
        ones of a format unknown here).
    */
    std::optional<ChunkChecksums> checksums;

    /** The plug-in archive copied out of the monolith, in a private folder of its own. Resetting it removes
        the copy; a successful installation does.
    */
    std::unique_ptr<PluginArchiveCopy> pluginArchive;

    /** The company's folder in the VST3 root: where the plug-in goes. */
    juce::File pluginFolder;

    /** Null when the monolith has none, or one that cannot be shown. */
    juce::Image screenshot;

    /** Empty when the monolith has none. */
    juce::String licence;
};

#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
/** Makes `link` a symbolic link to `target` (absolute, or relative to the link's folder), making the
    link's folder first when it is missing. */
inline bool makeLink (const juce::File& link, const juce::String& target)
{
    link.getParentDirectory().createDirectory();
    return symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

inline bool makeLink (const juce::File& link, const juce::File& target)
{
    return makeLink (link, target.getFullPathName());
}

/** Whether `item` is a symbolic link itself, wherever it points. */
inline bool isLink (const juce::File& item)
{
    struct stat info {};
    return lstat (item.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** The permission bits of `item` itself (a link's own, not its target's). */
inline mode_t modeOf (const juce::File& item)
{
    struct stat info {};
    lstat (item.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}
} // namespace TestSupport

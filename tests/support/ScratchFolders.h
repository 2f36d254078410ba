#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

#include <sys/stat.h>

namespace TestSupport
{
/** A new folder of this process's own in the temporary folder: made with mkdtemp, so that test programs
    running at the same time never share one; open to other users like any folder, for the tests that
    act as another user in it. */
inline juce::File makeScratchFolder (const juce::String& prefix, const juce::File& parent = {})
{
    const auto in = parent != juce::File() ? parent : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = in.getChildFile (prefix + ".XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (pattern.data()) == nullptr || chmod (pattern.c_str(), 0755) != 0)
        return {};

    return juce::File (juce::String (pattern.c_str()));
}

/** A folder in memory where the system has one, else the temporary folder: for sweeps that kill a child
    thousands of times, whose flushes a disk would make slow. A kill leaves the same in both. */
inline juce::File memoryFolder()
{
    const juce::File shared ("/dev/shm");
    return shared.isDirectory() && shared.hasWriteAccess() ? shared : juce::File::getSpecialLocation (juce::File::tempDirectory);
}
} // namespace TestSupport

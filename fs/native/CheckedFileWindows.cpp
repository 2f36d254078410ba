#include "fs/CheckedFile.h"

#if JUCE_WINDOWS

#include <windows.h>

namespace
{
OVERLAPPED at (juce::int64 offset)
{
    OVERLAPPED where {};
    where.Offset = (DWORD) (juce::uint64) offset;
    where.OffsetHigh = (DWORD) ((juce::uint64) offset >> 32);
    return where;
}
} // namespace

juce::int64 CheckedFile::writeNative (const char* bytes, size_t numBytes)
{
    // At the position written to, not the handle's own, which every read back through it moves.
    // WriteFile takes at most a DWORD at once.
    DWORD written = 0;
    const auto chunk = (DWORD) std::min<size_t> (numBytes, 1 << 30);
    auto where = at (position);

    return WriteFile ((HANDLE) fileHandle, bytes, chunk, &written, &where) ? (juce::int64) written : -1;
}

juce::int64 CheckedFile::readNative (char* destination, size_t numBytes, juce::int64 offset)
{
    // A synchronous handle reads at the offset given and waits for it.
    DWORD got = 0;
    const auto chunk = (DWORD) std::min<size_t> (numBytes, 1 << 30);
    auto where = at (offset);

    if (ReadFile ((HANDLE) fileHandle, destination, chunk, &got, &where))
        return (juce::int64) got;

    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

void CheckedFile::startWritingOut()
{
    // Windows' lazy writer already writes a growing file out as it goes.
}

CheckedFile::SystemCopy CheckedFile::copyFrom (juce::pointer_sized_int sourceHandle, juce::int64 offset, juce::int64 numBytes)
{
    juce::ignoreUnused (sourceHandle, offset, numBytes);
    return SystemCopy::unsupported;
}

bool CheckedFile::flushNative()
{
    return FlushFileBuffers ((HANDLE) fileHandle) != FALSE;
}

juce::Result CheckedFile::holdNative()
{
    // Created sharing nothing but reading: no other process can claim it already.
    return juce::Result::ok();
}

bool CheckedFile::closeNative()
{
    return CloseHandle ((HANDLE) fileHandle) != FALSE;
}

#endif

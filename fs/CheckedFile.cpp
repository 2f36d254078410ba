/*
 * Writes a file strictly in order through one native handle, keeps the first failure in status,
 * and reads the written bytes back through that same handle. position counts the bytes written so
 * far, so it doubles as the length that ReadBack exposes. close records its own failure and clears
 * the handle, which turns later calls into no-ops or errors.
 */
#include "fs/CheckedFile.h"

#include "fs/ChangeProbe.h"
#include "fs/SystemError.h"

namespace
{
/** What a CheckedFile has written, read through its own handle at a position of the stream's own. */
class ReadBack : public juce::InputStream
{
public:
    explicit ReadBack (CheckedFile& writtenFile) : file (writtenFile)
    {
    }

    juce::int64 getTotalLength() override           { return file.getPosition(); }
    bool isExhausted() override                     { return position >= getTotalLength(); }
    juce::int64 getPosition() override              { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
        return true;
    }

    int read (void* destination, int numBytes) override
    {
        // Clamped to what has been written. A failed read, or reaching the end, returns 0, which
        // InputStream takes as no more data.
        const auto wanted = (int) std::min ((juce::int64) numBytes, getTotalLength() - position);
        const auto got = wanted > 0 ? file.readAt (destination, wanted, position) : 0;

        if (got <= 0)
            return 0;

        position += got;
        return got;
    }

private:
    CheckedFile& file;
    juce::int64 position = 0;
};
} // namespace

CheckedFile::CheckedFile (juce::pointer_sized_int nativeHandle, const juce::File& newFile)
    : fileHandle (nativeHandle), file (newFile), name (newFile.getFileName()), status (juce::Result::ok())
{
}

CheckedFile::~CheckedFile()
{
    close();
}

void CheckedFile::fail (const juce::String& what)
{
    const auto failure = SystemError::failure (what, file);

    // Only the first failure is kept; later ones leave it as it is.
    if (status.wasOk())
        status = failure;
}

bool CheckedFile::write (const void* data, size_t numBytes)
{
    // Once anything has failed, nothing more is written, so a file with a gap is never extended.
    if (fileHandle == -1 || status.failed())
        return false;

    ChangeProbe::announce (ChangeProbe::Change::write, file);
    const auto* bytes = static_cast<const char*> (data);

    // Loops because one native write may take fewer bytes than asked; each pass advances position.
    for (size_t done = 0; done < numBytes;)
    {
        const auto written = writeNative (bytes + done, numBytes - done);

        if (written <= 0)
        {
            fail ("write");
            return false;
        }

        done += (size_t) written;
        position += written;
    }

    return true;
}

void CheckedFile::flush()
{
    if (fileHandle == -1)
        return;

    ChangeProbe::announce (ChangeProbe::Change::flushFile, file);

    if (! flushNative())
        fail ("flush");
}

int CheckedFile::readAt (void* destination, int numBytes, juce::int64 offset)
{
    if (fileHandle == -1)
        return -1;

    int done = 0;

    while (done < numBytes)
    {
        const auto got = readNative (static_cast<char*> (destination) + done, (size_t) (numBytes - done), offset + done);

        // A failure after some bytes returns those bytes. A result of 0 means the file ends there,
        // so a short count is returned.
        if (got < 0)
            return done > 0 ? done : -1;

        if (got == 0)
            break;

        done += (int) got;
    }

    return done;
}

std::unique_ptr<juce::InputStream> CheckedFile::createReadBack()
{
    return std::make_unique<ReadBack> (*this);
}

juce::Result CheckedFile::hold()
{
    if (fileHandle == -1)
        return juce::Result::fail ("Cannot hold " + file.getFullPathName() + ": it is closed");

    return holdNative();
}

juce::Result CheckedFile::close()
{
    if (fileHandle != -1)
    {
        if (! closeNative())
            fail ("close");

        // Cleared even when closing failed, so the destructor's close does not try again. The
        // status returned still holds any earlier write failure.
        fileHandle = -1;
    }

    return status;
}

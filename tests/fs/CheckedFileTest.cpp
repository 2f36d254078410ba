// A file the layer writes is read back through the handle that wrote it: what is read is what this
// file holds, whatever its name reaches meanwhile, and reading between writes moves no write.

#include "tests/support/ScratchFolders.h"

#include "fs/CheckedFile.h"
#include "fs/CheckedFolder.h"

#include <gtest/gtest.h>

using namespace TestSupport;

TEST (CheckedFile, ReadBackGoesThroughTheOpenFileNotItsName)
{
    const auto scratch = makeScratchFolder ("checked-file-test");
    const auto folder = CheckedFolder::openRoot (scratch);
    auto result = juce::Result::ok();
    auto file = folder.createFile ("written-", result);
    ASSERT_NE (file, nullptr) << result.getErrorMessage();

    const auto readBack = file->createReadBack();
    juce::MemoryOutputStream written;

    for (int block = 0; block < 4; ++block)
    {
        const auto text = juce::String::repeatedString (juce::String (block), 5000 + block);
        ASSERT_TRUE (file->write (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        written << text;

        // Each block is read back as it is written, between the writes: the stream goes on where it was.
        juce::MemoryBlock read;
        readBack->readIntoMemoryBlock (read, -1);
        EXPECT_EQ (read.toString(), text);
        EXPECT_TRUE (readBack->isExhausted());
    }

    // Another file in its place changes nothing that is read.
    const auto path = scratch.getChildFile (file->getName());
    ASSERT_TRUE (path.deleteFile());
    ASSERT_TRUE (path.replaceWithText ("someone else's"));

    ASSERT_TRUE (readBack->setPosition (0));
    EXPECT_EQ (readBack->readEntireStreamAsString(), written.toString());

    char byte = 0;
    EXPECT_EQ (file->readAt (&byte, 1, (juce::int64) written.getDataSize()), 0);
    EXPECT_EQ (file->readAt (&byte, 1, 5000), 1);
    EXPECT_EQ (byte, '1');

    EXPECT_TRUE (file->close().wasOk());
    EXPECT_EQ (file->readAt (&byte, 1, 0), -1);
    scratch.deleteRecursively();
}

/*
 * Writes a report through a temporary file in the target's folder, and renames it over the target
 * only after the text is flushed. create requires the parent folder to exist and the target to be
 * missing or a regular file. It then removes temporaries that a killed run left under the target's
 * prefix and creates the ReplacementFile. write works once and releases the replacement.
 * checkReplaceable runs both in create and again just before the rename.
 */
#include "engine/ReportFile.h"

#include "fs/CheckedFile.h"
#include "fs/ReplacementFile.h"
#include "install/TemporaryNames.h"

std::unique_ptr<ReportFile> ReportFile::create (const juce::File& file, juce::Result& result)
{
    const auto parent = file.getParentDirectory();

    // Opening a root makes the folders of its path that are missing: a report makes none.
    if (! parent.isDirectory())
    {
        // The failure comes before anything is opened, so a missing folder is reported rather than
        // created.
        result = juce::Result::fail ("no such folder: " + parent.getFullPathName());
        return {};
    }

    const auto folder = CheckedFolder::openRoot (parent);
    result = folder.isOpen() ? checkReplaceable (folder, file) : folder.getStatus();

    if (result.failed())
        return {};

    // What a run that was killed while it wrote this report left goes first.
    const auto temporaryPrefix = TemporaryNames::newFilePrefix (file.getFileName());
    // The prefix comes from the target's file name, so only temporaries of this report are
    // removed.
    ReplacementFile::removeAbandoned (folder, temporaryPrefix);
    auto replacement = ReplacementFile::create (folder, file.getFileName(), temporaryPrefix, result);

    if (replacement == nullptr)
        return {};

    return std::unique_ptr<ReportFile> (new ReportFile (folder, file, std::move (replacement)));
}

ReportFile::ReportFile (const CheckedFolder& parent, const juce::File& reportFile, std::unique_ptr<ReplacementFile> newFile)
    : folder (parent), target (reportFile), replacement (std::move (newFile))
{
}

ReportFile::~ReportFile() = default;

juce::Result ReportFile::checkReplaceable (const CheckedFolder& folder, const juce::File& file)
{
    const auto path = file.getFullPathName();

    switch (folder.getEntryType (file.getFileName()))
    {
        case CheckedFolder::EntryType::missing:
        case CheckedFolder::EntryType::file:     return juce::Result::ok();
        case CheckedFolder::EntryType::link:     return juce::Result::fail (path + " is a link, which the report never replaces");
        case CheckedFolder::EntryType::folder:   return juce::Result::fail (path + " is a folder");
        case CheckedFolder::EntryType::other:    break;
    }

    // Reached for EntryType::other and for any value that the switch does not list.
    return juce::Result::fail (path + " is not a regular file (a pipe or a device?), which the report never replaces");
}

juce::Result ReportFile::write (const juce::String& text)
{
    if (replacement == nullptr)
        return juce::Result::fail ("the report was written already");

    const auto written = putInPlace (text);
    // Released whether the write succeeded or not, so a second call fails at once.
    replacement.reset();
    return written;
}

juce::Result ReportFile::putInPlace (const juce::String& text)
{
    auto& file = replacement->getFile();
    file.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    file.flush();

    // A failed write or flush stops here, before the target is checked or replaced.
    if (file.getStatus().failed())
        return file.getStatus();

    // What is at FILE now, not only what was there at the start, decides whether it may be replaced.
    const auto replaceable = checkReplaceable (folder, target);

    if (replaceable.failed())
        return replaceable;

    return replacement->putInPlace (CheckedFolder::Replace::yes);
}

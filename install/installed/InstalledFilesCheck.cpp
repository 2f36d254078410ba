/*
 * Checks an installation against its install record. findChanges resolves each recorded item below
 * the data or plug-in folder with fileOf and asks changeOf for a one-line reason, which is empty
 * when the item matches. A monolith is matched to the record's `<instrument>.rom` item by size and
 * then CRC-32. isInstalledAsIs adds the installer version to both checks, after
 * InstalledInstruments has found and read the record. Sums are computed a block at a time and
 * count only when the whole file was read.
 */
#include "install/installed/InstalledFilesCheck.h"

#include "fs/Crc32.h"
#include "fs/ReadOnlyFile.h"
#include "install/ProductVersion.h"

namespace
{
juce::String hex (juce::uint32 crc)
{
    // toHexString drops leading zeros, so the padding keeps every sum eight digits wide: a CRC of
    // 0x1f prints as 0000001f.
    return juce::String::toHexString ((juce::int64) crc).paddedLeft ('0', 8);
}
} // namespace

InstalledFilesCheck::InstalledFilesCheck (const InstalledInstrument& installationToCheck)
    : installation (installationToCheck)
{
}

juce::StringArray InstalledFilesCheck::findChanges() const
{
    juce::StringArray changes;

    for (const auto& item : installation.record.items)
    {
        const auto change = changeOf (item);

        if (change.isNotEmpty())
            changes.add (fileOf (item).getFullPathName() + ": " + change);
    }

    return changes;
}

const InstallRecord::Item* InstalledFilesCheck::findMonolith() const
{
    const auto name = installation.record.instrument + ".rom";

    for (const auto& item : installation.record.items)
        if (item.place == InstallRecord::TargetFolder::data && ! item.isFolder && item.path == name)
            return &item;

    return nullptr;
}

bool InstalledFilesCheck::holdsMonolith (const juce::File& monolith) const
{
    const auto* item = findMonolith();

    // The size first: a different monolith is told apart without reading it.
    if (item == nullptr || monolith.isSymbolicLink() || monolith.getSize() != item->size)
        return false;

    const auto crc = crcOf (monolith);
    return crc.has_value() && *crc == item->crc;
}

bool InstalledFilesCheck::isInstalledAsIs (const SystemFolders& folders, const juce::String& company,
                                           const juce::String& instrument, const juce::File& monolith)
{
    InstalledInstrument installation;
    juce::String problem;

    // Any result but noError, a damaged or foreign record included, counts as not installed as it
    // is.
    if (InstalledInstruments (folders).find (company, instrument, installation, problem) != InstallerResult::noError)
        return false;

    const InstalledFilesCheck check (installation);
    // The cheap tests come first: the version, then the monolith's size before its CRC, and only
    // then a full pass over every recorded item.
    return installation.record.installerVersion == ProductVersion::get() && check.holdsMonolith (monolith)
        && check.findChanges().isEmpty();
}

std::optional<juce::uint32> InstalledFilesCheck::crcOf (const juce::File& file)
{
    auto opened = juce::Result::ok();
    const auto reader = ReadOnlyFile::open (file, opened);
    return reader != nullptr ? crcOf (*reader) : std::nullopt;
}

std::optional<juce::uint32> InstalledFilesCheck::crcOf (const ReadOnlyFile& file)
{
    juce::HeapBlock<char> block (blockSize);
    auto crc = Crc32::initial;
    juce::int64 done = 0;

    // Each pass reads at most blockSize bytes at offset `done`; the loop also ends when a read
    // returns zero or less.
    for (int numRead; done < file.getSize()
                      && (numRead = file.read (block, (int) juce::jmin<juce::int64> (blockSize, file.getSize() - done), done)) > 0;
         done += numRead)
        crc = Crc32::update (crc, block, (size_t) numRead);

    // A short read leaves `done` below the size, so a partial sum is never returned as the file's
    // CRC.
    return done == file.getSize() ? std::optional<juce::uint32> (crc) : std::nullopt;
}

juce::File InstalledFilesCheck::fileOf (const InstallRecord::Item& item) const
{
    const auto& place = item.place == InstallRecord::TargetFolder::data ? installation.dataFolder : installation.pluginFolder;
    return place.getChildFile (item.path);
}

juce::String InstalledFilesCheck::changeOf (const InstallRecord::Item& item) const
{
    const auto file = fileOf (item);

    // Tested before existence, so a link is reported as a link even when what it points to is
    // missing.
    if (file.isSymbolicLink())
        return "is a link";

    if (! file.exists())
        return "missing";

    if (item.isFolder)
        return file.isDirectory() ? juce::String() : "is not a folder";

    if (! file.existsAsFile())
        return "is not a file";

    // A file of another size is reported without being read, e.g. "size 10, recorded 12".
    if (file.getSize() != item.size)
        return "size " + juce::String (file.getSize()) + ", recorded " + juce::String (item.size);

    const auto crc = crcOf (file);

    if (! crc.has_value())
        return "cannot be read";

    if (*crc != item.crc)
        return "content changed (CRC-32 " + hex (*crc) + ", recorded " + hex (item.crc) + ")";

    return {};
}

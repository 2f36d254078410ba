/*
 * Tests InstalledFilesCheck against an installation written by hand. WrittenInstallation puts real
 * files into the data and plugin folders and writes a record of their sizes and CRC-32s. Each case
 * then changes the files, and findChanges must report the change. isInstalledAsIs is checked with
 * a source monolith, which must match the recorded one by content. The rest of the installation
 * must also be intact, and the recorded installer version must be this program's.
 */
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"

#include "install/installed/InstalledFilesCheck.h"
#include "install/ProductVersion.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace TestSupport;

namespace
{
using TargetFolder = InstallRecord::TargetFolder;

// zlib's CRC-32 of the text's UTF-8 bytes, starting from 0: the sum the record holds for a file
// written from that text.
juce::uint32 crcOfText (const juce::String& content)
{
    return (juce::uint32) crc32 (0, reinterpret_cast<const Bytef*> (content.toRawUTF8()), (uInt) content.getNumBytesAsUTF8());
}

/** An installation of Beta by Alpha written by hand: its files, and a record that lists them as written. */
struct WrittenInstallation
{
    explicit WrittenInstallation (const TestFolders& folders)
    {
        installation.dataFolder = folders.dataRoot.getChildFile ("Alpha/Beta");
        installation.pluginFolder = folders.vst3Root.getChildFile ("Alpha");
        auto& record = installation.record;
        record.company = "Alpha";
        record.instrument = "Beta";
        // The running version, because isInstalledAsIs answers false for a record from another
        // installer version.
        record.installerVersion = ProductVersion::get();
        record.date = juce::Time::getCurrentTime();
        add (TargetFolder::data, "Beta.rom", "the monolith");
        // Listing the bundle's folders lets the check notice when Contents is replaced by a file.
        record.addFolders (TargetFolder::plugins, "Beta.vst3/Contents");
        add (TargetFolder::plugins, "Beta.vst3/Contents/code.dll", "code");
        add (TargetFolder::plugins, "Beta.vst3/desktop.ini", "");
        // Written last, so the record lists every file added above. A later change to the record
        // has to be written out again, as the last test does.
        installation.dataFolder.getChildFile (InstallRecord::fileName).replaceWithText (record.toText());
    }

    void add (TargetFolder place, const juce::String& path, const juce::String& content)
    {
        // Data paths lie below the instrument's data folder, and plugin paths below the company's
        // plugin folder.
        const auto file = (place == TargetFolder::data ? installation.dataFolder : installation.pluginFolder).getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        // The recorded size is the UTF-8 byte count, so "the monolith" is recorded as 12 bytes.
        installation.record.addFile (place, path, (juce::int64) content.getNumBytesAsUTF8(), crcOfText (content));
    }

    InstalledInstrument installation;
};
} // namespace

TEST (InstalledFilesCheck, FindsEveryChangeToWhatTheRecordLists)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& data, const juce::File& plugins)> change;
        const char* expected;   // the end of the one line; none for an intact installation
    };

    // Appending "!" to the 12-byte monolith makes 13. "code" and "CODE" are both 4 bytes, so only
    // the CRC shows that change.
    const Case cases[] = {
        { "untouched",               [] (auto&, auto&) {},                                                        nullptr },
        { "monolith removed",        [] (auto& d, auto&) { d.getChildFile ("Beta.rom").deleteFile(); },           "Beta.rom: missing" },
        { "monolith grown",          [] (auto& d, auto&) { d.getChildFile ("Beta.rom").appendText ("!"); },       "Beta.rom: size 13, recorded 12" },
        { "same size, other bytes",  [] (auto&, auto& p) { p.getChildFile ("Beta.vst3/Contents/code.dll").replaceWithText ("CODE"); },
                                                                                                                  "code.dll: content changed (CRC-32 " },
        { "file made a folder",      [] (auto&, auto& p) { p.getChildFile ("Beta.vst3/desktop.ini").deleteFile();
                                                           p.getChildFile ("Beta.vst3/desktop.ini").createDirectory(); },
                                                                                                                  "desktop.ini: is not a file" },
        { "file made a link",        [] (auto& d, auto&) { const auto rom = d.getChildFile ("Beta.rom");
                                                           rom.moveFileTo (d.getChildFile ("real.rom"));
                                                           // Beta.rom becomes a link to the moved file with the
                                                           // same bytes, so size and CRC still match and only
                                                           // the link itself is a change.
                                                           d.getChildFile ("real.rom").createSymbolicLink (rom, true); },
                                                                                                                  "Beta.rom: is a link" },
        { "folder made a file",      [] (auto&, auto& p) { p.getChildFile ("Beta.vst3/Contents").deleteRecursively();
                                                           // deleteRecursively also takes code.dll with it.
                                                           p.getChildFile ("Beta.vst3/Contents").replaceWithText ("x"); },
                                                                                                                  "Contents: is not a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox sandbox;
        WrittenInstallation written (sandbox.folders());
        // Each case runs in a fresh sandbox, so one case's change cannot reach the next.
        c.change (written.installation.dataFolder, written.installation.pluginFolder);

        const auto changes = InstalledFilesCheck (written.installation).findChanges();

        if (c.expected == nullptr)
        {
            EXPECT_TRUE (changes.isEmpty()) << text (changes);
            continue;
        }

        // A folder made a file also takes the file below it away.
        ASSERT_FALSE (changes.isEmpty());
        // Only the first reported change is checked; in the folder case a later line reports the
        // file that went with it.
        EXPECT_TRUE (changes[0].contains (c.expected)) << text (changes);
    }
}

TEST (InstalledFilesCheck, AMonolithIsInstalledAsItIsOnlyWhenEverythingMatches)
{
    Sandbox sandbox;
    const auto& f = sandbox.folders();
    WrittenInstallation written (f);
    const auto source = f.root.getChildFile ("source.rom");
    // Compares the installed record of the given company and instrument, and its files, against
    // the given source monolith.
    const auto installedAsIs = [&] { return InstalledFilesCheck::isInstalledAsIs (f, "Alpha", "Beta", source); };

    source.replaceWithText ("the monolith");
    EXPECT_TRUE (installedAsIs());
    // Gamma has no record, so nothing of it is installed as is.
    EXPECT_FALSE (InstalledFilesCheck::isInstalledAsIs (f, "Alpha", "Gamma", source));

    // "the Monolith" is 12 bytes like the recorded file, so only the CRC tells them apart.
    source.replaceWithText ("the Monolith");        // same size, other content
    EXPECT_FALSE (installedAsIs());
    // 16 bytes against the recorded 12.
    source.replaceWithText ("a newer monolith");
    EXPECT_FALSE (installedAsIs());
    source.replaceWithText ("the monolith");

    // The monolith still matches, but another recorded file changed; restoring the empty file
    // brings true back.
    written.installation.pluginFolder.getChildFile ("Beta.vst3/desktop.ini").replaceWithText ("changed");
    EXPECT_FALSE (installedAsIs());
    written.installation.pluginFolder.getChildFile ("Beta.vst3/desktop.ini").replaceWithText ("");
    EXPECT_TRUE (installedAsIs());

    // Installed by another version of the installer: installing again brings this version's files.
    written.installation.record.installerVersion = "0.9";
    // The record file is rewritten, since WrittenInstallation wrote it only once at construction.
    written.installation.dataFolder.getChildFile (InstallRecord::fileName).replaceWithText (written.installation.record.toText());
    EXPECT_FALSE (installedAsIs());
}

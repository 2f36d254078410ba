/*
 * Tests the install record. Its text form must read back through fromText exactly as toText wrote
 * it. fromText must refuse damaged text with a reason that names the fault. The format line moves
 * to version 3 only when a data root is set. Reading a record from disk goes through a
 * CheckedFolder, which also refuses files that are not UTF-8, too large, linked, writable by
 * others or not regular files. The last test covers InstalledInstruments: it scans the data root's
 * company/instrument folders, keeps records whose names match their folder, and reports the rest
 * as problems, while find maps each case to an InstallerEngine code.
 */
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"

#include "fs/CheckedFolder.h"
#include "install/installed/InstallRecord.h"
#include "install/installed/InstalledInstruments.h"

#include <gtest/gtest.h>

#include <cstring>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace TestSupport;

namespace
{
using TargetFolder = InstallRecord::TargetFolder;

// Builds a record whose files reach the edges the text form must carry: a size above 32 bits, the
// largest and smallest CRC-32, and an empty file. The bundle path is deep enough to imply three
// plugin folders.
InstallRecord makeRecord (const juce::String& company = "Alpha", const juce::String& instrument = "Beta")
{
    InstallRecord record;
    record.company = company;
    record.instrument = instrument;
    record.installerVersion = "1.7.2";
    // juce::Time counts months from zero and the last argument asks for UTC, so this is 2025-05-03
    // 12:30:05 UTC, the same moment as the date line in validText.
    record.date = juce::Time (2025, 4, 3, 12, 30, 5, 0, false);
    record.addFile (TargetFolder::data, instrument + ".rom", 123456789012, 0x0a1b2c3d);
    record.addFile (TargetFolder::plugins, instrument + ".vst3/Contents/x86_64-win/" + instrument + ".vst3", 42, 0xffffffff);
    record.addFile (TargetFolder::plugins, instrument + ".vst3/desktop.ini", 0, 0);
    return record;
}

// A complete version 1 record that the refusal cases below edit one change at a time. Its folder
// line carries only a place and a path, and lines appended to it by the cases are numbered 9
// onward.
const char* const validText = "instrument-install-record 1\n"
                              "company\tAlpha\n"
                              "instrument\tBeta\n"
                              "installer\t1.7.2\n"
                              "date\t2025-05-03T12:30:05.000Z\n"
                              "file\tdata\tBeta.rom\t10\t0000abcd\n"
                              "folder\tplugins\tBeta.vst3\n"
                              "file\tplugins\tBeta.vst3/x.dll\t5\t12345678\n";
} // namespace

TEST (InstallRecord, TextReadsBackAsWritten)
{
    // Names with spaces check that fields are split on tabs only.
    const auto record = makeRecord ("Lumen Harbor", "Glass Piano");
    const auto text = record.toText();

    // Folders are listed once, before what they hold, whatever number of files they hold.
    EXPECT_TRUE (text.contains ("folder\tplugins\tGlass Piano.vst3\tfound\n"
                                "folder\tplugins\tGlass Piano.vst3/Contents\tfound\n"
                                "folder\tplugins\tGlass Piano.vst3/Contents/x86_64-win\tfound\n"
                                "file\tplugins\tGlass Piano.vst3/Contents/x86_64-win/Glass Piano.vst3\t42\tffffffff\n"
                                "file\tplugins\tGlass Piano.vst3/desktop.ini\t0\t00000000\n")) << text;

    InstallRecord readBack;
    ASSERT_TRUE (InstallRecord::fromText (text, readBack).wasOk());
    EXPECT_EQ (readBack.company, "Lumen Harbor");
    EXPECT_EQ (readBack.instrument, "Glass Piano");
    EXPECT_EQ (readBack.installerVersion, "1.7.2");
    EXPECT_EQ (readBack.date, record.date);
    // Items compare field by field, so sizes, CRCs, folder entries and their made flags must all
    // survive the trip.
    EXPECT_EQ (readBack.items, record.items);
    // getTotalSize adds the file sizes: 123456789012 + 42 + 0, with the folder entries adding
    // nothing.
    EXPECT_EQ (readBack.getTotalSize(), 123456789012 + 42);
    // Writing the parsed record again gives identical text, so each record has a single spelling
    // in this format.
    EXPECT_EQ (readBack.toText(), text);

    // Edited on Windows: line ends with a carriage return read the same.
    ASSERT_TRUE (InstallRecord::fromText (text.replace ("\n", "\r\n"), readBack).wasOk());
    EXPECT_EQ (readBack.items, record.items);
}

TEST (InstallRecord, DateIsWrittenInUtcWhereverTheMachineIsAndOlderOffsetsStillRead)
{
    // Pairs of milliseconds since the epoch and their expected text: the epoch itself, one
    // millisecond before it, a leap day, and the last millisecond of 28 February 2100, a year with
    // no 29 February.
    const std::pair<juce::int64, const char*> dates[] = {
        { 0, "1970-01-01T00:00:00.000Z" },
        { -1, "1969-12-31T23:59:59.999Z" },
        { 951782400123, "2000-02-29T00:00:00.123Z" },
        { 1796919027412, "2026-12-10T16:10:27.412Z" },
        { 4107542399999, "2100-02-28T23:59:59.999Z" },
    };

    for (const auto& [ms, text] : dates)
    {
        EXPECT_EQ (InstallRecord::formatDate (juce::Time (ms)), text);
        // The reverse direction checks that the written text parses back to the exact millisecond.
        EXPECT_EQ (juce::Time::fromISO8601 (text).toMilliseconds(), ms) << text;
    }

   #if ! JUCE_WINDOWS
    // A machine far from UTC: the record's line must not carry its offset.
    const juce::String previousZone (getenv ("TZ") != nullptr ? getenv ("TZ") : "");
    setenv ("TZ", "Asia/Kolkata", 1);
    // tzset makes the C library's local-time conversions pick up the new TZ before toText runs.
    tzset();
    const auto text = makeRecord().toText();
    // Restored before the expectation, so a failing check cannot leave the zone changed for later
    // tests.
    previousZone.isEmpty() ? unsetenv ("TZ") : setenv ("TZ", previousZone.toRawUTF8(), 1);
    tzset();
    // At +05:30 a local-time line would read 18:00:05; the record must still show 12:30:05Z.
    EXPECT_TRUE (text.contains ("\ndate\t2025-05-03T12:30:05.000Z\n")) << text;
   #endif

    // Records written before, in local time with the offset, read as the same moment.
    InstallRecord older;
    // 18:00:05 at +05:30 is 12:30:05 UTC, the moment the next line expects.
    ASSERT_TRUE (InstallRecord::fromText (juce::String (validText).replace ("12:30:05.000Z", "18:00:05.000+05:30"), older).wasOk());
    EXPECT_EQ (older.date.toMilliseconds(), juce::Time::fromISO8601 ("2025-05-03T12:30:05.000Z").toMilliseconds());
}

TEST (InstallRecord, AnInstallationInAChosenFolderNamesItAndOthersKeepVersion2)
{
    InstallRecord record;
    record.company = "Alpha";
    record.instrument = "Beta";
    record.installerVersion = "1.7.2";
    record.date = juce::Time::fromISO8601 ("2025-05-03T12:30:05.000Z");
    record.addFile (InstallRecord::TargetFolder::data, "Beta.rom", 10, 0xabcd);
    // Without a data root the record starts with formatLine, the version the test name calls 2.
    EXPECT_TRUE (record.toText().startsWith (juce::String (InstallRecord::formatLine) + "\n"));

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Samples drive");
    record.dataRoot = root;
    const auto text = record.toText();
    // Setting dataRoot switches the first line to version 3 and adds a data-root line holding the
    // full path.
    EXPECT_TRUE (text.startsWith (juce::String (InstallRecord::formatLineVersion3) + "\n"));
    EXPECT_TRUE (text.contains ("\ndata-root\t" + root.getFullPathName() + "\n")) << text;

    InstallRecord readBack;
    ASSERT_TRUE (InstallRecord::fromText (text, readBack).wasOk());
    EXPECT_EQ (readBack.dataRoot, root);
    EXPECT_EQ (readBack.toText(), text);

    // Two damaged version 3 records: one with its data-root line removed, one with that path made
    // relative. fromText must refuse both.
    const std::pair<juce::String, const char*> refused[] = {
        { text.replace ("data-root\t" + root.getFullPathName() + "\n", ""), "no \"data-root\"" },
        { text.replace (root.getFullPathName(), "Samples"), "the data root is not an absolute path" },
    };

    for (const auto& [damaged, reason] : refused)
    {
        const auto result = InstallRecord::fromText (damaged, readBack);
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << result.getErrorMessage();
    }
}

TEST (InstallRecord, AnythingElseIsRefusedWithItsReason)
{
    const juce::String valid (validText);
    // Each case below is validText with one change, so the failure it causes can only come from
    // that change.
    const auto replaced = [&valid] (const char* from, const char* to) { return valid.replace (from, to); };

    const std::pair<juce::String, const char*> cases[] = {
        { "", "not a record" },
        { replaced ("record 1", "record 4"), "not a record of the format" },
        { valid + "data-root\t/Volumes/Samples\n", "unknown field \"data-root\"" },
        { replaced ("record 1", "record 2"), "line 7: a folder needs a place, a path and \"made\" or \"found\"" },
        { replaced ("record 1", "record 2").replace ("Beta.vst3\n", "Beta.vst3\tmaybe\n"), "a folder is \"made\" or \"found\", not \"maybe\"" },
        { valid + "folder\tplugins\tShared\tmade\n", "a folder needs a place and a path" },
        { valid.dropLastCharacters (1), "cut short" },
        { replaced ("company\tAlpha\n", ""), "no \"company\"" },
        { replaced ("date\t2025-05-03T12:30:05.000Z\n", ""), "no \"date\"" },
        { valid + "company\tGamma\n", "line 9: a second \"company\"" },
        { replaced ("company\tAlpha", "company\t.."), "line 2: the company is not a plain file name" },
        { replaced ("instrument\tBeta", "instrument\tA/B"), "the instrument is not a plain file name" },
        { replaced ("installer\t1.7.2", "installer\t"), "installer's version" },
        { replaced ("2025-05-03T12:30:05.000Z", "yesterday"), "not an ISO 8601 time" },
        { valid + "colour\tred\n", "unknown field \"colour\"" },
        { valid + "\n", "not a name and a value" },
        { replaced ("file\tdata\tBeta.rom", "file\telsewhere\tBeta.rom"), "unknown place \"elsewhere\"" },
        { replaced ("Beta.vst3/x.dll", "../x.dll"), "not a relative path of plain file names" },
        { replaced ("Beta.vst3/x.dll", "/x.dll"), "not a relative path" },
        { replaced ("Beta.vst3/x.dll", "Beta.vst3//x.dll"), "not a relative path" },
        { replaced ("Beta.vst3/x.dll", "Beta.vst3/NUL"), "not a relative path" },
        { valid + "folder\tplugins\tbeta.VST3\n", "a second entry for beta.VST3" },
        { valid + "file\tdata\tinstall-record.txt\t1\t00000000\n", "the record lists itself" },
        { valid + "folder\tdata\tBeta.rom/inside\n", "Beta.rom/inside lies inside the file Beta.rom" },
        { replaced ("\t10\t", "\t-10\t"), "not a size in bytes: -10" },
        { replaced ("\t10\t", "\t9999999999999999999\t"), "not a size in bytes" },
        { replaced ("0000abcd", "abcd"), "not a CRC-32 of 8 hex digits: abcd" },
        { replaced ("0000abcd", "0000abcg"), "not a CRC-32" },
        { replaced ("\t12345678\n", "\n"), "a file needs a place, a path, a size and a CRC-32" },
        { valid + "folder\tplugins\n", "a folder needs a place and a path" },
    };

    for (const auto& [text, reason] : cases)
    {
        InstallRecord record;
        const auto result = InstallRecord::fromText (text, record);
        EXPECT_TRUE (result.failed()) << text;
        // The message is matched with contains, so it may add context such as a line number around
        // the expected reason.
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << result.getErrorMessage() << "\nexpected: " << reason;
    }

    InstallRecord record;
    // The unchanged base parses, so each refusal above comes from its edit and not from validText
    // itself.
    EXPECT_TRUE (InstallRecord::fromText (valid, record).wasOk());
}

TEST (InstallRecord, FoldersSayWhetherTheInstallationMadeThemAndOlderRecordsOnlyOfBundles)
{
    auto record = makeRecord();
    // addFolders adds each level of the path, here Shared and Shared/Presets, as folder entries;
    // madeOf below finds both.
    record.addFolders (TargetFolder::plugins, "Shared/Presets");
    // The predicate answers true only for Shared, and Shared then reads back as not made while
    // Shared/Presets reads as made. So a true answer marks a folder the installation found.
    record.markMadeFolders ([] (const juce::String& path) { return path == "Shared"; });

    InstallRecord readBack;
    ASSERT_TRUE (InstallRecord::fromText (record.toText(), readBack).wasOk());
    EXPECT_EQ (readBack.items, record.items);

    // Gives the made flag of the folder entry with this path, or records a test failure and
    // answers false when there is none.
    const auto madeOf = [] (const InstallRecord& r, const juce::String& path)
    {
        for (const auto& item : r.items)
            if (item.isFolder && item.path == path)
                return item.made;

        ADD_FAILURE() << "no folder " << path;
        return false;
    };

    EXPECT_TRUE (madeOf (readBack, "Beta.vst3/Contents"));      // in a bundle, there before or not
    EXPECT_FALSE (madeOf (readBack, "Shared"));
    EXPECT_TRUE (madeOf (readBack, "Shared/Presets"));

    InstallRecord older;
    // A version 1 folder line has no made or found field. Read back, the bundle folder Beta.vst3
    // comes out as made and the plain folder Shared as not made.
    ASSERT_TRUE (InstallRecord::fromText (juce::String (validText) + "folder\tplugins\tShared\n", older).wasOk());
    EXPECT_TRUE (madeOf (older, "Beta.vst3"));
    EXPECT_FALSE (madeOf (older, "Shared"));
}

TEST (InstallRecord, FileThatIsNoPlainTextRecordIsRefused)
{
    Sandbox sandbox;
    const auto file = sandbox.folder.getChildFile (InstallRecord::fileName);
    // read goes through a CheckedFolder opened on the sandbox, so each refusal below comes from
    // its checks and names the record's full path.
    const auto folder = CheckedFolder::openRoot (sandbox.folder);
    InstallRecord record;

    ASSERT_TRUE (file.replaceWithText (validText));
    EXPECT_TRUE (InstallRecord::read (folder, record).wasOk());

    // A refusal must fail, begin with the record's full path and carry the given reason; any other
    // failure does not count.
    const auto refused = [&] (const char* reason)
    {
        const auto result = InstallRecord::read (folder, record);
        return result.failed() && result.getErrorMessage().startsWith ("Cannot read the install record " + file.getFullPathName())
            && result.getErrorMessage().contains (reason);
    };

    juce::MemoryBlock withNul (validText, std::strlen (validText));
    // Byte 20 falls inside the first line, so the file keeps its length but holds a NUL.
    withNul[20] = 0;
    ASSERT_TRUE (file.replaceWithData (withNul.getData(), withNul.getSize()));
    EXPECT_TRUE (refused ("not UTF-8 text"));

    // Two bytes that are not valid UTF-8.
    ASSERT_TRUE (file.replaceWithData ("\xff\xfe", 2));
    EXPECT_TRUE (refused ("not UTF-8 text"));

    // juce::FileOutputStream writes after any existing content, so the file ends up over
    // maxFileSize whatever it held before. The stream is a temporary and closes at the end of the
    // statement, before the read.
    juce::FileOutputStream (file).writeRepeatedByte ('a', (size_t) InstallRecord::maxFileSize + 1);
    EXPECT_TRUE (refused ("larger than"));

    ASSERT_TRUE (file.deleteFile());
    const auto elsewhere = sandbox.folder.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText (validText));
    // The record's name becomes a link to a valid record elsewhere; read must refuse the link
    // rather than follow it.
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, true));
    EXPECT_TRUE (refused ("Refusing the link"));

   #if ! JUCE_WINDOWS
    // A record that other users can change is not ours, whatever it says.
    ASSERT_TRUE (file.deleteFile() && file.replaceWithText (validText));
    // 0666 lets group and others write the file. The text is still valid, so the refusal comes
    // from the permissions alone.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0666), 0);
    EXPECT_TRUE (refused ("is a file that another user made or can change"));

    ASSERT_TRUE (file.deleteFile());
    // A named pipe under the record's name exists but is not a regular file.
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_TRUE (refused ("is not a file"));
   #endif
}

TEST (InstalledInstruments, FindsEveryRecordAndOnlyRecordsInTheirOwnFolders)
{
    Sandbox sandbox;
    const auto& f = sandbox.folders();
    // Writes a record's text to dataRoot/folder/fileName, making the folder first.
    const auto writeRecord = [&f] (const InstallRecord& record, const juce::String& folder)
    {
        const auto file = f.dataRoot.getChildFile (folder).getChildFile (InstallRecord::fileName);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (record.toText());
    };

    writeRecord (makeRecord ("Alpha", "Beta"), "Alpha/Beta");
    writeRecord (makeRecord ("Alpha", "Gamma"), "Alpha/Gamma");
    writeRecord (makeRecord ("Delta", "Epsilon"), "Delta/Epsilon");
    // A record for Beta by Alpha that sits in Zeta/Eta is read, but reported because its names do
    // not match its folder.
    writeRecord (makeRecord ("Alpha", "Beta"), "Zeta/Eta");                               // copied elsewhere
    f.dataRoot.getChildFile ("Alpha/Broken").createDirectory();
    // A record file that fromText cannot parse, reported as not a record.
    f.dataRoot.getChildFile ("Alpha/Broken/" + juce::String (InstallRecord::fileName)).replaceWithText ("nonsense\n");
    // A company/program folder with no record is ignored: it is neither found nor a problem.
    f.dataRoot.getChildFile ("Other/Program/settings.ini").create();                      // someone else's
    f.dataRoot.getChildFile ("Linked").createDirectory();
    // Linked/Gamma is a link to Alpha/Gamma; Gamma still appears once in the found list, and the
    // link is not a problem.
    f.dataRoot.getChildFile ("Alpha/Gamma").createSymbolicLink (f.dataRoot.getChildFile ("Linked/Gamma"), true);

    // Folders that other users can change, as a folder another user made: what is in them is not ours.
    writeRecord (makeRecord ("Open", "Company"), "Open/Company");
    writeRecord (makeRecord ("Alpha", "Open"), "Alpha/Open");
    // 0777 lets other users change the company folder Open, so the record below it is refused too.
    ASSERT_EQ (chmod (f.dataRoot.getChildFile ("Open").getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (chmod (f.dataRoot.getChildFile ("Alpha/Open").getFullPathName().toRawUTF8(), 0777), 0);

    juce::StringArray problems;
    // findAll collects the installations and appends each refusal to problems, carrying on past
    // them.
    const auto found = InstalledInstruments (f).findAll (problems);

    juce::StringArray names;
    for (const auto& installation : found)
        names.add (installation.record.company + "/" + installation.record.instrument);

    // Only records in their own company/instrument folder are found, here in path order.
    EXPECT_EQ (names, (juce::StringArray { "Alpha/Beta", "Alpha/Gamma", "Delta/Epsilon" }));
    EXPECT_EQ (found[0].dataFolder, f.dataRoot.getChildFile ("Alpha/Beta"));
    // The plugin folder is the company's folder in the VST3 root, not one per instrument.
    EXPECT_EQ (found[0].pluginFolder, f.vst3Root.getChildFile ("Alpha"));
    // The four problems come in path order: Alpha/Broken, Alpha/Open, Open, then the misplaced
    // record in Zeta/Eta.
    ASSERT_EQ (problems.size(), 4) << text (problems);
    EXPECT_TRUE (problems[0].contains ("Alpha/Broken") && problems[0].contains ("not a record")) << problems[0];
    EXPECT_TRUE (problems[1].endsWith ("Alpha/Open is a folder that another user made or can change")) << problems[1];
    EXPECT_TRUE (problems[2].endsWith ("/Open is a folder that another user made or can change")) << problems[2];
    EXPECT_TRUE (problems[3].contains ("belongs to Beta by Alpha, not to the folder it is in")) << problems[3];

    InstalledInstrument installation;
    juce::String problem;
    const InstalledInstruments installed (f);
    // find looks up one company/instrument folder and fills installation on noError.
    EXPECT_EQ (installed.find ("Alpha", "Gamma", installation, problem), InstallerEngine::noError);
    EXPECT_EQ (installation.record.instrument, "Gamma");
    // No folder, a folder with no record, and an instrument name that leads out of the company
    // folder each give notInstalled.
    EXPECT_EQ (installed.find ("Alpha", "Missing", installation, problem), InstallerEngine::notInstalled);
    EXPECT_EQ (installed.find ("Other", "Program", installation, problem), InstallerEngine::notInstalled);
    EXPECT_EQ (installed.find ("Alpha", "../Alpha/Beta", installation, problem), InstallerEngine::notInstalled);
    // A record that is present but misplaced, unparseable, or in a folder others can change gives
    // invalidData.
    EXPECT_EQ (installed.find ("Zeta", "Eta", installation, problem), InstallerEngine::invalidData);
    EXPECT_EQ (installed.find ("Alpha", "Broken", installation, problem), InstallerEngine::invalidData);
    EXPECT_EQ (installed.find ("Open", "Company", installation, problem), InstallerEngine::invalidData);
}

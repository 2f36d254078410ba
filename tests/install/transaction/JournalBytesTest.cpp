// A journal line's bytes are checked before the framework's string and JSON code sees them: its checksum,
// strict UTF-8 and the depth a record has. Lines that once crashed every start (a cut UTF-8 sequence, a
// line of nested brackets), each with a checksum that holds, are refused, and the journal ends there.

#include "fs/Crc32.h"
#include "install/installed/InstallRecord.h"
#include "install/transaction/InstallJournal.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/** `json` as a journal line whose checksum holds. */
std::string lineOf (const std::string& json)
{
    const auto checksum = juce::String::toHexString ((int) Crc32::of (json.data(), json.size())).paddedLeft ('0', 8);
    return checksum.toStdString() + " " + json;
}
} // namespace

TEST (JournalBytes, OnlyLinesOfTheShapeTheEngineWritesAreDecoded)
{
    InstallJournal::Record record;
    record.kind = InstallJournal::Record::Kind::link;
    record.to = { { InstallJournal::Root::defaultData, { "Alpha" } }, "Beta" };
    record.text = juce::String::fromUTF8 ("/Samples/Caf\xc3\xa9");
    const auto genuine = InstallJournal::encode (record).toStdString();
    const auto genuineJson = genuine.substr (9);

    const struct
    {
        const char* what;
        std::string line;
        bool decoded;
    } cases[] = {
        { "a genuine line", genuine, true },
        { "a genuine line whose checksum does not hold", "00000000" + genuine.substr (8), false },
        { "a checksum that is not hexadecimal", "zzzzzzzz" + genuine.substr (8), false },
        { "nothing after the checksum", genuine.substr (0, 9), false },
        { "a UTF-8 sequence cut short", lineOf (genuineJson.substr (0, genuineJson.find ("\xc3\xa9") + 1)), false },
        { "an overlong form", lineOf ("{\"record\": \"commit\", \"text\": \"\xc0\xaf\"}"), false },
        { "a surrogate half", lineOf ("{\"record\": \"commit\", \"text\": \"\xed\xa0\x80\"}"), false },
        { "200,000 nested brackets", lineOf (std::string (200000, '[')), false },
        { "one level deeper than a record", lineOf ("{\"record\": \"link\", \"to\": {\"root\": \"data\", \"path\": [[\"Alpha\"]], \"name\": \"Beta\"}, \"text\": \"/x\"}"), false },
        { "brackets inside a string", lineOf ("{\"record\": \"link\", \"to\": {\"root\": \"default-data\", \"path\": [\"Alpha\"], \"name\": \"Beta\"}, \"text\": \"/[[[{{{\"}"), true },
    };

    for (const auto& c : cases)
    {
        InstallJournal::Record decoded;
        EXPECT_EQ (InstallJournal::decode (c.line.data(), c.line.size(), decoded), c.decoded) << c.what;
    }
}

TEST (JournalBytes, InstallRecordsAreStrictUtf8Text)
{
    InstallRecord record;
    record.company = "Alpha";
    record.instrument = "Beta";
    record.installerVersion = "1.0.0";
    record.date = juce::Time (2026, 11, 13, 9, 30);
    record.addFile (InstallRecord::TargetFolder::data, "Beta.rom", 10, 0x12345678);
    const auto genuine = record.toText().toStdString();
    auto overlong = genuine;
    overlong.replace (overlong.find ("Beta.rom"), 1, "\xc1\x82");

    InstallRecord read;
    EXPECT_TRUE (InstallRecord::fromBytes (genuine.data(), genuine.size(), read).wasOk());
    EXPECT_EQ (read.toText(), record.toText());
    EXPECT_FALSE (InstallRecord::fromBytes (overlong.data(), overlong.size(), read).wasOk());
}

/*
 * Records one installation's changes as a file of lines, each holding a CRC-32 in eight
 * hexadecimal digits, a space, and the record as single-line JSON. create() makes a new file and
 * holds it for this run; claim() takes over a file left by another run, checks its owner, reads at
 * most maxSize bytes, and decodes records up to the first bad line. append() writes through the
 * run's own writer, or at claimedEnd in a claimed file, and refuses to grow past its bound.
 * decode() checks the checksum, strict UTF-8 and nesting depth on the raw bytes before any JSON
 * parsing, and then validates the fields each kind requires.
 */
#include "install/transaction/InstallJournal.h"

#include "fs/CheckedFile.h"
#include "fs/ClaimedFile.h"
#include "fs/Crc32.h"
#include "fs/StrictUtf8.h"
#include "install/TemporaryNames.h"

#include <cstring>

namespace
{
// A file created between another start's listing and its claim may be taken for an abandoned one and
// removed before it is held; a new name avoids that.
constexpr int maxCreateTries = 3;

// The order must match the Root enum: fromName casts a matching index to the enum, and toVar and
// key() index this table by (int) root.
const char* const rootNames[] = { "data", "vst3", "staging", "default-data", "old-data" };
// The order must match Record::Kind, for the same reason as rootNames. For example, "move" is at
// index 3 and gives Kind::move.
const char* const kindNames[] = { "begin", "folder", "temporary", "move", "commit", "link", "undone", "emptied", "entry" };

// A linear search for an exact match. When no name matches, `value` is left unchanged and the
// result is false, so decode rejects an unknown kind or root.
template <typename Enum, size_t size>
bool fromName (const juce::String& name, const char* const (&names)[size], Enum& value)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (name == names[i])
        {
            value = (Enum) i;
            return true;
        }
    }

    return false;
}

// The checksum covers the UTF-8 bytes of the JSON text, which are the same bytes that decode later
// checks with hasChecksum.
juce::uint32 checksumOf (const juce::String& text)
{
    return Crc32::of (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A line: the checksum in hexadecimal digits, a space, then the record as JSON.
constexpr size_t checksumDigits = 8;

// A record as the engine writes it: an object, whose roots and items are objects, whose paths are arrays.
constexpr int maxDepth = 3;

// Reads the eight digits most significant first, so "0000001f" gives 31. Any byte that is not a
// hex digit makes the line invalid before its checksum is even compared.
bool hasChecksum (const char* digits, const char* json, size_t jsonBytes)
{
    juce::uint32 written = 0;

    for (size_t i = 0; i < checksumDigits; ++i)
    {
        // Going through unsigned char keeps bytes above 0x7F from turning into negative wide
        // characters.
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) digits[i]);

        if (digit < 0)
            return false;

        written = (written << 4) | (juce::uint32) digit;
    }

    return written == Crc32::of (json, jsonBytes);
}

/** Whether the JSON text nests no deeper than `depth` objects and arrays: the framework's parser recurses
    once for each level, and a line of nothing but brackets would use up the stack.
*/
bool isWithinDepth (const char* json, size_t numBytes, int depth)
{
    // Counts open brackets outside strings. With a depth of 3, {"a":[{}]} reaches level 3 and
    // passes; one more nested bracket fails.
    auto level = 0;
    auto inString = false;

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = json[i];

        if (inString)
        {
            // A backslash skips the byte after it, so an escaped quote does not end the string,
            // and brackets inside strings are never counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '{' || c == '[') && ++level > depth)
            return false;
        else if (c == '}' || c == ']')
            --level;
    }

    return true;
}

// The DynamicObject is owned by the returned var through its reference count. The path is written
// as an array of names.
juce::var toVar (const InstallJournal::FolderPath& place)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("root", rootNames[(int) place.root]);
    object->setProperty ("path", juce::var (place.path));
    return object;
}

// An item is its folder's object with a "name" property added.
juce::var toVar (const InstallJournal::Item& item)
{
    auto object = toVar (item.folder);
    object.getDynamicObject()->setProperty ("name", item.name);
    return object;
}

// The path must be an array and the root a known name. Any element that is not a string rejects
// the whole place.
bool fromVar (const juce::var& value, InstallJournal::FolderPath& place)
{
    const auto* path = value["path"].getArray();

    if (path == nullptr || ! fromName (value["root"].toString(), rootNames, place.root))
        return false;

    // The path is cleared first, so decoding into a record that already holds a path does not
    // append to it.
    place.path.clear();

    for (const auto& name : *path)
    {
        if (! name.isString())
            return false;

        place.path.add (name.toString());
    }

    return true;
}

// A missing property leaves `item` unchanged and succeeds; this is how the optional "from" and
// "aside" of a move decode. An item that is present must have a non-empty name.
bool fromVar (const juce::var& value, InstallJournal::Item& item)
{
    if (value.isVoid())
        return true;

    item.name = value["name"].toString();
    return fromVar (value, item.folder) && item.name.isNotEmpty();
}
} // namespace

//==============================================================================
InstallJournal::FolderPath InstallJournal::FolderPath::child (const juce::String& name) const
{
    // Works on a copy, so the folder itself is unchanged.
    auto inside = *this;
    inside.path.add (name);
    return inside;
}

// For example, {vst3, ["A", "B.vst3"]} gives "vst3:A/B.vst3", and a root alone gives "vst3:".
juce::String InstallJournal::FolderPath::key() const
{
    // No plain name holds a slash.
    return juce::String (rootNames[(int) root]) + ":" + path.joinIntoString ("/");
}

//==============================================================================
InstallJournal::InstallJournal (const CheckedFolder& journalFolder, const juce::String& journalName)
    : folder (journalFolder), name (journalName)
{
}

InstallJournal::~InstallJournal() = default;

// Retries with a new name when holding the file or flushing the folder fails. A failure of
// createFile itself returns at once. After maxCreateTries attempts, the last failure stays in
// `result`.
std::unique_ptr<InstallJournal> InstallJournal::create (const CheckedFolder& folder, juce::Result& result)
{
    for (int i = 0; i < maxCreateTries; ++i)
    {
        auto file = folder.createFile (namePrefix, result);

        if (file == nullptr)
            return {};

        result = file->hold();

        // Flushing the folder puts the new name on the disk before any record is written into the
        // file.
        if (result.wasOk())
            result = folder.flush();

        if (result.wasOk())
        {
            std::unique_ptr<InstallJournal> journal (new InstallJournal (folder, file->getName()));
            journal->writer = std::move (file);
            return journal;
        }
    }

    return {};
}

// When claimFile fails, `result` and `inUse` are left as claimFile set them.
std::unique_ptr<InstallJournal> InstallJournal::claim (const CheckedFolder& folder, const juce::String& name,
                                                       juce::Result& result, bool& inUse)
{
    auto file = folder.claimFile (name, result, inUse);

    if (file == nullptr)
        return {};

    // A journal that someone else wrote, or could have changed, is not the engine's to carry out.
    result = file->checkOwner();

    if (result.failed())
        return {};

    juce::MemoryBlock content;
    // The read is limited to maxSize, so a larger file is refused before any of it is decoded.
    result = file->read (content, maxSize);

    if (result.failed())
        return {};

    std::unique_ptr<InstallJournal> journal (new InstallJournal (folder, name));
    journal->claimed = std::move (file);
    size_t end = 0;
    // claimedEnd and claimedEndsLine tell append() where the next record goes.
    journal->claimedRecords = decodeAll (static_cast<const char*> (content.getData()), content.getSize(), end, journal->claimedEndsLine);
    journal->claimedEnd = (juce::int64) end;
    return journal;
}

// Splits the bytes on '\n'; a last line without a break is decoded too. For "L1\nL2\nbad" with two
// good records, `end` lands after the second '\n' and `endsLine` is true. For "L1\nL2", `end` is
// numBytes and `endsLine` is false. Empty input gives no records, an `end` of 0, and true.
std::vector<InstallJournal::Record> InstallJournal::decodeAll (const char* bytes, size_t numBytes, size_t& end, bool& endsLine)
{
    std::vector<Record> records;
    end = 0;
    endsLine = true;

    for (size_t start = 0; start < numBytes;)
    {
        const auto* lineEnd = static_cast<const char*> (std::memchr (bytes + start, '\n', numBytes - start));
        // The size excludes the line break itself.
        const auto lineSize = (lineEnd != nullptr ? (size_t) (lineEnd - bytes) : numBytes) - start;
        Record record;

        if (! decode (bytes + start, lineSize, record))
            break;

        records.push_back (record);
        endsLine = lineEnd != nullptr;
        // Moves past the break only when there is one, so `end` never goes past numBytes.
        end = start = start + lineSize + (endsLine ? 1 : 0);
    }

    return records;
}

bool InstallJournal::isJournalName (const juce::String& name)
{
    return TemporaryNames::isCreatedWith (name, namePrefix);
}

juce::File InstallJournal::getFile() const
{
    return juce::File (folder.getFile().getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::Result InstallJournal::append (const Record& record)
{
    const auto line = encode (record) + "\n";
    // A claimed journal gets the full maxSize, so a rollback can still record its progress in a
    // journal that the run filled up to maxRunSize.
    const auto bound = claimed != nullptr ? maxSize : maxRunSize;
    const auto tooLarge = [bound] (juce::int64 end, const juce::String& added)
    {
        return (size_t) end + added.getNumBytesAsUTF8() > bound;
    };
    const auto refusal = juce::Result::fail ("Cannot write " + getFile().getFullPathName() + ": it would be larger than "
                                             + juce::File::descriptionOfSizeInBytes ((juce::int64) bound));

    if (claimed != nullptr)
    {
        // What follows the last whole record is what a power cut left of the next: it goes.
        const auto added = (claimedEndsLine ? juce::String() : juce::String ("\n")) + line;

        // Nothing is written when the line would not fit, so the journal never holds a partial
        // refused record.
        if (tooLarge (claimedEnd, added))
            return refusal;

        const auto result = claimed->writeAt (claimedEnd, added.toRawUTF8(), added.getNumBytesAsUTF8());

        if (result.wasOk())
        {
            // The offset moves only after a successful write, so a failed write is retried at the
            // same place.
            claimedEnd += (juce::int64) added.getNumBytesAsUTF8();
            claimedEndsLine = true;
        }

        return result;
    }

    // This also covers a journal after remove(), which resets `writer`.
    if (writer == nullptr)
        return juce::Result::fail ("Cannot write " + getFile().getFullPathName() + ": it is not this run's");

    if (tooLarge (writer->getPosition(), line))
        return refusal;

    if (! writer->write (line.toRawUTF8(), line.getNumBytesAsUTF8()))
        return writer->getStatus();

    // The status is taken after the flush, so a failed flush is reported as a failure.
    writer->flush();
    return writer->getStatus();
}

juce::Result InstallJournal::remove()
{
    if (claimed != nullptr)
        return claimed->remove();

    // Windows removes no file that is still open.
    const auto closed = writer != nullptr ? writer->close() : juce::Result::ok();
    writer.reset();
    const auto removed = folder.remove (name);
    // The file is removed even when closing failed, but the close failure is the one reported.
    return closed.failed() ? closed : removed;
}

//==============================================================================
juce::String InstallJournal::encode (const Record& record)
{
    auto* object = new juce::DynamicObject();
    // The var takes ownership of the object at once, before any properties are set.
    const juce::var value (object);
    object->setProperty ("record", kindNames[(int) record.kind]);

    switch (record.kind)
    {
        case Record::Kind::begin:
            object->setProperty ("version", record.version);
            object->setProperty ("text", record.text);
            object->setProperty ("company", record.company);
            object->setProperty ("instrument", record.instrument);

            // Empty optional fields are left out; decode reads a missing property as an empty
            // string.
            if (record.dataRoot.isNotEmpty())
                object->setProperty ("data-root", record.dataRoot);

            if (record.oldDataRoot.isNotEmpty())
                object->setProperty ("old-data-root", record.oldDataRoot);

            break;
        case Record::Kind::folder:
            object->setProperty ("place", toVar (record.place));
            object->setProperty ("existing", record.existing);
            break;
        case Record::Kind::temporary:
            object->setProperty ("place", toVar (record.place));
            object->setProperty ("text", record.text);
            break;
        case Record::Kind::move:
            object->setProperty ("to", toVar (record.to));

            // An empty `from` or `aside` is left out, and fromVar of a missing property leaves the
            // item empty again.
            if (! record.from.isEmpty())
                object->setProperty ("from", toVar (record.from));

            if (! record.aside.isEmpty())
                object->setProperty ("aside", toVar (record.aside));

            break;
        case Record::Kind::commit:
            break;
        case Record::Kind::link:
            object->setProperty ("to", toVar (record.to));
            object->setProperty ("text", record.text);
            break;
        case Record::Kind::undone:
            object->setProperty ("of", record.undoneRecord);
            break;
        case Record::Kind::emptied:
            object->setProperty ("place", toVar (record.place));
            break;
        case Record::Kind::entry:
            break;
    }

    // The second argument writes the JSON on one line, so a record never spans more than one
    // journal line.
    const auto json = juce::JSON::toString (value, true);
    // The checksum is padded to eight digits, so 0x1f is written as "0000001f". This matches
    // checksumDigits in decode.
    return juce::String::toHexString ((int) checksumOf (json)).paddedLeft ('0', 8) + " " + json;
}

bool InstallJournal::decode (const juce::String& line, Record& record)
{
    return decode (line.toRawUTF8(), line.getNumBytesAsUTF8(), record);
}

bool InstallJournal::decode (const char* line, size_t numBytes, Record& record)
{
    // The checksum first, over the raw bytes; then strict UTF-8 and the depth the engine writes, before the
    // framework's string and JSON code see any of it.
    if (numBytes <= checksumDigits + 1 || line[checksumDigits] != ' ')
        return false;

    const auto* json = line + checksumDigits + 1;
    const auto jsonBytes = numBytes - checksumDigits - 1;

    if (! hasChecksum (line, json, jsonBytes) || ! StrictUtf8::isValid (json, jsonBytes) || ! isWithinDepth (json, jsonBytes, maxDepth))
        return false;

    // Text that fails to parse gives a void var, whose "record" is empty, so fromName rejects it.
    const auto value = juce::JSON::parse (juce::String::fromUTF8 (json, (int) jsonBytes));

    if (! fromName (value["record"].toString(), kindNames, record.kind))
        return false;

    // Every field is read whatever the kind; missing properties give empty strings or 0. The
    // switch below then checks only what each kind needs.
    record.text = value["text"].toString();
    record.company = value["company"].toString();
    record.instrument = value["instrument"].toString();
    record.dataRoot = value["data-root"].toString();
    record.oldDataRoot = value["old-data-root"].toString();
    record.version = value["version"];
    record.existing = value["existing"];
    record.undoneRecord = value["of"];

    switch (record.kind)
    {
        case Record::Kind::begin:       return value["version"].isInt() && record.version > 0;
        case Record::Kind::folder:      return fromVar (value["place"], record.place) && record.existing >= 0;
        case Record::Kind::temporary:   return fromVar (value["place"], record.place) && record.text.isNotEmpty();
        // `to` is required. A missing `from` or `aside` passes, through the void case in fromVar.
        case Record::Kind::move:        return fromVar (value["to"], record.to) && ! record.to.isEmpty()
                                                && fromVar (value["from"], record.from) && fromVar (value["aside"], record.aside);
        case Record::Kind::commit:      return true;
        case Record::Kind::link:        return fromVar (value["to"], record.to) && ! record.to.isEmpty() && record.text.isNotEmpty();
        case Record::Kind::undone:      return value["of"].isInt() && record.undoneRecord >= 0;
        case Record::Kind::emptied:     return fromVar (value["place"], record.place) && ! record.place.path.isEmpty();
        case Record::Kind::entry:       return true;
    }

    // Reached only for a kind value outside the enum.
    return false;
}

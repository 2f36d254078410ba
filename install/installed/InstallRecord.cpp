/*
 * Builds, writes and reads the record of one installation. addFile and addFolders list items and
 * list each missing parent folder once, keyed without case in listedFolders. markMadeFolders then
 * settles which plug-in folders the installation made, and toText writes the header fields and one
 * tab-separated line per item. Reading goes from read to fromBytes to fromText, which hands the
 * text to Parser. Parser checks the format line, takes each later line as a field or an item, and
 * ends with checks that need every line.
 */
#include "install/installed/InstallRecord.h"

#include "fs/CheckedFolder.h"
#include "fs/ReadOnlyFile.h"
#include "fs/StrictUtf8.h"
#include "install/SafeFileName.h"

#include <cstring>

namespace
{
const char* placeName (InstallRecord::TargetFolder place)
{
    return place == InstallRecord::TargetFolder::data ? "data" : "plugins";
}

/** How two paths are told apart: without case, as Windows compares names. */
juce::String keyOf (InstallRecord::TargetFolder place, const juce::String& path)
{
    // For example, plugins "Acme/X.vst3" and "acme/x.VST3" both give the key
    // "plugins/acme/x.vst3", so they count as one path.
    return juce::String (placeName (place)) + "/" + path.toLowerCase();
}

/** The folder that holds `path`, or nothing at the top. */
juce::String parentOf (const juce::String& path)
{
    // "a/b/c" gives "a/b"; "c" gives an empty string, which ends the walk up the parents in
    // checkComplete.
    return path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : juce::String();
}

bool isSafePath (const juce::String& path)
{
    // With no leading, trailing or doubled slash no part can be empty, so every part is checked by
    // SafeFileName::isSafe.
    if (path.isEmpty() || path.startsWithChar ('/') || path.endsWithChar ('/') || path.contains ("//"))
        return false;

    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (! SafeFileName::isSafe (part))
            return false;

    return true;
}

bool isPlainText (const juce::String& text, int maxLength)
{
    if (text.isEmpty() || text.length() > maxLength)
        return false;

    // Control characters below space, and DEL, are refused, so a value cannot break the
    // tab-and-line layout of the text.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}
} // namespace

bool InstallRecord::Item::operator== (const Item& other) const
{
    return place == other.place && path == other.path && isFolder == other.isFolder && made == other.made && size == other.size
        && crc == other.crc;
}

//==============================================================================
juce::String InstallRecord::formatDate (juce::Time time)
{
    // The framework writes local time with its offset; the civil date in UTC is worked out from the day
    // count instead, so that the record reads the same wherever and whenever it was written.
    const auto ms = time.toMilliseconds();
    // Adding a day before the second modulo keeps msOfDay within 0 to 86399999 for times before
    // 1970. For example, ms = -1 gives 86399999 (23:59:59.999), and z falls one day earlier.
    const auto msOfDay = ((ms % 86400000) + 86400000) % 86400000;
    // z counts days in years that start in March, so a leap day falls at the end of its year;
    // 146097 is the number of days in 400 Gregorian years. Traced for ms = 0: z = 719468, era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, month 1, day 1, year 369 + 1600 + 1 =
    // 1970.
    const auto z = (ms - msOfDay) / 86400000 + 719468;
    const auto era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = z - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto mp = (5 * dayOfYear + 2) / 153;
    const auto day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 to 9 are March to December, and 10 and 11 are January and
    // February of the next civil year, hence the + 1 added to year.
    const auto month = mp < 10 ? mp + 3 : mp - 9;
    const auto year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    const auto two = [] (juce::int64 n) { return juce::String (n).paddedLeft ('0', 2); };
    return juce::String (year).paddedLeft ('0', 4) + "-" + two (month) + "-" + two (day) + "T" + two (msOfDay / 3600000) + ":"
         + two (msOfDay / 60000 % 60) + ":" + two (msOfDay / 1000 % 60) + "." + juce::String (msOfDay % 1000).paddedLeft ('0', 3) + "Z";
}

juce::String InstallRecord::toText() const
{
    juce::String text;
    // The format line follows dataRoot so that the data-root line below appears exactly when the
    // parser wants it: version 3 requires it and the other versions refuse it.
    text << (dataRoot == juce::File() ? formatLine : formatLineVersion3) << "\n"
         << "company\t" << company << "\n"
         << "instrument\t" << instrument << "\n"
         << "installer\t" << installerVersion << "\n"
         << "date\t" << formatDate (date) << "\n";

    if (dataRoot != juce::File())
        text << "data-root\t" << dataRoot.getFullPathName() << "\n";

    for (const auto& item : items)
    {
        // A folder line ends in made or found. A file line ends in its size and its CRC, widened
        // to int64 (where every uint32 is non-negative) and padded to 8 lowercase hex digits:
        // 0x1a2b gives "00001a2b".
        if (item.isFolder)
            text << "folder\t" << placeName (item.place) << "\t" << item.path << "\t" << (item.made ? "made" : "found") << "\n";
        else
            text << "file\t" << placeName (item.place) << "\t" << item.path << "\t" << juce::String (item.size) << "\t"
                 << juce::String::toHexString ((juce::int64) item.crc).paddedLeft ('0', 8) << "\n";
    }

    return text;
}

juce::int64 InstallRecord::getTotalSize() const
{
    juce::int64 total = 0;

    for (const auto& item : items)
        total += item.isFolder ? 0 : item.size;

    return total;
}

bool InstallRecord::isBundle (const juce::String& name)
{
    return name.endsWithIgnoreCase (".vst3");
}

bool InstallRecord::isInBundle (const juce::String& path)
{
    return isBundle (path.upToFirstOccurrenceOf ("/", false, false));
}

void InstallRecord::markMadeFolders (const std::function<bool (const juce::String& path)>& wasThere)
{
    // Data folders keep the made flag addFolders gave them. A folder in a bundle is always taken
    // as made, whatever wasThere says.
    for (auto& item : items)
        if (item.isFolder && item.place == TargetFolder::plugins)
            item.made = isInBundle (item.path) || ! wasThere (item.path);
}

void InstallRecord::addFolders (TargetFolder place, const juce::String& path)
{
    juce::String folder;

    // Each part extends the running path, so "a/b/c" lists "a", "a/b" and "a/b/c". Any of these
    // already in listedFolders, under any case, is skipped.
    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
    {
        folder = folder.isEmpty() ? part : folder + "/" + part;

        if (listedFolders.insert (keyOf (place, folder)).second)
            items.push_back ({ place, folder, true, false, 0, 0 });
    }
}

void InstallRecord::addFile (TargetFolder place, const juce::String& path, juce::int64 size, juce::uint32 crc)
{
    // The parents are pushed before the file, so toText writes them on earlier lines.
    addFolders (place, parentOf (path));

    items.push_back ({ place, path, false, false, size, crc });
}

//==============================================================================
/** Reads a record's text line by line: the format line, the four fields, then the items. */
class InstallRecord::Parser
{
public:
    explicit Parser (InstallRecord& recordToFill) : record (recordToFill) {}

    juce::Result parse (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addTokens (text, "\n", {});

        // Trimming a trailing carriage return lets a record saved with Windows line ends still
        // match its format line.
        const auto first = lines[0].trimCharactersAtEnd ("\r");
        version1 = first == formatLineVersion1;
        version3 = first == formatLineVersion3;

        if (first != formatLine && ! version1 && ! version3)
            return juce::Result::fail ("not a record of the format \"" + juce::String (formatLine) + "\"");

        // Every line ends with a line feed: the last token is the nothing after the last one.
        if (! text.endsWithChar ('\n'))
            return juce::Result::fail ("the record is cut short");

        lines.remove (lines.size() - 1);

        // Index 0 is the format line; error messages report i + 1, which counts the lines from
        // one.
        for (int i = 1; i < lines.size(); ++i)
        {
            const auto fields = juce::StringArray::fromTokens (lines[i].trimCharactersAtEnd ("\r"), "\t", {});
            // Any other line goes to readField, which refuses it unless it is a known name with
            // exactly one value.
            const auto result = fields[0] == "file" || fields[0] == "folder" ? readItem (fields) : readField (fields);

            if (result.failed())
                return juce::Result::fail ("line " + juce::String (i + 1) + ": " + result.getErrorMessage());
        }

        return checkComplete();
    }

private:
    juce::Result readField (const juce::StringArray& fields)
    {
        if (fields.size() != 2)
            return juce::Result::fail ("not a name and a value");

        const auto& name = fields[0];
        const auto& value = fields[1];

        // Repeats are caught before the value is checked, so a repeated field fails even when both
        // copies are valid.
        if (! seenFields.insert (name).second)
            return juce::Result::fail ("a second \"" + name + "\"");

        if (name == "company" || name == "instrument")
        {
            if (! SafeFileName::isSafe (value))
                return juce::Result::fail ("the " + name + " is not a plain file name");

            (name == "company" ? record.company : record.instrument) = value;
        }
        else if (name == "installer")
        {
            if (! isPlainText (value, 64))
                return juce::Result::fail ("the installer's version is not a short line of text");

            record.installerVersion = value;
        }
        else if (name == "data-root" && version3)
        {
            // Reached only in version 3; in any other version a data-root line falls through to
            // the unknown-field failure.
            if (! isPlainText (value, 4096) || ! juce::File::isAbsolutePath (value))
                return juce::Result::fail ("the data root is not an absolute path");

            record.dataRoot = juce::File (value);
        }
        else if (name == "date")
        {
            record.date = juce::Time::fromISO8601 (value);

            // fromISO8601 gives time zero for text it cannot read, so zero is taken as a failure.
            if (record.date.toMilliseconds() == 0)
                return juce::Result::fail ("the date is not an ISO 8601 time");
        }
        else
        {
            return juce::Result::fail ("unknown field \"" + name + "\"");
        }

        return juce::Result::ok();
    }

    juce::Result readItem (const juce::StringArray& fields)
    {
        Item item;
        item.isFolder = fields[0] == "folder";

        const auto folderFields = version1 ? 3 : 4;

        // A file line has five fields, for example "file", "plugins", "X.vst3/Contents/x", "1024",
        // "0a1b2c3d". A folder line has four fields, or three in version 1, which has no made or
        // found.
        if (fields.size() != (item.isFolder ? folderFields : 5))
            return juce::Result::fail ("a " + fields[0] + " needs " + (! item.isFolder ? "a place, a path, a size and a CRC-32"
                                                                       : version1     ? "a place and a path"
                                                                                      : "a place, a path and \"made\" or \"found\""));

        if (item.isFolder && ! version1 && fields[3] != "made" && fields[3] != "found")
            return juce::Result::fail ("a folder is \"made\" or \"found\", not \"" + fields[3] + "\"");

        if (fields[1] != placeName (TargetFolder::data) && fields[1] != placeName (TargetFolder::plugins))
            return juce::Result::fail ("unknown place \"" + fields[1] + "\"");

        item.place = fields[1] == placeName (TargetFolder::data) ? TargetFolder::data : TargetFolder::plugins;
        item.path = fields[2];

        if (! isSafePath (item.path))
            return juce::Result::fail ("not a relative path of plain file names");

        // The key ignores case and is shared by files and folders, so a folder "A/b" and a file
        // "a/B" in the same place conflict.
        if (! seenPaths.insert (keyOf (item.place, item.path)).second)
            return juce::Result::fail ("a second entry for " + item.path);

        if (item.place == TargetFolder::data && item.path.equalsIgnoreCase (fileName))
            return juce::Result::fail ("the record lists itself");

        if (! item.isFolder)
        {
            // At most 18 digits, which an int64 always holds.
            if (fields[3].isEmpty() || fields[3].length() > 18 || ! fields[3].containsOnly ("0123456789"))
                return juce::Result::fail ("not a size in bytes: " + fields[3]);

            if (fields[4].length() != 8 || ! fields[4].containsOnly ("0123456789abcdefABCDEF"))
                return juce::Result::fail ("not a CRC-32 of 8 hex digits: " + fields[4]);

            item.size = fields[3].getLargeIntValue();
            // Eight hex digits never exceed 0xffffffff, so the cast keeps the whole value.
            item.crc = (juce::uint32) fields[4].getHexValue64();
            filePaths.insert (keyOf (item.place, item.path));
        }

        if (item.isFolder)
        {
            // Before version 2 only a bundle's folders are known to be the installation's own.
            item.made = version1 ? item.place == TargetFolder::plugins && isInBundle (item.path) : fields[3] == "made";
            // Filling listedFolders lets a later addFolders on the read record skip the folders
            // already listed.
            record.listedFolders.insert (keyOf (item.place, item.path));
        }

        record.items.push_back (item);
        return juce::Result::ok();
    }

    // Runs after every line has been read, so the order of items does not matter. With file "a/b"
    // and item "a/b/c/d", the walk tries "a/b/c", then "a/b", finds a file and fails.
    juce::Result checkComplete() const
    {
        for (const auto* name : { "company", "instrument", "installer", "date" })
            if (seenFields.count (name) == 0)
                return juce::Result::fail ("no \"" + juce::String (name) + "\"");

        if (version3 && seenFields.count ("data-root") == 0)
            return juce::Result::fail ("no \"data-root\"");

        // A file cannot hold another item.
        for (const auto& item : record.items)
            for (auto parent = parentOf (item.path); parent.isNotEmpty(); parent = parentOf (parent))
                if (filePaths.count (keyOf (item.place, parent)) != 0)
                    return juce::Result::fail (item.path + " lies inside the file " + parent);

        return juce::Result::ok();
    }

    InstallRecord& record;
    std::set<juce::String> seenFields, seenPaths, filePaths;
    bool version1 = false, version3 = false;
};

juce::Result InstallRecord::fromText (const juce::String& text, InstallRecord& record)
{
    // The record is reset first. On failure it keeps whatever was read before the line that
    // failed.
    record = {};
    return Parser (record).parse (text);
}

juce::Result InstallRecord::read (const CheckedFolder& folder, InstallRecord& record)
{
    const auto file = folder.getFile().getChildFile (fileName);
    const auto why = [&file] (const juce::String& problem)
    {
        return juce::Result::fail ("Cannot read the install record " + file.getFullPathName() + ": " + problem);
    };

    // The size comes from the open file, and no more than one byte past the bound is read: a planted file
    // of any size costs a start nothing.
    auto opened = juce::Result::ok();
    const auto in = folder.openTrustedFile (fileName, opened);

    if (in == nullptr)
        return why (opened.getErrorMessage());

    if (in->getSize() > maxFileSize)
        return why ("larger than " + juce::File::descriptionOfSizeInBytes (maxFileSize));

    // The buffer is one byte longer than the reported size. A file that grew since then reads size
    // + 1 bytes and fails the check below; one that shrank reads fewer bytes and fails too.
    juce::MemoryBlock data ((size_t) in->getSize() + 1);
    data.setSize ((size_t) in->read (data.getData(), (int) data.getSize(), 0));

    if ((juce::int64) data.getSize() != in->getSize())
        return why ("it changed while it was read");

    const auto parsed = fromBytes (data.getData(), data.getSize(), record);
    return parsed.wasOk() ? parsed : why (parsed.getErrorMessage());
}

juce::Result InstallRecord::fromBytes (const void* data, size_t numBytes, InstallRecord& record)
{
    // No string is made of bytes that are not strictly UTF-8: the framework's string code reads past the end
    // of an overlong form.
    if (numBytes == 0 || numBytes > (size_t) maxFileSize || ! StrictUtf8::isValid (static_cast<const char*> (data), numBytes))
        return juce::Result::fail ("not UTF-8 text");

    return fromText (juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes), record);
}

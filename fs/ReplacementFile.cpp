/*
 * Builds a file under a random temporary name beside its target and renames it over the target
 * once it is complete. Until putInPlace succeeds, the destructor removes the temporary.
 * removeAbandoned clears temporaries left by other runs, relying on a held temporary refusing
 * claimFile.
 */
#include "fs/ReplacementFile.h"

#include "fs/CheckedFile.h"
#include "fs/ClaimedFile.h"

std::unique_ptr<ReplacementFile> ReplacementFile::create (const CheckedFolder& folder, const juce::String& name,
                                                          const juce::String& temporaryPrefix, juce::Result& result)
{
    // The target name is checked first, so a bad name leaves no temporary behind.
    result = folder.isOpen() ? folder.checkName (name) : folder.getStatus();

    if (result.failed())
        return {};

    auto temporary = folder.createRandomFile (temporaryPrefix, CheckedFolder::Renaming::open, result);

    if (temporary == nullptr)
        return {};

    std::unique_ptr<ReplacementFile> replacement (new ReplacementFile (folder, name, std::move (temporary)));
    // Holding it keeps removeAbandoned in another run from claiming it. If the hold fails, the
    // replacement is destroyed here, and its destructor removes the temporary.
    result = replacement->file->hold();
    return result.wasOk() ? std::move (replacement) : nullptr;
}

ReplacementFile::ReplacementFile (const CheckedFolder& parent, const juce::String& targetName, std::unique_ptr<CheckedFile> temporary)
    : folder (parent), name (targetName), temporaryName (temporary->getName()), file (std::move (temporary))
{
}

ReplacementFile::~ReplacementFile()
{
    // Windows removes no file that is still open.
    file->close();

    if (! finished)
        folder.remove (temporaryName);
}

juce::Result ReplacementFile::putInPlace (CheckedFolder::Replace replace)
{
    if (finished)
        return juce::Result::fail ("The new " + name + " in " + folder.getFile().getFullPathName() + " was finished already");

    // Set before the attempt: a second call fails, and the destructor never removes what was moved
    // into place.
    finished = true;
    file->flush();
    auto result = file->getStatus();

    if (result.wasOk())
        result = folder.move (temporaryName, folder, name, replace);

    if (result.failed())
    {
        // Closed before removal, since Windows removes no open file.
        file->close();
        folder.remove (temporaryName);
    }

    return result;
}

int ReplacementFile::removeAbandoned (const CheckedFolder& folder, const juce::String& temporaryPrefix)
{
    juce::StringArray names;
    int removed = 0;

    if (folder.list (names).failed())
        return removed;

    for (const auto& item : names)
    {
        if (! CheckedFolder::isRandomName (item, temporaryPrefix))
            continue;

        // Its writer holds it until it is in place or removed: claiming it fails while that one lives.
        auto result = juce::Result::ok();
        bool inUse = false;
        const auto claimed = folder.claimFile (item, result, inUse);

        // A temporary whose writer still holds it fails the claim and is skipped. Only those
        // actually removed are counted.
        if (claimed != nullptr && claimed->remove().wasOk())
            ++removed;
    }

    return removed;
}

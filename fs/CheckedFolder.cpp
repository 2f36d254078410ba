/*
 * Wraps an open folder handle so that operations on entries name them by a plain name relative to
 * that handle. open walks a target below an absolute root one name at a time, and accepts each
 * folder only when it meets the requested Trust. Each Handle keeps its parent alive through a
 * shared pointer. A failure travels as a CheckedFolder with no handle whose status holds the
 * reason; checkName returns that reason, so a failed step makes every later call on the chain fail
 * with it. Changes are announced to ChangeProbe before the matching *Native member carries them
 * out.
 */
#include "fs/CheckedFolder.h"

#include "fs/ChangeProbe.h"
#include "fs/CheckedFile.h"
#include "fs/ClaimedFile.h"
#include "fs/ReadOnlyFile.h"
#include "fs/SecureRandom.h"
#include "fs/SystemError.h"

namespace
{
// A name that is already taken is a one in 2^128 event for a random name, so a few tries are plenty.
constexpr int maxNameTries = 4;
} // namespace

// parent is shared, so a folder opened several levels down keeps every Handle above it alive,
// which getParent relies on.
CheckedFolder::Handle::Handle (juce::pointer_sized_int nativeHandle, const juce::File& checkedPath,
                               std::shared_ptr<const Handle> parentHandle)
    : native (nativeHandle), path (checkedPath), parent (std::move (parentHandle))
{
}

// A default folder is a failure with no handle; getParent returns one when there is no parent.
CheckedFolder::CheckedFolder() : status (juce::Result::fail ("No folder"))
{
}

CheckedFolder::CheckedFolder (std::shared_ptr<const Handle> openHandle)
    : handle (std::move (openHandle)), status (juce::Result::ok())
{
}

CheckedFolder::CheckedFolder (const juce::Result& failure) : status (failure)
{
}

CheckedFolder::~CheckedFolder() = default;
// Copies share the same Handle, so they refer to the same open folder.
CheckedFolder::CheckedFolder (const CheckedFolder&) = default;
CheckedFolder& CheckedFolder::operator= (const CheckedFolder&) = default;

juce::File CheckedFolder::getFile() const
{
    return handle != nullptr ? handle->path : juce::File();
}

CheckedFolder CheckedFolder::getParent() const
{
    if (handle == nullptr || handle->parent == nullptr)
        return {};

    return CheckedFolder (handle->parent);
}

juce::File CheckedFolder::childFile (const juce::String& name) const
{
    // Not getChildFile, which reads a leading '~' as the home folder.
    return juce::File (getFile().getFullPathName() + juce::File::getSeparatorString() + name);
}

bool CheckedFolder::isRandomName (const juce::String& name, const juce::String& prefix)
{
    // Example: with the prefix tmp-, a name of tmp- followed by twice randomNameBytes lowercase
    // hex digits passes. Uppercase hex, a wrong length or another prefix fails.
    const auto random = name.substring (prefix.length());
    return name.startsWith (prefix) && random.length() == (int) randomNameBytes * 2 && random.containsOnly ("0123456789abcdef");
}

bool CheckedFolder::isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf (notInNames)
        && ! name.containsChar (0);
}

juce::Result CheckedFolder::refuseLink (const juce::File& link, const juce::String& target)
{
    return juce::Result::fail ("Refusing the link " + link.getFullPathName()
                               + (target.isNotEmpty() ? " (to " + target + ")" : juce::String())
                               + ", which the installation did not make: " + linkAdvice);
}

juce::Result CheckedFolder::checkName (const juce::String& name) const
{
    // Without a handle, the folder's own failure is returned, so the first failing step of a chain
    // is the one reported.
    if (handle == nullptr)
        return status.failed() ? status : juce::Result::fail ("No folder");

    if (! isPlainName (name))
        return juce::Result::fail ("Not a plain name in " + getFile().getFullPathName() + ": \"" + name + "\"");

    return juce::Result::ok();
}

//==============================================================================
CheckedFolder CheckedFolder::openRoot (const juce::File& root)
{
    if (! juce::File::isAbsolutePath (root.getFullPathName()))
        return CheckedFolder (juce::Result::fail ("Not an absolute path: \"" + root.getFullPathName() + "\""));

    // Read before createPath, so created records whether this call made the root. Parent folders
    // that createPath makes are not recorded.
    const auto existed = root.isDirectory();
    auto result = createPath (root);

    if (result.failed())
        return CheckedFolder (result);

    const auto opened = openRootNative (root, result);

    if (opened == nullptr)
        return CheckedFolder (result);

    opened->created = ! existed;
    return CheckedFolder (opened);
}

juce::Result CheckedFolder::createPath (const juce::File& folder)
{
    // Stops at an existing folder or at the top of the drive, whose parent is itself. Missing
    // folders are then made from the top down as the recursion unwinds.
    if (folder.isDirectory() || folder.getParentDirectory() == folder)
        return juce::Result::ok();

    const auto parent = createPath (folder.getParentDirectory());

    if (parent.failed())
        return parent;

    return createPathFolder (folder);
}

CheckedFolder CheckedFolder::open (const juce::File& root, const juce::File& target, Trust trust, Missing whenMissing)
{
    if (target != root && ! target.isAChildOf (root))
        return CheckedFolder (juce::Result::fail (target.getFullPathName() + " is not below " + root.getFullPathName()));

    auto folder = openRoot (root);

    if (target == root)
        return folder;

    // Example: the root C:\ProgramData and the target C:\ProgramData\Company\Instrument open
    // Company, then Instrument, each with the same trust and whenMissing. The loop stops at the
    // first failure, which the returned folder carries.
    for (const auto& name : juce::StringArray::fromTokens (target.getRelativePathFrom (root), juce::File::getSeparatorString(), {}))
    {
        if (! folder.isOpen())
            break;

        folder = folder.open (name, trust, whenMissing);
    }

    return folder;
}

CheckedFolder CheckedFolder::open (const juce::String& name, Trust trust, Missing whenMissing) const
{
    if (const auto nameCheck = checkName (name); nameCheck.failed())
        return CheckedFolder (nameCheck);

    // The engine's state folder is announced only when it is made, so that a start with nothing to
    // recover announces no change.
    if (whenMissing == Missing::create && trust != Trust::state)
        ChangeProbe::announce (ChangeProbe::Change::createFolder, childFile (name));

    // Only checked folders are opened with the rights to restrict them, since only accept's
    // checked case changes access.
    const auto forRestricting = trust == Trust::checked;
    auto result = juce::Result::ok();
    bool missing = false, made = false;
    auto opened = openChildNative (name, forRestricting, result, missing);

    if (opened == nullptr && missing && whenMissing == Missing::create)
    {
        if (trust == Trust::state)
            ChangeProbe::announce (ChangeProbe::Change::createFolder, childFile (name));

        // Another process may make it first: then it is opened and checked like any other.
        bool exists = false;
        result = createFolderNative (name, trust, exists);

        // A failure where the name now exists falls through to the open below. A folder made by
        // another process must pass that open like any folder that was found.
        if (result.failed() && ! exists)
            return CheckedFolder (result);

        // made is true only when this process created the folder; it becomes the handle's created
        // flag.
        made = result.wasOk();
        opened = openChildNative (name, forRestricting, result, missing);
    }

    if (opened == nullptr)
        return CheckedFolder (result);

    opened->created = made;
    // The folder is kept only if accept passes; otherwise only the reason is returned.
    result = accept (*opened, trust);
    return result.wasOk() ? CheckedFolder (opened) : CheckedFolder (result);
}

juce::Result CheckedFolder::accept (Handle& folder, Trust trust)
{
    // checked restricts the folder to the administrators. trusted and state only check the owner,
    // and trusted also accepts the administrators. personal asks for a private folder of this
    // user.
    switch (trust)
    {
        case Trust::checked:
            return restrictNative (folder);

        case Trust::trusted:
            return checkOwner (folder.native, folder.path, Owners::thisUserOrAdministrators).wasOk()
                     ? juce::Result::ok()
                     : juce::Result::fail (folder.path.getFullPathName() + " is a folder that another user made or can change");

        case Trust::personal:
            return isPrivateFolderOfThisUser (folder) ? juce::Result::ok()
                                                      : juce::Result::fail (folder.path.getFullPathName() + " is not a private folder of this user");

        case Trust::state:
            return checkOwner (folder.native, folder.path, Owners::thisUser);
    }

    return juce::Result::fail ("No trust for " + folder.path.getFullPathName());
}

std::unique_ptr<ReadOnlyFile> CheckedFolder::openTrustedFile (const juce::String& name, juce::Result& result) const
{
    result = checkName (name);
    auto opened = result.wasOk() ? openFileNative (name, result) : nullptr;

    // The file is checked through the handle just opened, so the owner that is read belongs to the
    // file that will be read. A file that fails the check is released, and null is returned.
    if (opened != nullptr && checkOwner (opened->getNativeHandle(), childFile (name), Owners::thisUserOrAdministrators).failed())
    {
        result = juce::Result::fail (childFile (name).getFullPathName() + " is a file that another user made or can change");
        opened.reset();
    }

    return opened;
}

CheckedFolder CheckedFolder::createFolder (const juce::String& prefix, Trust trust) const
{
    auto folder = CheckedFolder (juce::Result::fail ("No random name for a new folder in " + getFile().getFullPathName()));

    // Tries up to maxNameTries random names. Only a taken name leads to another try; any other
    // outcome returns at once. An empty hex string means no random name could be made, which ends
    // with the preset failure.
    for (int i = 0; i < maxNameTries; ++i)
    {
        const auto random = SecureRandom::hex (randomNameBytes);

        if (random.isEmpty())
            return folder;

        bool nameTaken = false;
        folder = createNamedFolder (prefix + random, trust, nameTaken);

        if (! nameTaken)
            return folder;
    }

    return folder;
}

CheckedFolder CheckedFolder::createFolderNamed (const juce::String& name, bool& nameTaken) const
{
    return createNamedFolder (name, Trust::checked, nameTaken);
}

CheckedFolder CheckedFolder::createNamedFolder (const juce::String& name, Trust trust, bool& nameTaken) const
{
    nameTaken = false;
    auto result = checkName (name);

    if (result.failed())
        return CheckedFolder (result);

    ChangeProbe::announce (ChangeProbe::Change::createFolder, childFile (name));
    result = createFolderNative (name, trust, nameTaken);

    if (result.failed())
        return CheckedFolder (result);

    // Opened again by name after creation, and then isFolderThisRunMade must confirm it, so a
    // different folder found under the name is refused.
    const auto opened = openNewFolderNative (name, result);

    if (opened == nullptr)
        return CheckedFolder (result);

    opened->created = true;

    if (! isFolderThisRunMade (*opened, trust))
        return CheckedFolder (juce::Result::fail (childFile (name).getFullPathName() + " is not the folder this run made"));

    return CheckedFolder (opened);
}

std::unique_ptr<CheckedFile> CheckedFolder::createFile (const juce::String& prefix, juce::Result& result) const
{
    return createRandomFile (prefix, Renaming::closed, result);
}

std::unique_ptr<CheckedFile> CheckedFolder::createRandomFile (const juce::String& prefix, Renaming renaming, juce::Result& result) const
{
    // This stays the result when no random name can be made; otherwise each try overwrites it.
    // After maxNameTries taken names, the last try's failure is returned.
    result = juce::Result::fail ("No random name for a new file in " + getFile().getFullPathName());

    for (int i = 0; i < maxNameTries; ++i)
    {
        const auto random = SecureRandom::hex (randomNameBytes);

        if (random.isEmpty())
            return {};

        bool nameTaken = false;
        auto file = createNamedFile (prefix + random, renaming, result, nameTaken);

        if (! nameTaken)
            return file;
    }

    return {};
}

std::unique_ptr<CheckedFile> CheckedFolder::createFileNamed (const juce::String& name, juce::Result& result, bool& nameTaken) const
{
    return createNamedFile (name, Renaming::closed, result, nameTaken);
}

std::unique_ptr<CheckedFile> CheckedFolder::createNamedFile (const juce::String& name, Renaming renaming, juce::Result& result,
                                                             bool& nameTaken) const
{
    nameTaken = false;
    result = checkName (name);

    if (result.failed())
        return {};

    ChangeProbe::announce (ChangeProbe::Change::createFile, childFile (name));
    // -1 means no file was made, and result then says why.
    const auto created = createFileNative (name, renaming, result, nameTaken);

    if (created == -1)
        return {};

    // The CheckedFile takes over the native handle and closes it when destroyed.
    result = juce::Result::ok();
    return std::unique_ptr<CheckedFile> (new CheckedFile (created, childFile (name)));
}

std::unique_ptr<ClaimedFile> CheckedFolder::claimFile (const juce::String& name, juce::Result& result, bool& inUse) const
{
    inUse = false;
    result = checkName (name);

    return result.wasOk() ? claimFileNative (name, result, inUse) : nullptr;
}

//==============================================================================
juce::Result CheckedFolder::move (const juce::String& name, const CheckedFolder& destination, const juce::String& newName,
                                  Replace replace) const
{
    auto result = checkName (name);

    if (result.wasOk())
        result = destination.checkName (newName);

    if (result.failed())
        return result;

    // The probe's answer is checked here, unlike the announcements before writes and folder
    // creation, so a fault the probe reports fails the move before anything moves.
    const auto fault = ChangeProbe::announce (ChangeProbe::Change::move, childFile (name));

    if (fault.failed() || ! moveNative (name, destination, newName, replace))
    {
        // The system's error is read before any other call can replace it.
        const auto error = fault.failed() ? fault.getErrorMessage() : SystemError::lastMessage();
        return juce::Result::fail ("Cannot move " + childFile (name).getFullPathName() + " to "
                                   + destination.childFile (newName).getFullPathName() + ": " + error);
    }

    return juce::Result::ok();
}

juce::Result CheckedFolder::createLink (const juce::String& name, const juce::File& target) const
{
    const auto nameCheck = checkName (name);

    if (nameCheck.failed())
        return nameCheck;

    if (const auto fault = ChangeProbe::announce (ChangeProbe::Change::createLink, childFile (name)); fault.failed())
        return juce::Result::fail ("Cannot make the link " + childFile (name).getFullPathName() + ": " + fault.getErrorMessage());

    return createLinkNative (name, target);
}

juce::Result CheckedFolder::readLink (const juce::String& name, juce::File& target) const
{
    const auto nameCheck = checkName (name);

    if (nameCheck.failed())
        return nameCheck;

    if (getEntryTypeNative (name) != EntryType::link)
        return juce::Result::fail (childFile (name).getFullPathName() + " is not a link");

    return readLinkNative (name, target);
}

CheckedFolder CheckedFolder::openLinkedFolder (const juce::String& name, const juce::File& expectedRoot, const juce::File& expected,
                                               Trust trust) const
{
    juce::File target;

    // The link is followed only when it reads exactly expected and expected lies within
    // expectedRoot; the folder is then opened afresh from expectedRoot. Anything else, including
    // an entry that is not a link, is opened by name and must pass trust on its own.
    if (readLink (name, target).failed() || target != expected || ! (expected == expectedRoot || expected.isAChildOf (expectedRoot)))
        return open (name, trust, Missing::fail);

    return open (expectedRoot, expected, trust, Missing::fail);
}

juce::Result CheckedFolder::remove (const juce::String& name) const
{
    const auto nameCheck = checkName (name);

    if (nameCheck.failed())
        return nameCheck;

    if (const auto fault = ChangeProbe::announce (ChangeProbe::Change::remove, childFile (name)); fault.failed())
        return juce::Result::fail ("Cannot remove " + childFile (name).getFullPathName() + ": " + fault.getErrorMessage());

    return removeNative (name);
}

juce::Result CheckedFolder::removeTree (const juce::String& name) const
{
    const auto nameCheck = checkName (name);

    if (nameCheck.failed())
        return nameCheck;

    // Only a folder is emptied first. A link or a file is removed as the entry itself, and is
    // never entered.
    if (getEntryType (name) == EntryType::folder)
    {
        const auto contents = removeContents (name);

        if (contents.failed())
            return contents;
    }

    return remove (name);
}

void CheckedFolder::removeEmptyFolders (const juce::StringArray& path) const
{
    if (path.isEmpty())
        return;

    // Depth first: the deepest folder is tried before its parents. A removal that fails is
    // ignored, so the walk goes on.
    if (path.size() > 1)
    {
        const auto first = open (path[0], Trust::checked, Missing::fail);

        if (first.isOpen())
            first.removeEmptyFolders (juce::StringArray (path.begin() + 1, path.size() - 1));
    }

    // Every level tries to remove its first name, even when the deeper open failed.
    remove (path[0]);
}

juce::Result CheckedFolder::removeContents (const juce::String& name) const
{
    // Opened without following a link: if a link took the folder's place since it was looked at, the
    // open fails and nothing behind the link is touched. Nothing is checked, as all of it goes.
    auto result = juce::Result::ok();
    bool missing = false;
    const auto opened = openChildNative (name, false, result, missing);
    const auto folder = opened != nullptr ? CheckedFolder (opened) : CheckedFolder (result);
    juce::StringArray names;

    if (folder.isOpen())
        result = folder.list (names);

    // Stops at the first entry that cannot be removed, leaving the rest. A folder that failed to
    // open or list returns that failure.
    for (int i = 0; i < names.size() && result.wasOk(); ++i)
        result = folder.removeTree (names[i]);

    return result;
}

juce::Result CheckedFolder::list (juce::StringArray& names) const
{
    // Cleared first, so a failure leaves no names from an earlier call.
    names.clear();

    if (handle == nullptr)
        return status;

    return listNative (names);
}

CheckedFolder::EntryType CheckedFolder::getEntryType (const juce::String& name) const
{
    if (checkName (name).failed())
        return EntryType::other;

    return getEntryTypeNative (name);
}

juce::Result CheckedFolder::flush() const
{
    if (handle == nullptr)
        return status;

    ChangeProbe::announce (ChangeProbe::Change::flushFolder, getFile());
    return flushNative();
}

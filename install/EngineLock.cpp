#include "install/EngineLock.h"

#include "fs/ClaimedFile.h"
#include "fs/ReplacementFile.h"

EngineLock::EngineLock (std::unique_ptr<ClaimedFile> heldFile) : file (std::move (heldFile))
{
}

EngineLock::~EngineLock() = default;

std::unique_ptr<EngineLock> EngineLock::take (const juce::File& stateFolder, Outcome& outcome, juce::Result& result)
{
    outcome = Outcome::failed;
    const auto folder = CheckedFolder::open (stateFolder.getParentDirectory(), stateFolder, CheckedFolder::Trust::state,
                                             CheckedFolder::Missing::create);
    result = folder.getStatus();

    if (result.wasOk() && folder.getEntryType (fileName) == CheckedFolder::EntryType::missing)
        result = createFile (folder);

    if (result.failed())
        return {};

    bool inUse = false;
    auto claimed = folder.claimFile (fileName, result, inUse);

    if (inUse)
        outcome = Outcome::busy;

    if (claimed == nullptr)
        return {};

    result = claimed->checkOwner();

    if (result.failed())
        return {};

    // A start that is making the lock file holds its temporary: one that nobody holds is what a start
    // left that was killed while it made the lock file.
    ReplacementFile::removeAbandoned (folder, temporaryPrefix);
    outcome = Outcome::taken;
    return std::unique_ptr<EngineLock> (new EngineLock (std::move (claimed)));
}

/** Makes the lock file under a temporary name, then gives it the lock's name unless another start
    already did: the lock file is always whole, never one that a process opened half-made.
*/
juce::Result EngineLock::createFile (const CheckedFolder& folder)
{
    auto result = juce::Result::ok();

    if (const auto made = ReplacementFile::create (folder, fileName, temporaryPrefix, result))
        result = made->putInPlace (CheckedFolder::Replace::no);

    // Another start may have made it first.
    return folder.getEntryType (fileName) == CheckedFolder::EntryType::file ? juce::Result::ok() : result;
}

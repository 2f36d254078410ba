// The per-user single-instance lock: a second copy of the same user's is kept out, while nothing another
// local user makes or holds in the shared temporary folder stops the program.

#include "tests/support/ChildProcesses.h"

#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace TestSupport;

namespace
{
// The tests expect the lock file to be named "<lockName>-<uid>.lock", for example
// "Installer-0.lock" for root.
constexpr auto lockName = "Installer";

/** A folder like /tmp: everyone may add to it, and only an item's owner may rename or remove it. */
struct SharedTemporaryFolder
{
    SharedTemporaryFolder()
    {
        folder.createDirectory();
        // Mode 01777 lets every user add items to the folder. The sticky bit (01000) allows only
        // an item's owner to rename or remove it.
        chmod (folder.getFullPathName().toRawUTF8(), 01777);
    }

    ~SharedTemporaryFolder()    { folder.deleteRecursively(); }

    juce::File lockFileOf (uid_t user) const
    {
        return folder.getChildFile (juce::String (lockName) + "-" + juce::String (user) + ".lock");
    }

    // Each instance gets a fresh folder name, so no case starts with another case's files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("single-instance-test", {}, false);
};
} // namespace

TEST (SingleInstanceLock, SecondCopyOfTheSameUserIsKeptOutUntilTheFirstEnds)
{
    SharedTemporaryFolder shared;

    {
        std::unique_ptr<SingleInstanceLock> firstCopy;
        // The first copy takes the lock in a child process running as the same effective user. The
        // test continues only if that child reports that the lock is held.
        ChildProcess running (geteuid(), [&]
        {
            firstCopy = std::make_unique<SingleInstanceLock> (lockName, shared.folder);
            return firstCopy->isHeld();
        });
        ASSERT_TRUE (running.ready);

        // The second copy, made in this process, sees the lock as taken by another copy and does
        // not hold it.
        const SingleInstanceLock second (lockName, shared.folder);
        EXPECT_TRUE (second.isHeldByAnotherCopy());
        EXPECT_FALSE (second.isHeld());
    }

    // Once the inner block ends and running is gone, a new copy gets the lock.
    const SingleInstanceLock afterTheFirstEnded (lockName, shared.folder);
    EXPECT_TRUE (afterTheFirstEnded.isHeld());
    EXPECT_FALSE (afterTheFirstEnded.isHeldByAnotherCopy());

    const auto lockFile = shared.lockFileOf (geteuid()).getFullPathName();
    struct stat info {};
    ASSERT_EQ (stat (lockFile.toRawUTF8(), &info), 0);
    // Only the owner may read or write the lock file (0600).
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (SingleInstanceLock, NothingAnotherUserDoesStopsTheProgram)
{
    // Only root can start a child process that runs as another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a second user";

    struct Case
    {
        const char* description;
        bool oursIsHeld;    // false: the program runs without a lock
        std::function<bool (const SharedTemporaryFolder&, std::unique_ptr<SingleInstanceLock>&)> setUp;
    };

    // Each case has another user set something up in the shared folder before the program starts.
    // Because the test runs as root, uid 0's lock file is "ours".
    const Case cases[] = {
        { "the other user runs the program too", true,
          [] (const SharedTemporaryFolder& shared, std::unique_ptr<SingleInstanceLock>& theirs)
          {
              theirs = std::make_unique<SingleInstanceLock> (lockName, shared.folder);
              return theirs->isHeld();
          } },
        { "the other user made our lock file first and holds a lock on it", false,
          [] (const SharedTemporaryFolder& shared, std::unique_ptr<SingleInstanceLock>&)
          {
              // The other user creates the file under our name first and holds a shared flock on
              // it. fchmod is needed because the umask can narrow the 0666 given to open.
              const auto fd = open (shared.lockFileOf (0).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0666);
              return fd >= 0 && fchmod (fd, 0666) == 0 && flock (fd, LOCK_SH) == 0;
          } },
        { "the other user put a link where our lock file goes", false,
          [] (const SharedTemporaryFolder& shared, std::unique_ptr<SingleInstanceLock>&)
          {
              const auto theirs = shared.folder.getChildFile ("theirs");
              // A symlink named like our lock file points at a file the other user owns.
              return theirs.replaceWithText ("their file")
                  && symlink (theirs.getFullPathName().toRawUTF8(), shared.lockFileOf (0).getFullPathName().toRawUTF8()) == 0;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        SharedTemporaryFolder shared;
        std::unique_ptr<SingleInstanceLock> theirs;
        // setUp runs in a child process as unprivilegedId, and ours is created only after it
        // reports success.
        ChildProcess otherUser (unprivilegedId, [&] { return c.setUp (shared, theirs); });
        ASSERT_TRUE (otherUser.ready);

        const SingleInstanceLock ours (lockName, shared.folder);

        // In no case does something another user did count as a second copy of ours. In the last
        // two cases the program runs without a lock.
        EXPECT_FALSE (ours.isHeldByAnotherCopy());
        EXPECT_EQ (ours.isHeld(), c.oursIsHeld);

        const auto theirFile = shared.folder.getChildFile ("theirs");
        // The other user's file, if it exists, must still read "their file": taking our lock must
        // not write through the link.
        EXPECT_TRUE (! theirFile.exists() || theirFile.loadFileAsString() == "their file");
    }
}

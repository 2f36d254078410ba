// The link-safe file layer: links planted at every level of a chain are refused and named, links swapped
// in after the check are not followed by any operation, and what the layer makes is changeable only by
// its owner (or, for private folders, reachable only by it).

#include "tests/support/ChildProcesses.h"
#include "tests/support/FileModes.h"
#include "tests/support/ScratchFolders.h"
#include "tests/support/Snapshots.h"

#include "fs/CheckedFile.h"
#include "fs/CheckedFolder.h"
#include "fs/SecureRandom.h"

#include <gtest/gtest.h>

#include <set>

#include <fcntl.h>
#include <sys/stat.h>

using namespace TestSupport;

namespace
{
using Missing = CheckedFolder::Missing;
using Trust = CheckedFolder::Trust;
using Replace = CheckedFolder::Replace;

/** A root to install below, and a decoy folder that links point at, which must never change. */
struct LinkSandbox
{
    // Creates the root but fills only the decoy, using the same names that makeRealTree gives
    // Beta, so anything that follows a link into the decoy finds files it could act on; the
    // snapshot is taken last and is what decoyUnchanged compares against.
    LinkSandbox()
    {
        root.createDirectory();
        write (decoy.getChildFile ("Beta/old.txt"), "decoy");
        write (decoy.getChildFile ("Beta/target.txt"), "decoy");
        write (decoy.getChildFile ("Beta/bundle/inner.txt"), "decoy");
        decoyBefore = snapshotOf (decoy);
    }

    // Removes the whole scratch folder, root and decoy together, so each loop iteration that
    // builds a new LinkSandbox starts from nothing the previous case left.
    ~LinkSandbox()
    {
        folder.deleteRecursively();
    }

    // Makes the parent folders first and ignores both results, so a failure here shows up only in
    // a later assertion about content or snapshots.
    static void write (const juce::File& file, const juce::String& content)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
    }

    /** The real folders root/Alpha/Beta with a few items in Beta. */
    void makeRealTree() const
    {
        // The real files hold "old", "target" and "inner", while the decoy's same-named files hold
        // "decoy", so the done checks can tell which side an operation touched.
        write (beta().getChildFile ("old.txt"), "old");
        write (beta().getChildFile ("target.txt"), "target");
        write (beta().getChildFile ("bundle/inner.txt"), "inner");
    }

    // Only builds the path root/Alpha/Beta; nothing is created here.
    juce::File beta() const     { return root.getChildFile ("Alpha/Beta"); }
    // Any file added, removed or rewritten anywhere under the decoy makes this false.
    bool decoyUnchanged() const { return snapshotOf (decoy) == decoyBefore; }

    // Declared before root and decoy, so it is initialised first and their paths can be built from
    // it; decoyBefore is filled in the constructor body, after all three exist.
    juce::File folder = makeScratchFolder ("checked-folder-test");
    juce::File root = folder.getChildFile ("root"), decoy = folder.getChildFile ("decoy");
    ZipContent decoyBefore;
};

// A failed createFile returns its reason as is; otherwise the result comes from close, since the
// results of writeText and flush are dropped, and the generated name goes to `name` when one is
// given.
juce::Result writeNewFile (const CheckedFolder& folder, const juce::String& prefix, const juce::String& content,
                           juce::String* name = nullptr)
{
    juce::Result result = juce::Result::ok();
    auto file = folder.createFile (prefix, result);

    // A null file means createFile failed and left the reason in `result`.
    if (file == nullptr)
        return result;

    if (name != nullptr)
        *name = file->getName();

    file->writeText (content, false, false, nullptr);
    file->flush();
    return file->close();
}

/** The one child of `folder` whose name starts with `prefix`, or an empty file. */
juce::File childStartingWith (const juce::File& folder, const juce::String& prefix)
{
    // FollowSymlinks::no keeps the search from walking into a link planted in the folder.
    const auto found = folder.findChildFiles (juce::File::findFilesAndDirectories, false, prefix + "*",
                                              juce::File::FollowSymlinks::no);
    // No match, or more than one, gives an empty File: it is not a folder and loads as empty text,
    // so a done check fails instead of picking one match arbitrarily.
    return found.size() == 1 ? found.getFirst() : juce::File();
}
} // namespace

TEST (CheckedFolder, MissingFoldersAreMadeThatOnlyTheirOwnerCanChange)
{
    LinkSandbox box;

    // Even a process that lets everyone write what it creates makes 0755 folders.
    const auto previousMask = umask (0);
    const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::create);
    const auto newRoot = CheckedFolder::openRoot (box.folder.getChildFile ("new/root"));
    umask (previousMask);

    ASSERT_TRUE (beta.isOpen()) << beta.getStatus().getErrorMessage();
    EXPECT_EQ (beta.getFile(), box.beta());
    EXPECT_TRUE (beta.wasCreated());
    // root already existed, so only Alpha and Beta count as created, and the chain of parents ends
    // at the root: the root's own parent is not open.
    EXPECT_TRUE (beta.getParent().wasCreated());
    EXPECT_FALSE (beta.getParent().getParent().wasCreated());
    EXPECT_FALSE (beta.getParent().getParent().getParent().isOpen());
    EXPECT_EQ (modeOf (box.root.getChildFile ("Alpha")), 0755u);
    EXPECT_EQ (modeOf (box.beta()), 0755u);

    ASSERT_TRUE (newRoot.isOpen()) << newRoot.getStatus().getErrorMessage();
    EXPECT_TRUE (newRoot.wasCreated());
    EXPECT_EQ (modeOf (box.folder.getChildFile ("new")), 0755u);
    EXPECT_EQ (modeOf (box.folder.getChildFile ("new/root")), 0755u);

    // Reopening with Missing::fail takes the existing folder without making it or changing its
    // mode, which is already 0755.
    const auto again = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::fail);
    ASSERT_TRUE (again.isOpen());
    EXPECT_FALSE (again.wasCreated());
    EXPECT_FALSE (again.wasRestricted());

    // The "./" in the check keeps juce::File from reading the leading "~" as a home folder, and
    // the expected path is built by concatenation for the same reason.
    const auto tilde = again.open ("~Gamma", Trust::checked, Missing::create);
    EXPECT_EQ (tilde.getFile().getFullPathName(), box.beta().getFullPathName() + "/~Gamma");
    EXPECT_TRUE (box.beta().getChildFile ("./~Gamma").isDirectory());

    // Missing::fail on an absent folder: it fails, names the full path it wanted, and makes
    // nothing.
    const auto missing = CheckedFolder::open (box.root, box.beta().getChildFile ("Gamma"), Trust::checked, Missing::fail);
    EXPECT_FALSE (missing.isOpen());
    EXPECT_TRUE (missing.getStatus().getErrorMessage().contains (box.beta().getChildFile ("Gamma").getFullPathName()));
    EXPECT_FALSE (box.beta().getChildFile ("Gamma").exists());

    // A target outside the root is refused even with Missing::create, and nothing under the decoy
    // changes.
    const auto outside = CheckedFolder::open (box.root, box.decoy, Trust::checked, Missing::create);
    EXPECT_FALSE (outside.isOpen());
    EXPECT_TRUE (box.decoyUnchanged());
}

TEST (CheckedFolder, EachTrustMakesAFolderItAcceptsAndTakesAnExistingOneOnlyOnItsTerms)
{
    struct Case
    {
        Trust trust;
        mode_t made;                // the mode of a folder it makes
        bool takesShared;           // a folder of ours that the group can change (0775)...
        mode_t sharedAfter;         // ...left with this mode
        bool takesReadable;         // a folder of ours that others can read (0755)
        const char* refusal;        // what refusing the shared folder says
    };

    // Row by row, for example Trust::checked makes 0755, takes a group-writable 0775 folder by
    // lowering it to 0755, and expects an empty refusal to match the empty message of a successful
    // open; the other trusts refuse that folder and leave it 0775, and personal also refuses a
    // 0755 folder.
    const Case cases[] = {
        { Trust::checked,  0755, true,  0755, true,  "" },
        { Trust::trusted,  0755, false, 0775, true,  "is a folder that another user made or can change" },
        { Trust::personal, 0700, false, 0775, false, "is not a private folder of this user" },
        { Trust::state,    0700, false, 0775, true,  " and can be changed by other users: it is left as it is" },
    };

    for (const auto& c : cases)
    {
        // The trust is traced as its integer value.
        SCOPED_TRACE ((int) c.trust);
        LinkSandbox box;
        const auto root = CheckedFolder::openRoot (box.root);
        // The mask is cleared so the expected mode comes from the trust's own choice and not from
        // the process mask.
        const auto previousMask = umask (0);
        const auto made = root.open ("made", c.trust, Missing::create);
        umask (previousMask);
        ASSERT_TRUE (made.isOpen()) << made.getStatus().getErrorMessage();
        EXPECT_TRUE (made.wasCreated());
        EXPECT_EQ (modeOf (made.getFile()), c.made);
        // Every trust must accept the folder it has just made.
        EXPECT_TRUE (root.open ("made", c.trust, Missing::fail).isOpen());

        const auto shared = box.root.getChildFile ("shared"), readable = box.root.getChildFile ("readable");
        ASSERT_TRUE (shared.createDirectory() && readable.createDirectory());
        // chmod sets the exact modes whatever the mask; its results are not checked.
        chmod (shared.getFullPathName().toRawUTF8(), 0775);
        chmod (readable.getFullPathName().toRawUTF8(), 0755);

        const auto openedShared = root.open ("shared", c.trust, Missing::fail);
        EXPECT_EQ (openedShared.isOpen(), c.takesShared);
        // For the trusts that refuse, 0775 afterwards shows that a refused folder is not
        // restricted either.
        EXPECT_EQ (modeOf (shared), c.sharedAfter);
        EXPECT_TRUE (openedShared.getStatus().getErrorMessage().contains (c.refusal)) << openedShared.getStatus().getErrorMessage();
        EXPECT_EQ (root.open ("readable", c.trust, Missing::fail).isOpen(), c.takesReadable);
        // Under every trust an absent folder with Missing::fail fails, and the next line checks
        // that nothing was made.
        EXPECT_FALSE (root.open ("missing", c.trust, Missing::fail).isOpen());
        EXPECT_FALSE (box.root.getChildFile ("missing").exists());
    }
}

TEST (CheckedFolder, LinkAtAnyLevelBelowTheRootIsRefusedAndNamed)
{
    struct Link
    {
        const char* description;
        juce::String target;    // relative to the sandbox folder, or a relative link's own text
        bool relative;
    };

    const Link links[] = {
        { "link to a folder", "decoy", false },
        { "link to a folder inside the decoy", "decoy/Beta", false },
        { "link to a file", "decoy/Beta/old.txt", false },
        { "dangling link", "nowhere", false },
        { "relative link", "../decoy", true },
    };

    // Five links at three levels give fifteen cases, each opening the four-deep path
    // Alpha/Beta/Gamma/Delta with Missing::create, so the link sits at the first, second or third
    // step of the chain.
    for (const auto* level : { "Alpha", "Alpha/Beta", "Alpha/Beta/Gamma" })
    {
        for (const auto& link : links)
        {
            SCOPED_TRACE (juce::String (level) + ", " + link.description);
            LinkSandbox box;
            const auto linkFile = box.root.getChildFile (level);
            // For "Alpha" this parent is the root itself; deeper levels need their real folders so
            // that only the last step is a link.
            ASSERT_TRUE (linkFile.getParentDirectory().createDirectory());
            // A relative target is kept as text, so it resolves from the link's own folder: at
            // "Alpha" the text "../decoy" reaches the decoy, while at "Alpha/Beta" it resolves to
            // root/decoy, which does not exist.
            const auto target = link.relative ? link.target : box.folder.getChildFile (link.target).getFullPathName();
            ASSERT_TRUE (makeLink (linkFile, target));

            const auto folder = CheckedFolder::open (box.root, box.root.getChildFile ("Alpha/Beta/Gamma/Delta"), Trust::checked,
                                                     Missing::create);

            // The open fails, names the link's full path, ends with the shared advice text, and
            // leaves both the decoy and the link itself as they were.
            EXPECT_FALSE (folder.isOpen());
            const auto message = folder.getStatus().getErrorMessage();
            EXPECT_TRUE (message.contains (linkFile.getFullPathName())) << message;
            EXPECT_TRUE (message.endsWith (CheckedFolder::linkAdvice)) << message;
            EXPECT_TRUE (box.decoyUnchanged());
            EXPECT_TRUE (isLink (linkFile));
        }
    }
}

// Unlike links below it, a link given as the root is followed: Alpha is made inside the real root.
TEST (CheckedFolder, LinksInTheRootsOwnPathAreTheSystemsAndFollowed)
{
    LinkSandbox box;
    const auto rootLink = box.folder.getChildFile ("root-link");
    ASSERT_TRUE (makeLink (rootLink, box.root.getFullPathName()));

    const auto alpha = CheckedFolder::open (rootLink, rootLink.getChildFile ("Alpha"), Trust::checked, Missing::create);

    ASSERT_TRUE (alpha.isOpen()) << alpha.getStatus().getErrorMessage();
    EXPECT_TRUE (box.root.getChildFile ("Alpha").isDirectory());
}

TEST (CheckedFolder, FolderThatOthersCanChangeIsRestrictedBeforeUse)
{
    // Group and other write bits are cleared, the sticky bit stays (01777 becomes 01755), and
    // modes without those bits are left alone; wasRestricted must be true exactly when the mode
    // changed.
    const std::pair<mode_t, mode_t> modes[] = {
        { 0777, 0755 }, { 0775, 0755 }, { 0757, 0755 }, { 01777, 01755 }, { 0755, 0755 }, { 0700, 0700 },
    };

    for (const auto& [before, after] : modes)
    {
        // The mode is traced in hexadecimal, so 0777 shows as "1ff".
        SCOPED_TRACE (juce::String::toHexString ((int) before));
        LinkSandbox box;
        ASSERT_TRUE (box.beta().createDirectory());
        ASSERT_EQ (chmod (box.beta().getFullPathName().toRawUTF8(), before), 0);

        const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::fail);

        ASSERT_TRUE (beta.isOpen()) << beta.getStatus().getErrorMessage();
        EXPECT_EQ (modeOf (box.beta()), after);
        EXPECT_EQ (beta.wasRestricted(), before != after);
    }
}

TEST (CheckedFolder, FolderOfAnotherUserIsRefused)
{
    // chown to another user needs privilege, so the test is skipped unless the effective user is
    // root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a folder to another user";

    LinkSandbox box;
    ASSERT_TRUE (box.beta().createDirectory());
    ASSERT_EQ (chmod (box.beta().getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (chown (box.beta().getFullPathName().toRawUTF8(), unprivilegedId, unprivilegedId), 0);

    const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::create);

    EXPECT_FALSE (beta.isOpen());
    EXPECT_TRUE (beta.getStatus().getErrorMessage().startsWith (box.beta().getFullPathName() + " belongs to another user"))
        << beta.getStatus().getErrorMessage();
    // The unchanged 0777 mode shows that a folder of another user is refused without first being
    // restricted.
    EXPECT_EQ (modeOf (box.beta()), 0777u);
}

TEST (CheckedFolder, LinkSwappedInAfterTheCheckIsNotFollowedByAnyStep)
{
    // Captured by reference so the list step's run and done lambdas see the same names.
    juce::StringArray listed;

    struct Step
    {
        const char* description;
        std::function<juce::Result (const CheckedFolder& beta)> run;
        std::function<bool (const juce::File& realBeta)> done;
    };

    const Step steps[] = {
        { "create and write a file",
          [] (const CheckedFolder& beta) { return writeNewFile (beta, ".new-", "new"); },
          [] (const juce::File& real) { return childStartingWith (real, ".new-").loadFileAsString() == "new"; } },
        { "make a folder",
          [] (const CheckedFolder& beta) { return beta.open ("Gamma", Trust::checked, Missing::create).getStatus(); },
          [] (const juce::File& real) { return real.getChildFile ("Gamma").isDirectory(); } },
        { "make a staging folder",
          [] (const CheckedFolder& beta) { return beta.createFolder (".staging-", Trust::checked).getStatus(); },
          [] (const juce::File& real) { return childStartingWith (real, ".staging-").isDirectory(); } },
        { "make a private folder",
          [] (const CheckedFolder& beta) { return beta.createFolder (".private-", Trust::personal).getStatus(); },
          [] (const juce::File& real) { return childStartingWith (real, ".private-").isDirectory(); } },
        { "rename inside the folder",
          [] (const CheckedFolder& beta) { return beta.move ("old.txt", beta, "renamed.txt", Replace::no); },
          [] (const juce::File& real) { return real.getChildFile ("renamed.txt").loadFileAsString() == "old"; } },
        { "move to the parent folder",
          [] (const CheckedFolder& beta) { return beta.move ("old.txt", beta.getParent(), "moved.txt", Replace::no); },
          [] (const juce::File& real) { return real.getSiblingFile ("moved.txt").loadFileAsString() == "old"; } },
        { "replace a file",
          [] (const CheckedFolder& beta) { return beta.move ("old.txt", beta, "target.txt", Replace::yes); },
          [] (const juce::File& real) { return real.getChildFile ("target.txt").loadFileAsString() == "old"; } },
        { "remove a file",
          [] (const CheckedFolder& beta) { return beta.remove ("old.txt"); },
          [] (const juce::File& real) { return ! real.getChildFile ("old.txt").exists(); } },
        { "remove a tree",
          [] (const CheckedFolder& beta) { return beta.removeTree ("bundle"); },
          [] (const juce::File& real) { return ! real.getChildFile ("bundle").exists(); } },
        { "list",
          [&listed] (const CheckedFolder& beta) { return beta.list (listed); },
          [&listed] (const juce::File&)
          {
              // Sorting makes the comparison independent of the order in which list returns names.
              listed.sort (false);
              return listed == juce::StringArray { "bundle", "old.txt", "target.txt" };
          } },
        { "flush",
          [] (const CheckedFolder& beta) { return beta.flush(); },
          [] (const juce::File&) { return true; } },
    };

    // The folder that is swapped, the link that takes its place, and where the real one went.
    struct Swap
    {
        const char* level;
        const char* decoyTarget;
    };

    // Swapping "Alpha" puts a link to the decoy itself there, so root/Alpha/Beta would resolve to
    // decoy/Beta; swapping "Alpha/Beta" links straight to decoy/Beta; either way, following the
    // path lands on the decoy's files.
    for (const auto& swap : { Swap { "Alpha", "" }, Swap { "Alpha/Beta", "Beta" } })
    {
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (swap.level) + " swapped, then: " + step.description);
            LinkSandbox box;
            box.makeRealTree();
            // beta is opened before the swap, so every step below runs on a folder that has
            // already been checked.
            const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::fail);
            ASSERT_TRUE (beta.isOpen()) << beta.getStatus().getErrorMessage();

            const auto swapped = box.root.getChildFile (swap.level);
            // For example root/Alpha-moved, or root/Alpha/Beta-moved for the deeper swap.
            const auto movedAway = swapped.getSiblingFile (swapped.getFileName() + "-moved");
            ASSERT_EQ (rename (swapped.getFullPathName().toRawUTF8(), movedAway.getFullPathName().toRawUTF8()), 0);
            ASSERT_TRUE (makeLink (swapped, box.decoy.getChildFile (swap.decoyTarget).getFullPathName()));
            // Where Beta really is now: Beta's path relative to the swapped folder is "Beta" for
            // the "Alpha" swap, giving root/Alpha-moved/Beta; for the "Alpha/Beta" swap it is
            // Beta-moved itself.
            const auto realBeta = movedAway.getChildFile (box.beta().getRelativePathFrom (swapped));

            const auto result = step.run (beta);

            // Each step must succeed, act on the moved real folder, leave the decoy unchanged and
            // leave the planted link in place.
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_TRUE (step.done (realBeta));
            EXPECT_TRUE (box.decoyUnchanged());
            EXPECT_TRUE (isLink (swapped));
        }
    }
}

TEST (CheckedFolder, LinksInsideAreMovedAndRemovedThemselvesNeverFollowed)
{
    LinkSandbox box;
    box.makeRealTree();
    ASSERT_TRUE (makeLink (box.beta().getChildFile ("file-link"), box.decoy.getChildFile ("Beta/old.txt").getFullPathName()));
    ASSERT_TRUE (makeLink (box.beta().getChildFile ("other-file-link"), box.decoy.getChildFile ("Beta/target.txt").getFullPathName()));
    ASSERT_TRUE (makeLink (box.beta().getChildFile ("folder-link"), box.decoy.getChildFile ("Beta").getFullPathName()));
    ASSERT_TRUE (makeLink (box.beta().getChildFile ("bundle/inner-link"), box.decoy.getChildFile ("Beta").getFullPathName()));
    const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::fail);
    ASSERT_TRUE (beta.isOpen()) << beta.getStatus().getErrorMessage();

    // Links report as links whatever they point to, and a name that is absent reports as missing.
    EXPECT_EQ (beta.getEntryType ("file-link"), CheckedFolder::EntryType::link);
    EXPECT_EQ (beta.getEntryType ("folder-link"), CheckedFolder::EntryType::link);
    EXPECT_EQ (beta.getEntryType ("bundle"), CheckedFolder::EntryType::folder);
    EXPECT_EQ (beta.getEntryType ("old.txt"), CheckedFolder::EntryType::file);
    EXPECT_EQ (beta.getEntryType ("nothing"), CheckedFolder::EntryType::missing);

    // Opening through a link inside the folder is refused with the link's path, even with
    // Missing::create.
    const auto throughLink = beta.open ("folder-link", Trust::checked, Missing::create);
    EXPECT_FALSE (throughLink.isOpen());
    EXPECT_TRUE (throughLink.getStatus().getErrorMessage().contains (box.beta().getChildFile ("folder-link").getFullPathName()));

    const auto notAFolder = beta.open ("old.txt", Trust::checked, Missing::create);
    EXPECT_EQ (notAFolder.getStatus().getErrorMessage(), box.beta().getChildFile ("old.txt").getFullPathName() + " is not a folder");

    EXPECT_TRUE (beta.remove ("file-link").wasOk());
    // removeTree on a folder link removes the link itself, and removing bundle also removes the
    // inner link without reaching the decoy's Beta.
    EXPECT_TRUE (beta.removeTree ("folder-link").wasOk());
    EXPECT_TRUE (beta.removeTree ("bundle").wasOk());
    // The move replaces the link named other-file-link with old.txt, so the decoy's target.txt
    // keeps "decoy" and the name becomes a plain file holding "old".
    EXPECT_TRUE (beta.move ("old.txt", beta, "other-file-link", Replace::yes).wasOk());

    EXPECT_TRUE (box.decoyUnchanged());
    EXPECT_EQ (snapshotOf (box.beta()), (ZipContent { { "other-file-link", "old" }, { "target.txt", "target" } }));
    EXPECT_FALSE (isLink (box.beta().getChildFile ("other-file-link")));
}

TEST (CheckedFolder, MoveReplacesOnlyWhenAsked)
{
    LinkSandbox box;
    box.makeRealTree();
    const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::fail);
    ASSERT_TRUE (beta.isOpen());

    // Replace::no refuses a destination that exists, names both paths, and leaves both files
    // untouched; Replace::yes then overwrites it.
    const auto refused = beta.move ("old.txt", beta, "target.txt", Replace::no);

    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().startsWith ("Cannot move " + box.beta().getChildFile ("old.txt").getFullPathName()
                                                       + " to " + box.beta().getChildFile ("target.txt").getFullPathName()))
        << refused.getErrorMessage();
    EXPECT_EQ (box.beta().getChildFile ("old.txt").loadFileAsString(), "old");
    EXPECT_EQ (box.beta().getChildFile ("target.txt").loadFileAsString(), "target");

    EXPECT_TRUE (beta.move ("old.txt", beta, "target.txt", Replace::yes).wasOk());
    EXPECT_FALSE (box.beta().getChildFile ("old.txt").exists());
    EXPECT_EQ (box.beta().getChildFile ("target.txt").loadFileAsString(), "old");
}

TEST (CheckedFolder, NamesThatAreNotOnePlainNameAreRefused)
{
    LinkSandbox box;
    box.makeRealTree();
    const auto beta = CheckedFolder::open (box.root, box.beta(), Trust::checked, Missing::fail);
    ASSERT_TRUE (beta.isOpen());
    // The whole sandbox is snapshotted so any change by any refused call, even a partial one,
    // shows at the end.
    const auto before = snapshotOf (box.folder);

    for (const auto* name : { "", ".", "..", "../escape", "bundle/inner.txt", "/tmp" })
    {
        SCOPED_TRACE (name);
        juce::Result created = juce::Result::ok();
        // Every operation that takes a name must refuse with the same message prefix.
        const auto refused = [] (const juce::Result& r) { return r.getErrorMessage().startsWith ("Not a plain name"); };

        EXPECT_TRUE (refused (beta.open (name, Trust::checked, Missing::create).getStatus()));
        EXPECT_TRUE (refused (beta.remove (name)));
        EXPECT_TRUE (refused (beta.removeTree (name)));
        EXPECT_TRUE (refused (beta.move ("old.txt", beta, name, Replace::yes)));
        EXPECT_TRUE (refused (beta.move (name, beta, "moved", Replace::yes)));
        // The names are used as prefixes with "/" added, so even the empty name becomes "/", which
        // is not one plain name.
        EXPECT_EQ (beta.createFile (juce::String (name) + "/", created), nullptr);
        EXPECT_TRUE (refused (created));
        EXPECT_TRUE (refused (beta.createFolder (juce::String (name) + "/", Trust::checked).getStatus()));
        EXPECT_TRUE (refused (beta.createFolder (juce::String (name) + "/", Trust::personal).getStatus()));
    }

    EXPECT_EQ (snapshotOf (box.folder), before);
}

TEST (CheckedFolder, NewItemsHaveUnpredictableNamesAndPrivateFoldersStayPrivate)
{
    LinkSandbox box;
    const auto root = CheckedFolder::openRoot (box.root);
    ASSERT_TRUE (root.isOpen());

    juce::String first, second;
    // Two files with the same prefix must get different names, each ending in 32 lowercase
    // hexadecimal characters.
    ASSERT_TRUE (writeNewFile (root, ".Beta.rom.partial-", "one", &first).wasOk());
    ASSERT_TRUE (writeNewFile (root, ".Beta.rom.partial-", "two", &second).wasOk());
    EXPECT_NE (first, second);

    for (const auto& name : { first, second })
    {
        const auto random = name.fromFirstOccurrenceOf ("partial-", false, false);
        EXPECT_EQ (random.length(), 32);
        EXPECT_TRUE (random.containsOnly ("0123456789abcdef")) << random;
        // The 022 mask covers only the group and other write bits.
        EXPECT_EQ (modeOf (box.root.getChildFile (name)) & 022u, 0u);
    }

    EXPECT_EQ (box.root.getChildFile (first).loadFileAsString(), "one");
    EXPECT_EQ (box.root.getChildFile (second).loadFileAsString(), "two");

    const auto previousMask = umask (0);
    const auto staging = root.createFolder (".installing-", Trust::checked);
    umask (previousMask);
    ASSERT_TRUE (staging.isOpen()) << staging.getStatus().getErrorMessage();
    EXPECT_TRUE (staging.wasCreated());
    EXPECT_EQ (modeOf (staging.getFile()), 0755u);
    // The staging folder's name is the prefix plus 32 characters, and a second call with the same
    // prefix makes a different folder.
    EXPECT_EQ (staging.getFile().getFileName().length(), juce::String (".installing-").length() + 32);
    EXPECT_NE (staging.getFile(), root.createFolder (".installing-", Trust::checked).getFile());

    const auto privateFolder = root.createFolder (".installer-", Trust::personal);
    ASSERT_TRUE (privateFolder.isOpen()) << privateFolder.getStatus().getErrorMessage();
    EXPECT_TRUE (privateFolder.wasCreated());
    // A personal folder is made 0700 even without the mask cleared.
    EXPECT_EQ (modeOf (privateFolder.getFile()), 0700u);
    EXPECT_NE (privateFolder.getFile(), root.createFolder (".installer-", Trust::personal).getFile());

    // Switching to another user needs root; otherwise the test ends here and still passes.
    if (geteuid() != 0)
        return;

    // Another user can neither add to the private folder nor see into it.
    const auto inside = privateFolder.getFile().getChildFile ("planted");
    // In the child, the group is set before the user because a process that has dropped root can
    // no longer change its group; exit code 100 marks a failed drop, and the text collects only
    // what the child managed to do.
    const auto report = runInChild ([&] (juce::String& text)
    {
        if (setgid (unprivilegedId) != 0 || setuid (unprivilegedId) != 0)
            return 100;

        // O_EXCL makes the attempt create a new file, so success means another user could add to
        // the private folder.
        const auto fd = open (inside.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // An empty listing is what a folder the child cannot read gives, since the parent has
        // nothing in it either.
        text << (fd >= 0 ? "created a file; " : "")
             << (privateFolder.getFile().findChildFiles (juce::File::findFiles, false).isEmpty() ? "" : "listed it");
        return 0;
    });

    EXPECT_EQ (report.exitCode, 0);
    EXPECT_EQ (report.text, "");
    EXPECT_FALSE (inside.exists());
}

TEST (SecureRandom, NamesDifferAndCoverEveryByte)
{
    // Sixteen bytes give 32 characters, two hexadecimal digits per byte.
    EXPECT_EQ (SecureRandom::hex (16).length(), 32);
    EXPECT_NE (SecureRandom::hex (16), SecureRandom::hex (16));

    // 64 KiB in one request: every byte value turns up.
    std::vector<juce::uint8> bytes (1 << 16);
    // With 65536 bytes, each of the 256 values is expected 256 times, so a uniform source misses a
    // given value with chance (255/256)^65536, about e^-256.
    ASSERT_TRUE (SecureRandom::fill (bytes.data(), bytes.size()));
    std::set<juce::uint8> values (bytes.begin(), bytes.end());
    EXPECT_EQ (values.size(), 256u);
}

// A replacement takes its target's place whole or not at all, and whatever becomes of it, its temporary
// never stays behind.

#include "tests/support/ScratchFolders.h"

#include "fs/ChangeProbe.h"
#include "fs/CheckedFile.h"
#include "fs/ReplacementFile.h"

#include <gtest/gtest.h>

using namespace TestSupport;

// Each case runs in its own scratch folder: the replacement gets "new" while the target holds
// "old" or is absent, then it is put in place or only released, and the target's text is compared
// afterwards.
TEST (ReplacementFile, TakesTheTargetsPlaceWholeOrLeavesItAndNoTemporary)
{
    using Replace = CheckedFolder::Replace;

    struct Case
    {
        const char* what;
        bool targetThere;
        Replace replace;
        // moveFails makes every move through the file layer fail; putInPlace false releases the
        // replacement without ever placing it.
        bool moveFails, putInPlace;
        const char* targetAfter;    // empty: missing
    };

    const Case cases[] = {
        { "a new file",                       false, Replace::no,  false, true,  "new" },
        { "over the old one",                 true,  Replace::yes, false, true,  "new" },
        { "not over the old one",             true,  Replace::no,  false, true,  "old" },
        { "a rename that fails",              true,  Replace::yes, true,  true,  "old" },
        { "let go before it was put in place", true,  Replace::yes, false, false, "old" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto scratch = makeScratchFolder ("replacement-file-test");
        const auto target = scratch.getChildFile ("target.txt");

        if (c.targetThere)
        {
            ASSERT_TRUE (target.replaceWithText ("old"));
        }

        const auto folder = CheckedFolder::openRoot (scratch);
        auto result = juce::Result::ok();
        auto replacement = ReplacementFile::create (folder, "target.txt", ".target.txt.new-", result);
        ASSERT_NE (replacement, nullptr) << result.getErrorMessage();
        ASSERT_TRUE (replacement->getFile().write ("new", 3));

        if (c.moveFails)
            ChangeProbe::setFault ([] (ChangeProbe::Change change, const juce::File&)
                                   { return change == ChangeProbe::Change::move ? juce::Result::fail ("disk busy") : juce::Result::ok(); });

        if (c.putInPlace)
        {
            // Placing succeeds exactly when the target ends up "new": with Replace::no over an
            // existing "old", it must fail and leave "old".
            EXPECT_EQ (replacement->putInPlace (c.replace).wasOk(), juce::String (c.targetAfter) == "new");
        }

        // The fault is cleared before release, so it covers only putInPlace and reaches no later
        // case.
        ChangeProbe::setFault ({});
        replacement.reset();

        EXPECT_EQ (target.loadFileAsString(), c.targetAfter);
        // Every case ends with a target file, so one entry means the temporary was removed whether
        // placing succeeded, failed or never ran.
        EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
        scratch.deleteRecursively();
    }
}

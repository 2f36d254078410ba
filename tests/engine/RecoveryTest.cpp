// A start finishes what an earlier version's removal, killed after its commit, left marked in the staging
// root: the folders it emptied go where nothing is left in them, then the mark; a mark cut short goes alone,
// and anything that is no mark of ours stays.

#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"

#include "install/transaction/InstallTransaction.h"

#include <gtest/gtest.h>

using namespace TestSupport;

TEST (Recovery, AnEarlierVersionsRemovalMarkIsFinishedOnceAndWhatIsNoMarkStays)
{
    const struct
    {
        const char* what;
        juce::String text;
        bool foldersGo, markGoes;
    } cases[] = {
        { "a whole mark", "Alpha\nBeta\n", true, true },
        { "a mark cut short", "Alpha\nBe", false, true },
        { "a mark naming a path", "..\nBeta\n", false, false },
        { "a mark of four lines", "Alpha\nBeta\n/x\n/y\n", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sandbox sandbox;
        const auto& f = sandbox.folders();
        const auto instrumentFolder = f.dataRoot.getChildFile ("Alpha/Beta"), pluginFolder = f.vst3Root.getChildFile ("Alpha");
        ASSERT_TRUE (instrumentFolder.createDirectory() && pluginFolder.createDirectory());
        const auto mark = InstallTransaction::Roots::of (f).staging.getChildFile (".removal-0123456789abcdef");
        ASSERT_TRUE (mark.replaceWithText (c.text, false, false, "\n"));

        InstallerLog log;
        sandbox.makeModel (log)->start (log);
        const auto messages = messagesOf (log);

        EXPECT_EQ (messages.contains ("Finishing the removal of Beta by Alpha that was interrupted"), c.foldersGo) << text (messages);
        EXPECT_NE (instrumentFolder.exists(), c.foldersGo);
        EXPECT_NE (pluginFolder.exists(), c.foldersGo);
        EXPECT_NE (mark.exists(), c.markGoes);
    }
}

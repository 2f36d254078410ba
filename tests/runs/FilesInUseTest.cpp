// Programs holding files an installation would replace: another process with a file of the installed
// plug-in open, or mapped, makes the installation end with filesInUse before its first change, naming the
// process; once it has ended, the installation goes. A held file that the installation does not replace
// stops nothing.

#include "tests/support/CheckedSandbox.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TestArchives.h"
#include "tests/support/TestMonoliths.h"

#include "fs/ChangeProbe.h"
#include "fs/FileHolders.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace
{
// One stored zip holding a single plug-in binary is enough for an installation that replaces files
// of the earlier version.
MonolithContent bundleContent()
{
    MonolithContent content;
    content.vst3 = makeStoredZip ({ { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "new plug-in code" } });
    return content;
}
} // namespace

TEST (FilesInUse, AHolderOfAReplacedFileIsNamedAndNothingChangesUntilItEnds)
{
    struct Case { const char* what; bool mapped; juce::String held; };
    // The open case holds a text file of the old bundle; the mapped case maps the plug-in binary
    // that the new version overwrites.
    const Case cases[] = {
        { "a file of the installed bundle, open", false, "Alpha/Beta.vst3/only-in-old-version.txt" },
        { "a file of the installed bundle, mapped", true, "Alpha/Beta.vst3/Contents/x86_64-win/Beta.vst3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CheckedSandbox run (bundleContent());
        ASSERT_EQ (run.check, InstallerEngine::noError);
        run.installEarlierVersion();
        // A snapshot of the targets before the attempt, used to prove the refused installation
        // left them untouched.
        const auto before = run.targets();

        FileHolder holder (run.sandbox.folders().vst3Root.getChildFile (c.held), c.mapped, "test-host");
        ASSERT_TRUE (holder.holds);
        // The holder is expected to be named by its process name and PID in exactly this form.
        const auto named = "test-host (PID " + juce::String (holder.pid) + ")";

        int changes = 0;
        // Every change the installation would make is counted, so refusing must happen before the
        // first one.
        ChangeProbe::setListener ([&] (ChangeProbe::Change, const juce::File&) { ++changes; });
        EXPECT_EQ (run.install(), InstallerEngine::filesInUse);
        ChangeProbe::setListener ({});
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (run.model->outcome.programsHoldingFiles, juce::StringArray (named));
        EXPECT_TRUE (run.installMessages().joinIntoString ("\n").contains (named)) << text (run.installMessages());
        EXPECT_EQ (run.targets(), before);

        // Once the holder's process has ended, the same installation proceeds and copies the whole
        // monolith.
        holder.end();
        EXPECT_EQ (run.install(), InstallerEngine::noError) << text (run.installMessages());
        EXPECT_TRUE (run.model->outcome.programsHoldingFiles.isEmpty());
        EXPECT_EQ (run.installedMonolith().getSize(), run.model->monolithFile.getSize());
    }
}

TEST (FilesInUse, AHeldFileThatTheInstallationLeavesStopsNothing)
{
    CheckedSandbox run (bundleContent());
    ASSERT_EQ (run.check, InstallerEngine::noError);
    run.installEarlierVersion();

    // Another plug-in's file held open and the source monolith mapped are both outside what the
    // installation replaces.
    FileHolder other (run.pluginFolder().getChildFile ("Gamma.vst3/Contents/x86_64-win/Gamma.vst3"), false, "other-host");
    FileHolder monolith (run.model->monolithFile, true, "reader");
    ASSERT_TRUE (other.holds && monolith.holds);

    EXPECT_EQ (run.install(), InstallerEngine::noError) << text (run.installMessages());
    EXPECT_TRUE (run.model->outcome.programsHoldingFiles.isEmpty());
}

TEST (FilesInUse, ThisProcessAndFilesThatAreNotThereAreNeverNamed)
{
    Sandbox sandbox;
    const auto file = sandbox.folder.getChildFile ("held");
    ASSERT_TRUE (file.replaceWithText ("x"));
    juce::FileInputStream ownOpen (file);
    ASSERT_TRUE (ownOpen.openedOk());

    // This process's own open file and a path that does not exist both yield an empty list of
    // holders.
    EXPECT_TRUE (FileHolders::find ({ file, sandbox.folder.getChildFile ("missing") }).isEmpty());
}

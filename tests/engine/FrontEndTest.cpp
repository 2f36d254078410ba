/*
 * A single end-to-end test of the engine's model in a sandbox. It writes a monolith carrying a
 * licence beside the installer, then lets the model find, check and install it. It compares the
 * check's progress milestones exactly and leaves install progress to installProgressProblems. It
 * also compares the log line by line and the files left behind: a byte-identical copy of the
 * monolith, the VST3 tree, and an empty temporary folder.
 */
#include "tests/support/CheckedSandbox.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TestMonoliths.h"

#include <gtest/gtest.h>

using namespace TestSupport;

// The engine alone, driven as a program without a window would drive it: discovery, the check and the
// installation on one thread, followed through one observer. This program links no GUI module.
TEST (FrontEnd, TheModelAloneFindsChecksAndInstalls)
{
    Sandbox sandbox;
    const auto& f = sandbox.folders();
    MonolithContent content;
    // The licence is stored base64-encoded under "eula". After the check, licence() gives back the
    // decoded text "Terms".
    content.state.setProperty ("eula", base64Of ("Terms"), nullptr);
    const auto rom = writeMonolith (f.installer.getSiblingFile ("Alpha.rom"), content);

    InstallerLog log;
    auto model = sandbox.makeModel (log);
    // The found file is stored in monolithFile before check(), which needs it.
    model->monolithFile = model->findMonolith();
    ASSERT_EQ (model->monolithFile, rom);

    RecordingObserver checking, installing;
    ASSERT_EQ (model->check (checking), InstallerEngine::noError);
    EXPECT_EQ (model->licence(), "Terms");
    ASSERT_EQ (model->install (installing), InstallerEngine::noError);

    EXPECT_EQ (checking.milestones, (std::vector<double> { 0.0, 0.2, 0.6, 0.8, 1.0 }));
    // installProgressProblems returns an empty string when the install milestones are acceptable.
    EXPECT_EQ (installProgressProblems (installing.milestones), "");

    const auto installed = f.dataRoot.getChildFile ("Alpha/Beta/Beta.rom");
    auto expectedLines = juce::StringArray { "Installer path: " + f.installer.getFullPathName(),
                                             "Processing monolith",
                                             "Monolith install path: " + installed.getFullPathName() };
    // The fourth line names a freshly made temporary file, so it is copied from the log. Its
    // prefix is checked separately below.
    expectedLines.add (messagesOf (log)[3]);    // the temporary file's fresh name
    expectedLines.addArray ({ "EULA is loaded from monolith", "Finished processing monolith", "Begin install job",
                              "Copy monolith", "Copy VST3", "Copy AU", "Install job finished" });
    EXPECT_EQ (text (messagesOf (log)), text (expectedLines));
    EXPECT_TRUE (expectedLines[3].startsWith ("VST3 temp file: " + f.temporary.getFullPathName()));

    juce::MemoryBlock source, copy;
    ASSERT_TRUE (rom.loadFileAsData (source));
    ASSERT_TRUE (installed.loadFileAsData (copy));
    EXPECT_EQ (copy, source);
    EXPECT_EQ (treeOf (f.vst3Root.getChildFile ("Alpha")), (ZipContent { { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "plug-in code" },
                                                                         { "Beta.vst3/desktop.ini", "icon" } }));
    // The temporary folder is empty once the install job has finished.
    EXPECT_TRUE (treeOf (f.temporary).empty());
}

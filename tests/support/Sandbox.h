#pragma once

#include "install/SystemFolders.h"
#include "tests/support/ScratchFolders.h"
#include "tests/support/TestFrontEnd.h"

#include <sys/stat.h>

namespace TestSupport
{
/** Every folder the engine touches, below one temporary folder that is removed at the end. */
struct TestFolders : public SystemFolders
{
    explicit TestFolders (const juce::File& rootFolder)
        : root (rootFolder),
          installer (root.getChildFile ("app").getChildFile ("Alpha Installer.exe")),
          home (root.getChildFile ("home")),
          desktop (home.getChildFile ("Desktop")),
          dataRoot (root.getChildFile ("data")),
          vst3Root (root.getChildFile ("vst3")),
          temporary (root.getChildFile ("tmp")),
          state (root.getChildFile ("state").getChildFile (SystemFolders::stateFolderName))
    {
    }

    juce::File getInstallerExecutable() const override  { return installer; }
    juce::File getHomeFolder() const override           { return home; }
    juce::File getDesktopFolder() const override        { return desktop; }
    juce::File getDataRoot() const override             { return dataRoot; }
    juce::File getVst3Root() const override             { return vst3Root; }
    juce::File getTemporaryFolder() const override      { return temporary; }
    juce::File getStateFolder() const override          { return state; }

    /** A front end's maker of copies of these folders, as they are now. */
    TestFrontEnd::FoldersMaker copies() const
    {
        return [r = root, i = installer, h = home, d = desktop, data = dataRoot, v = vst3Root, t = temporary, st = state]
        {
            auto folders = std::make_unique<TestFolders> (r);
            folders->installer = i;
            folders->home = h;
            folders->desktop = d;
            folders->dataRoot = data;
            folders->vst3Root = v;
            folders->temporary = t;
            folders->state = st;
            return std::unique_ptr<SystemFolders> (std::move (folders));
        };
    }

    juce::File root, installer, home, desktop, dataRoot, vst3Root, temporary, state;
};

/** Follows an operation as a front end would: keeps every progress milestone, in order, and answers
    each stop question with `stopWhen` (never stops without one). */
struct RecordingObserver : public RunObserver
{
    explicit RecordingObserver (std::function<bool()> stopWhen = {})
        : stop (std::move (stopWhen))
    {
    }

    void progressChanged (double progress) override     { milestones.push_back (progress); }
    bool shouldStop() override                          { return stop != nullptr && stop(); }

    /** The last milestone reported; -1 before the first. */
    double last() const                                 { return milestones.empty() ? -1.0 : milestones.back(); }

    std::function<bool()> stop;
    std::vector<double> milestones;
};

/** A scratch folder with the usual subfolders already made (data root, VST3 root, temporary). */
struct Sandbox
{
    /** In the temporary folder, or in `parent`. */
    explicit Sandbox (const juce::File& parent = {})
        : folder (makeScratchFolder ("installer-engine-test", parent))
    {
        folder.createDirectory();
        for (const auto& f : { folders().dataRoot, folders().vst3Root, folders().temporary, folders().installer.getParentDirectory() })
            f.createDirectory();

        // The engine's state folder, as the first start makes it: there before what a test compares.
        folders().state.createDirectory();
        chmod (folders().state.getFullPathName().toRawUTF8(), 0700);
    }

    ~Sandbox()
    {
        // Tests may leave read-only folders behind.
        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, true))
            f.setReadOnly (false);

        folder.setReadOnly (false);
        folder.deleteRecursively();
    }

    const TestFolders& folders() const  { return *testFolders; }

    /** A front end over this sandbox, writing to `log`, pausing `pauseMs` between installation stages; with
        its data and VST3 roots in `targetVolume` when one is given. */
    std::unique_ptr<TestFrontEnd> makeModel (InstallerLog& log, int pauseMs = 0, const juce::File& targetVolume = {}) const
    {
        TestFolders folders (folder);

        if (targetVolume != juce::File())
        {
            folders.dataRoot = targetVolume.getChildFile ("data");
            folders.vst3Root = targetVolume.getChildFile ("vst3");
        }

        return std::make_unique<TestFrontEnd> (folders.copies(), log, pauseMs);
    }

    juce::File folder;
    std::unique_ptr<TestFolders> testFolders = std::make_unique<TestFolders> (folder);
};
} // namespace TestSupport

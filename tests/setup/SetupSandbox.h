#pragma once

#include "engine/InstallerEngine.h"

#include <juce_core/juce_core.h>

#include <stdlib.h>

namespace SetupTestSupport
{
/** A scratch folder of this process's own (mkdtemp: test programs running at the same time never share
    one) that stands in for every system folder, so that a command a test runs never reaches the real home.
    It is removed with everything in it at the end.
*/
class SetupSandbox
{
public:
    /** The sandbox's folder; none when it could not be made. */
    SetupSandbox() : root (makeRoot())
    {
    }

    ~SetupSandbox()
    {
        if (root != juce::File())
            root.deleteRecursively();
    }

    /** System folders that all lie in the sandbox and none of which exists yet: whatever a command writes shows
        in listContents().
    */
    std::unique_ptr<SystemFolders> makeFolders() const
    {
        return std::make_unique<Folders> (root);
    }

    /** Everything in the sandbox, as paths relative to it: empty while nothing was written. */
    juce::StringArray listContents() const
    {
        juce::StringArray paths;

        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add (f.getRelativePathFrom (root));

        paths.sort (false);
        return paths;
    }

    const juce::File root;

private:
    struct Folders : public SystemFolders
    {
        explicit Folders (const juce::File& sandbox) : root (sandbox) {}

        juce::File getInstallerExecutable() const override  { return root.getChildFile ("app/instrument-setup"); }
        juce::File getHomeFolder() const override           { return root.getChildFile ("home"); }
        juce::File getDownloadsFolder() const override      { return root.getChildFile ("home/Downloads"); }
        juce::File getDesktopFolder() const override        { return root.getChildFile ("home/Desktop"); }
        juce::File getDataRoot() const override             { return root.getChildFile ("data"); }
        juce::File getVst3Root() const override             { return root.getChildFile ("vst3"); }
        juce::File getTemporaryFolder() const override      { return root.getChildFile ("tmp"); }
        juce::File getStateFolder() const override          { return root.getChildFile ("state").getChildFile (stateFolderName); }

        const juce::File root;
    };

    static juce::File makeRoot()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("instrument-setup-test.XXXXXX")
                           .getFullPathName().toStdString();

        return mkdtemp (pattern.data()) != nullptr ? juce::File (juce::String (pattern.c_str())) : juce::File();
    }

    JUCE_DECLARE_NON_COPYABLE (SetupSandbox)
};
} // namespace SetupTestSupport

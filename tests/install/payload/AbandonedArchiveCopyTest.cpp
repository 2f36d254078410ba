// The check's private copy of the plug-in archive, left behind by a run that was killed: the next start
// removes it, and nothing else (a live run's copy, other programs' folders, links).

#include "tests/support/CheckedSandbox.h"
#include "tests/support/KillSweeps.h"
#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TemporaryItems.h"
#include "tests/support/TestMonoliths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TestSupport;

namespace
{
/** The items below the temporary folder, as paths relative to it, folders included. */
juce::StringArray itemsBelow (const juce::File& temporary)
{
    juce::StringArray items;

    // Recursive without following links, so a link in the temporary folder is listed as itself and
    // nothing it points to is walked.
    for (const auto& f : temporary.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        items.add (f.getRelativePathFrom (temporary));

    // sort(false) sorts with case, giving a fixed order for the failure message.
    items.sort (false);
    return items;
}

/** Checks and installs in a forked child that kills itself just before the file layer's change number
    `killAt`; false when the run ended first. */
bool checkAndInstallKilledAt (const Sandbox& sandbox, const juce::File& monolith, int killAt)
{
    // The child runs a whole check and then an install, so the kill points range over both phases.
    const auto report = runKilledBeforeChange (killAt, [&]
    {
        InstallerLog log;
        const auto model = sandbox.makeModel (log);
        model->monolithFile = monolith;
        RecordingObserver observer;
        const auto checked = model->check (observer);
        // install runs only after a check that succeeded; otherwise the check's code ends the run.
        return checked == InstallerEngine::noError ? model->install (observer) : checked;
    });

    // An exit code of -1 marks a run that was killed.
    return report.exitCode == -1;
}

/** A folder in the shape of a run's archive copy: a mark with `markText`, a copy, and whatever `extra` names. */
juce::File plantCopyFolder (const juce::File& parent, const juce::String& name, const juce::String& markText,
                            const juce::StringArray& extra = {})
{
    const auto folder = parent.getChildFile (name);
    folder.createDirectory();
    // 0700, because a copy folder that others can open is left in place.
    chmod (folder.getFullPathName().toRawUTF8(), 0700);
    const auto mark = folder.getChildFile (PluginArchiveCopy::markPrefix + digits);
    // The mark is made empty and the text appended afterwards, so an empty markText leaves an
    // empty mark.
    mark.create();
    mark.appendData (markText.toRawUTF8(), markText.getNumBytesAsUTF8());
    folder.getChildFile (PluginArchiveCopy::filePrefix + digits).replaceWithText ("PK archive");

    for (const auto& item : extra)
        folder.getChildFile (item).replaceWithText ("someone else's");

    return folder;
}
/** `folder`, planted by plantCopyFolder, with its mark under the mark's temporary name. */
juce::File withTemporaryMark (const juce::File& folder)
{
    // Renames the mark. A failed rename is recorded, so the case does not go on to test the wrong
    // shape.
    EXPECT_TRUE (folder.getChildFile (PluginArchiveCopy::markPrefix + digits)
                     .moveFileTo (folder.getChildFile (PluginArchiveCopy::markTemporaryPrefix + digits)));
    return folder;
}
} // namespace

TEST (AbandonedArchiveCopy, RunKilledAtAnyChangeOfItsCheckOrInstallationLeavesNothingAfterTheNextStart)
{
    Sandbox sandbox;
    const auto monolith = writeMonolith (sandbox.folder.getChildFile ("in").getChildFile ("Beta.rom"), {});
    const auto& temporary = sandbox.folders().temporary;
    int killPoints = 0;

    // killAt advances until a run finishes before its kill point, with 1000 as a bound.
    for (int killAt = 1; killAt < 1000 && checkAndInstallKilledAt (sandbox, monolith, killAt); ++killAt)
    {
        SCOPED_TRACE ("killed before change " + juce::String (killAt));
        ++killPoints;

        InstallerLog log;
        // The next run's start must clear every item the killed run left in the temporary folder.
        sandbox.makeModel (log)->start (log);
        const auto left = itemsBelow (temporary);
        EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
    }

    // A sweep that stopped after only a few points would have tested little of the check and
    // install.
    EXPECT_GT (killPoints, 10);
}

TEST (AbandonedArchiveCopy, LiveRunKeepsItsCopyThroughAnotherStart)
{
    CheckedSandbox run;
    ASSERT_EQ (run.check, InstallerEngine::noError);
    // The copy of the archive lives in a folder of its own, which is what must disappear later.
    const auto copyFolder = run.archive.getParentDirectory();

    InstallerLog otherStart;
        // Another start while this run is live must not remove its copy or log anything.
        run.sandbox.makeModel (otherStart)->start (otherStart);

    EXPECT_TRUE (run.archive.existsAsFile());
    EXPECT_TRUE (messagesOf (otherStart).isEmpty()) << text (messagesOf (otherStart));
    EXPECT_EQ (run.install(), InstallerEngine::noError);

    // Releasing the checked state's archive handle removes the copy folder.
    run.model->checked->pluginArchive.reset();
    EXPECT_FALSE (copyFolder.exists());
}

TEST (AbandonedArchiveCopy, OnlyCopiesOfThisProgramsRunsAreRemoved)
{
    // The folder name joins the program's copy prefix and these digits, the shape of a run's copy.
    const auto digits = juce::String::repeatedString ("fedcba9876543210", 2);
    const auto ours = juce::String (PluginArchiveCopy::folderPrefix) + digits;

    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& temporary, const juce::File& elsewhere)> plant;
        bool removed;
    };

    // Removed: a mark holding the mark text, an empty mark, a temporary mark holding the start of
    // that text, or an empty folder. Kept: a mark with other text, an extra item beside the mark,
    // a name of another shape, a folder others can open, or a link.
    const Case cases[] = {
        { "an abandoned copy", [&] (const juce::File& t, const juce::File&) { return plantCopyFolder (t, ours, PluginArchiveCopy::markText); }, true },
        { "a mark its run had no time to write", [&] (const juce::File& t, const juce::File&) { return plantCopyFolder (t, ours, {}); }, true },
        { "a mark with other text", [&] (const juce::File& t, const juce::File&) { return plantCopyFolder (t, ours, "something else\n"); }, false },
        { "a mark its run was killed before naming", [&] (const juce::File& t, const juce::File&)
          { return withTemporaryMark (plantCopyFolder (t, ours, juce::String (PluginArchiveCopy::markText).substring (0, 10))); }, true },
        { "a temporary mark with other text", [&] (const juce::File& t, const juce::File&)
          { return withTemporaryMark (plantCopyFolder (t, ours, "something else\n")); }, false },
        { "an item that is not ours beside the mark", [&] (const juce::File& t, const juce::File&)
          { return plantCopyFolder (t, ours, PluginArchiveCopy::markText, { "notes.txt" }); }, false },
        { "an empty folder", [&] (const juce::File& t, const juce::File&)
          {
              const auto folder = t.getChildFile (ours);
              folder.createDirectory();
              chmod (folder.getFullPathName().toRawUTF8(), 0700);
              return folder;
          }, true },
        { "no mark", [&] (const juce::File& t, const juce::File&)
          {
              const auto folder = plantCopyFolder (t, ours, PluginArchiveCopy::markText);
              folder.getChildFile (PluginArchiveCopy::markPrefix + juce::String::repeatedString ("0123456789abcdef", 2)).deleteFile();
              return folder;
          }, false },
        { "a name of another shape", [&] (const juce::File& t, const juce::File&)
          { return plantCopyFolder (t, juce::String (PluginArchiveCopy::folderPrefix) + "cache", PluginArchiveCopy::markText); }, false },
        { "a folder that others can open", [&] (const juce::File& t, const juce::File&)
          {
              const auto folder = plantCopyFolder (t, ours, PluginArchiveCopy::markText);
              // 0755 lets others open the folder.
              chmod (folder.getFullPathName().toRawUTF8(), 0755);
              return folder;
          }, false },
        { "a link to an abandoned copy elsewhere", [&] (const juce::File& t, const juce::File& elsewhere)
          {
              const auto target = plantCopyFolder (elsewhere, ours, PluginArchiveCopy::markText);
              const auto link = t.getChildFile (ours);
              // The link in the temporary folder points to a copy outside it, which start must not
              // reach through the link.
              EXPECT_TRUE (target.createSymbolicLink (link, true));
              return link;
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh sandbox for each case, so a removal in one case cannot affect the next.
        Sandbox sandbox;
        const auto elsewhere = sandbox.folder.getChildFile ("elsewhere");
        elsewhere.createDirectory();
        const auto planted = c.plant (sandbox.folders().temporary, elsewhere);
        // Snapshot taken before start and compared after, so start must change nothing outside the
        // temporary folder.
        const auto before = snapshotOf (elsewhere);

        InstallerLog log;
        sandbox.makeModel (log)->start (log);

        // A kept link counts as present through isSymbolicLink, whatever exists says about its
        // target.
        EXPECT_EQ (planted.exists() || planted.isSymbolicLink(), ! c.removed);
        EXPECT_EQ (snapshotOf (elsewhere), before);
        // A removal logs exactly one line naming the removed folder; a kept folder logs nothing.
        EXPECT_EQ (text (messagesOf (log)),
                   c.removed ? ("Removed the plug-in archive copy of a run that ended early: " + planted.getFullPathName()).toStdString()
                             : std::string());
    }
}

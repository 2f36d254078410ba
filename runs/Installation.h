#pragma once

#include "install/payload/BlockCopy.h"
#include "install/installed/InstallRecord.h"
#include "install/transaction/InstallTransaction.h"
#include "install/installed/InstalledAppsEntry.h"
#include "install/payload/PluginArchive.h"
#include "runs/CheckedMonolith.h"
#include "runs/DataPlace.h"
#include "runs/StepChain.h"
#include "monolith/ChunkChecksums.h"

/** One installation of a checked monolith, as a sequence of steps that share the run's transaction. A step
    that fails writes its log line, keeps the result and ends the run.

    Every change to the target folders goes through the transaction (and so through the link-safe file
    layer, and into its journal). The new monolith, copied from the file the check opened, is written
    under a temporary name beside its target; the plug-in, from the check's copy of its archive once that
    is proven unchanged, is unpacked into the transaction's staging folder; both are verified and flushed to the
    disk, and only then moved into place: the monolith and each plug-in bundle whole, the files of other
    top-level folders of the archive one by one. The install record (and on Windows the uninstaller) is
    written beside the new monolith and moved into place with it; the Installed apps entry is written
    last, before the commit, and undone with everything else. A run that ends early rolls back, leaving
    the target folders and the entry as they were.
*/
class Installation : private StepChain
{
public:
    /** What the installation does with a link at the default data folder that points elsewhere than to
        the data's new folder: refuse it as every link is refused, or replace it when DataPlace says that it
        may be (a relink's).
    */
    enum class LinkInTheWay { refuse, replaceStale };

    /** Installs `monolith` with its data in `dataRoot` / company / instrument (the default data root, or
        a root the user chose, to which the default data folder becomes a link). A monolith that is already
        there is installed in place.
    */
    Installation (const RunContext& context, CheckedMonolith& monolith, const juce::File& dataRoot,
                  LinkInTheWay linkInTheWay = LinkInTheWay::refuse);

    /** noError, writeFailed on any failure, interrupted when the observer asked to stop, or filesInUse,
        before any change, when other programs hold the installed monolith or plug-in files it would
        replace. Everything is written under temporary names, verified, and only then renamed into place,
        so after a failure or a stop the target folders are exactly as they were before the run.
        Milestones: 0, 0.1, 0.4, 0.5, 0.7, 1, each followed by a pause of the context's stepPauseMs.
    */
    RunOutcome run();

private:
    using FolderPath = InstallTransaction::FolderPath;
    using Item = InstallTransaction::Item;

    bool checkFolders();
    juce::Array<juce::File> filesToReplace() const;
    bool begin();
    bool createFolder (const FolderPath& place, const juce::File& folder);
    bool copyMonolith();
    bool crcOfInstalledMonolith();
    BlockCopy::Outcome copyAndReadBack (CheckedFile& destination, const ChunkChecksums* checksums);
    bool unpackPlugin();
    bool openCheckedArchive();
    bool writeUninstaller();
    bool writeRecord();
    bool writeNewFile (const juce::String& name, juce::InputStream& in, juce::int64 length, juce::String& temporaryName,
                       juce::uint32& crc);
    bool moveIntoPlace();
    bool moveFile (const juce::String& temporaryName, const juce::String& name);
    bool checkLink();
    bool makeLink();
    bool registerEntry();
    bool moveFolderContents (const FolderPath& from, const FolderPath& to);
    bool finish();
    bool pause (double progress);
    bool afterCopy (BlockCopy::Outcome outcome, const juce::String& failureLine);
    void reportStage (double stageStart, double stageEnd, juce::int64 done, juce::int64 total);

    CheckedMonolith& checked;
    const DataPlace dataPlace;
    const BlockCopy::StopRequest shouldStop { [this] { return observer.shouldStop(); } };
    const InstallTransaction::Roots roots;
    InstallTransaction transaction;
    const juce::File source, target, archiveFile, pluginFolder;
    const juce::String copyFailed, extractFailed;
    FolderPath monolithFolder, pluginPlace, unpacked;
    const LinkInTheWay linkInTheWay;
    bool linkNeeded = false, linkReplaced = false;
    juce::String newMonolith, newRecord, newUninstaller, damage;
    juce::uint32 monolithCrc = 0;
    InstallRecord record;
    std::unique_ptr<InstalledAppsEntry> entry;
    std::unique_ptr<PluginArchive> archive;

    JUCE_DECLARE_NON_COPYABLE (Installation)
};

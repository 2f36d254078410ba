#pragma once

#include "install/SystemFolders.h"

#include <functional>
#include <vector>

/** What a start does once it holds the engine lock, before anything else: finds every kind of leftover that a
    run a kill or a power cut interrupted can leave, and finishes or undoes it. Each kind is one step here:

    - the journals in the engine's state folder (and those an earlier version kept under the data root): each
      is rolled forward after its commit, or back before it (InstallTransaction::recoverInterrupted); what
      its run emptied goes with the clean-up, and the Installed apps entry it announced follows what is on
      the disk then (InstalledAppsEntry::reconcile);
    - the marks that earlier versions left in the staging root for the folders a removal emptied after its
      commit (`.removal-`): those folders go where empty, then the mark;
    - the copies of the plug-in archive that checks of runs no longer running left in the temporary folder
      (PluginArchiveCopy::removeAbandoned).

    It writes to the log only when it found something. docs/journal.md describes the records.
*/
class Recovery
{
public:
    using Note = std::function<void (const juce::String& line)>;

    Recovery (const SystemFolders& folders, Note note);

    void run();

    /** A journal that the recovery found and could not finish: the instrument it is for, and why (the journal
        and the reason). It stays for the next start; until one finishes it, no run may change that instrument.
    */
    struct Unfinished
    {
        juce::String company, instrument, why;
    };

    /** What run() could not finish. */
    const std::vector<Unfinished>& getUnfinished() const noexcept     { return unfinished; }

private:
    void finishJournals();
    void finishEarlierRemovals() const;
    void removeAbandonedArchiveCopies() const;

    /** How each mark of an earlier version's removal is named in the staging root: this, then random digits.
        It holds the company and the instrument, a line each, and a third naming the data folder the user chose.
    */
    static constexpr const char* removalMarkPrefix = ".removal-";

    /** The largest mark read: three lines. */
    static constexpr int maxMarkSize = 4096;

    const SystemFolders& folders;
    const Note note;
    std::vector<Unfinished> unfinished;
};

#pragma once

#include "monolith/MonolithReader.h"
#include "runs/CheckedMonolith.h"
#include "runs/StepChain.h"

/** One check of a monolith, as a chain of steps: the monolith opened once, checked whole, its names and the
    paths they make measured, its plug-in archive copied out and its screenshot and licence loaded, into a
    CheckedMonolith for the installation to take. A step that fails writes its log line and ends the run.
*/
class MonolithCheck : private StepChain
{
public:
    MonolithCheck (const RunContext& context, const juce::File& monolith);

    /** noError, invalidData, missingData, accessDenied or writeFailed, or interrupted when the observer asked
        to stop while the plug-in archive was being copied out. A monolith that is not there or cannot be
        read counts as invalid (missingData is for none given, or no plug-in entry in it), and so do
        instrument and company names that are not one safe file name each.
        Milestones: 0, 0.2 (targets known), 0.6 (archive copied), 0.8 (screenshot), 1.
    */
    RunOutcome run();

    /** What a successful run proved and prepared; null after a failed one. */
    std::unique_ptr<CheckedMonolith> takeChecked();

private:
    bool monolithGiven();
    bool openMonolith();
    bool checkWhole();
    bool readState();
    bool readNames();
    bool isOneSafeName (const juce::String& name, const juce::String& what);
    bool unlockDataRoot();
    bool chooseTargets();
    bool namesFit (const juce::StringArray& archiveEntries);
    bool copyPluginArchive();
    bool checkArchivePaths();
    bool loadScreenshot();
    bool loadLicence();
    bool finish();
    bool reach (double progress);

    std::unique_ptr<CheckedMonolith> checked;
    MonolithReader reader;
    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE (MonolithCheck)
};

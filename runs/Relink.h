#pragma once

#include "runs/CheckedMonolith.h"
#include "runs/DataPlace.h"
#include "runs/StepChain.h"

/** One relink: an installed instrument pointed at the copy of its data that is already in another root
    (after a system was set up again, or a drive's letter changed), copying no data.

    The monolith there is checked as any monolith is checked, and read whole against its checksums; it must
    be this instrument's. Nothing else there is trusted: the record (and on Windows the uninstaller) is
    written anew, and the plug-in unpacked from that monolith, by an installation of it in place; the default
    data folder becomes the link to the copy, replacing the installation's own link or one to a folder that
    is gone.
*/
class Relink : private StepChain
{
public:
    Relink (const RunContext& context, const juce::String& company, const juce::String& instrument, const juce::File& dataRoot);

    /** Returns noError; invalidData when the monolith is damaged, carries no checksums or is another
        instrument's; accessDenied, before any change, when there is no copy there, `dataRoot` is the default
        data root or the place the installation is linked to already, the installation is in the default data
        folder (a move's work), or something else is at the default data folder; filesInUse; writeFailed;
        interrupted. On any failure nothing is changed.
    */
    RunOutcome run();

private:
    bool checkPlace();
    bool checkInstallation();
    bool checkCopy();
    bool refuse (Result result, const juce::String& why);

    const juce::String company, instrument;
    const juce::File dataRoot;
    const DataPlace place;
    const juce::File copyFolder, monolithFile;
    std::unique_ptr<CheckedMonolith> checked;

    JUCE_DECLARE_NON_COPYABLE (Relink)
};

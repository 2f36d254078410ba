/*
 * Relink runs its checks as short-circuiting steps of the inherited StepChain: names and the
 * chosen root, then the installation's state, then the copy's monolith. Each failure sets the
 * outcome that run returns through getOutcome. Only when all of them pass does an Installation of
 * the checked monolith, with stale links replaced, do any writing, and every refusal before it
 * says that nothing was changed.
 */
#include "runs/Relink.h"

#include "install/installed/InstalledInstruments.h"
#include "install/SafeFileName.h"
#include "runs/Installation.h"
#include "runs/MonolithCheck.h"

// copyFolder and monolithFile are built from `place`, which is declared before them and so is
// ready; for an instrument named Piano the monolith is copyFolder/Piano.rom.
Relink::Relink (const RunContext& contextToUse, const juce::String& companyName, const juce::String& instrumentName,
                const juce::File& root)
    : StepChain (contextToUse),
      company (companyName),
      instrument (instrumentName),
      dataRoot (root),
      place (context.folders, companyName, instrumentName),
      copyFolder (place.getFolderIn (root)),
      monolithFile (copyFolder.getChildFile (instrumentName + ".rom"))
{
}

RunOutcome Relink::run()
{
    // The relink is announced in the log only once the names, the root and the installation have
    // passed.
    if (! (checkPlace() && checkInstallation()))
        return getOutcome();

    context.write ("Relinking " + instrument + " by " + company + " to the copy in " + copyFolder.getFullPathName());

    if (! checkCopy())
        return getOutcome();

    // Installed in place: the monolith stays where it is, and the data folder is its folder.
    adopt (Installation (context, *checked, dataRoot, Installation::LinkInTheWay::replaceStale).run());
    return getOutcome();
}

// Used for failures that come before any change, so every such message ends the same way.
bool Relink::refuse (Result result, const juce::String& why)
{
    return fail (result, why + ": nothing was changed");
}

bool Relink::checkPlace()
{
    // The names are checked first, since they become folder and file names in the paths used
    // below.
    if (! SafeFileName::isSafe (company) || ! SafeFileName::isSafe (instrument))
        return refuse (invalidData, "Not an instrument's names: " + company + ", " + instrument);

    if (! dataRoot.isDirectory())
        return refuse (accessDenied, "The chosen data folder is not a folder: " + dataRoot.getFullPathName());

    if (dataRoot == context.folders.getDataRoot())
        return refuse (accessDenied, "The chosen data folder is the default data root, which is never linked: " + dataRoot.getFullPathName());

    if (! monolithFile.existsAsFile())
        return refuse (accessDenied, "No copy of " + instrument + " by " + company + " in " + dataRoot.getFullPathName() + ": "
                                         + monolithFile.getFullPathName() + " is not there");

    return true;
}

/** The installation is linked to another place, or not installed with nothing but a stale link in the way. */
bool Relink::checkInstallation()
{
    InstalledInstrument installed;
    juce::String problem;

    switch (InstalledInstruments (context.folders).find (company, instrument, installed, problem))
    {
        case noError:
            // An empty dataRoot in the record means the installation lives in the default data
            // folder.
            if (installed.record.dataRoot == juce::File())
                return refuse (accessDenied, instrument + " by " + company + " is installed in the default data folder "
                                                 + place.getDefaultFolder().getFullPathName()
                                                 + ": relink replaces only a link to a chosen folder; move the data instead");

            if (installed.record.dataRoot == dataRoot)
                return refuse (accessDenied, instrument + " by " + company + " is linked to " + copyFolder.getFullPathName() + " already");

            return true;

        case notInstalled:
            // Nothing at the default data folder, or a link to a folder that is gone, which the installation replaces.
            if (! place.isFreeForLink())
                return refuse (accessDenied, place.getDefaultFolder().getFullPathName() + " is in the way of the link to "
                                                 + copyFolder.getFullPathName() + ", and no install record names it");

            return true;

        default:
            break;
    }

    // Any other outcome of find is refused with the problem that find gave.
    return refuse (invalidData, problem);
}

/** The copy is checked as any monolith is, and must be this instrument's, with checksums to prove it against. */
bool Relink::checkCopy()
{
    MonolithCheck check (context, monolithFile);

    // adopt takes the check's outcome, so a damaged monolith fails the relink with the check's own
    // result.
    if (! adopt (check.run()))
        return false;

    // This is reached only after a successful check, when takeChecked holds the checked monolith.
    checked = check.takeChecked();

    // The names are compared exactly, so a copy whose names differ only in case is refused too.
    if (checked->companyName != company || checked->instrumentName != instrument)
        return fail (invalidData, "The monolith " + monolithFile.getFullPathName() + " is " + checked->instrumentName + " by "
                                      + checked->companyName + ": nothing was changed");

    if (! checked->checksums.has_value())
        return fail (invalidData, "The monolith " + monolithFile.getFullPathName() + " carries no checksums to prove it against: nothing was changed");

    return true;
}

/*
 * Runs the monolith check on the pool's worker and hands its result to the installer. The job's
 * lambda calls the engine and keeps the checked monolith on the job; when the job ends,
 * takeResults moves it into owner.checked, where later pages read it.
 */
#include "ui/InputCheckPage.h"

InstallerComponent::InputCheckPage::InputCheckJob::InputCheckJob (InstallerEngine& engine, const juce::File& monolith)
    : Job ("InputCheckJob", [this, &engine, monolith] (::RunObserver& observer)
           {
               // Runs on the worker, so it writes only the job's own member; the page reads it
               // after the job ends.
               auto outcome = engine.check (monolith, observer);
               checked = std::move (outcome.monolith);
               return outcome.result;
           })
{
}

InstallerComponent::InputCheckPage::InputCheckPage (InstallerComponent& ownerComponent)
    : JobPage (ownerComponent, 1)
{
    owner.header.title.setText ("Welcome", juce::dontSendNotification);

    auto& footer = owner.footer;
    footer.showButton (0, "Cancel", Footer::FooterButton::cancel);
    footer.onCancel = footer.quitApplication;

    applyMessageStyle (label);
    addAndMakeVisible (label);

    // A check that has already succeeded once is not repeated.
    if (owner.checked == nullptr)
        start (std::make_unique<InputCheckJob> (owner.engine, owner.monolithFile));
}

void InstallerComponent::InputCheckPage::takeResults (Job& ended)
{
    // The cast holds because this page starts no job but an InputCheckJob; after a failed check
    // this leaves owner.checked null.
    owner.checked = std::move (static_cast<InputCheckJob&> (ended).checked);
}

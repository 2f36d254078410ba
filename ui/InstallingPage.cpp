/*
 * Runs the installation on the worker through JobPage: the job's lambda calls the engine's install
 * with the checked monolith and the chosen data root, keeps the whole outcome and returns only its
 * result code, by which JobPage's timer picks page 4 or the error page, after takeResults has
 * copied the outcome into the owner.
 */
#include "ui/InstallingPage.h"

InstallerComponent::InstallingPage::InstallingJob::InstallingJob (InstallerEngine& engine, CheckedMonolith& monolith,
                                                                  const juce::File& chosenDataRoot)
    : Job ("InstallingJob", [this, &engine, &monolith, chosenDataRoot] (::RunObserver& observer)
           {
               // Written on the worker; the page reads it only after runJob has set a final
               // status.
               outcome = engine.install (monolith, chosenDataRoot, observer);
               return outcome.result;
           })
{
}

InstallerComponent::InstallingPage::InstallingPage (InstallerComponent& ownerComponent)
    : JobPage (ownerComponent, 4)
{
    owner.header.title.setText ("Installation", juce::dontSendNotification);

    auto& footer = owner.footer;
    footer.showButton (0, "Cancel", Footer::FooterButton::cancel);
    footer.onCancel = [this] { requestStop(); };

    label.setText ("Installation in progress", juce::dontSendNotification);
    applyMessageStyle (label);
    addAndMakeVisible (label);

    // Dereferences owner.checked, so this page may be shown only after the check has succeeded.
    start (std::make_unique<InstallingJob> (owner.engine, *owner.checked, owner.chosenDataRoot));
}

void InstallerComponent::InstallingPage::takeResults (Job& ended)
{
    owner.installed = static_cast<InstallingJob&> (ended).outcome;
}

void InstallerComponent::InstallingPage::requestStop()
{
    if (job != nullptr)
        job->signalJobShouldExit();
}

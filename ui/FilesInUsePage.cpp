/*
 * Builds the page shown when other programs hold files the installation needs: the header title, a
 * Cancel button that quits and a Retry button that brings the installing page back. The upper
 * label either asks the user to close the listed programs or says that some program uses the
 * files; the lower label lists the programs from the installation's result.
 */
#include "ui/FilesInUsePage.h"

InstallerComponent::FilesInUsePage::FilesInUsePage (InstallerComponent& ownerComponent)
    : PageBase (ownerComponent)
{
    owner.header.title.setText ("Files in use", juce::dontSendNotification);

    auto& footer = owner.footer;
    footer.showButton (0, "Cancel", Footer::FooterButton::cancel);
    footer.onCancel = footer.quitApplication;

    footer.showButton (1, "Retry", Footer::FooterButton::ok);
    // Retry reaches replacePage, since this page is current rather than installingPage, so a new
    // installing page starts the installation again.
    footer.onOk = [this] { owner.showPage (installingPage); };

    const auto& holders = owner.installed.programsHoldingFiles;
    const auto named = ! holders.isEmpty();
    label.setText (named ? "Close these programs, which are using files of " + owner.checked->instrumentName + ", then choose Retry"
                         : "Another program is using files of " + owner.checked->instrumentName,
                   juce::dontSendNotification);
    applyMessageStyle (label);
    label.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (label);

    // Without names, the fixed engine text stands in the list's place.
    programs.setText (named ? holders.joinIntoString ("\n") : juce::String (InstallerEngine::mayBeInUse), juce::dontSendNotification);
    programs.setFont (juce::Font (16.0f, juce::Font::plain));
    programs.setColour (juce::Label::textColourId, juce::Colours::white);
    programs.setJustificationType (juce::Justification::centredTop);
    programs.setBorderSize (juce::BorderSize<int> (12));
    // A line longer than the page wraps rather than being squeezed.
    programs.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (programs);
}

void InstallerComponent::FilesInUsePage::resized()
{
    auto area = getLocalBounds();
    // The message takes the top two fifths, a 300-pixel page giving it 120, and the list the rest.
    label.setBounds (area.removeFromTop (area.getHeight() * 2 / 5));
    programs.setBounds (area);
}

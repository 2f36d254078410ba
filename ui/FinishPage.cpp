/*
 * Builds the closing page: an OK button that quits, a centred message and two rows, each naming a
 * folder with an Open button beside it. The plug-in folder comes from the checked monolith, the
 * data folder from the installation's result. resized lays the rows out below the page's middle.
 */
#include "ui/FinishPage.h"

InstallerComponent::FinishPage::FinishPage (InstallerComponent& ownerComponent)
    : PageBase (ownerComponent)
{
    owner.header.title.setText ("Finished", juce::dontSendNotification);

    auto& footer = owner.footer;
    footer.showButton (0, "OK", Footer::FooterButton::ok);
    footer.onOk = footer.quitApplication;

    label.setText ("Installation finished", juce::dontSendNotification);
    applyMessageStyle (label);
    addAndMakeVisible (label);

    // owner.checked must still be set here, since it is dereferenced.
    showRow (pluginFolder, "Plug-in", owner.checked->pluginFolder);
    showRow (dataFolder, "Sample data", owner.installed.dataFolder);
}

void InstallerComponent::FinishPage::showRow (FolderRow& row, const juce::String& what, const juce::File& folder)
{
    row.folder = folder;
    row.text.setText (what + ": " + folder.getFullPathName(), juce::dontSendNotification);
    row.text.setFont (juce::Font (15.0f, juce::Font::plain));
    row.text.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    row.text.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (row.text);

    row.open.setButtonText ("Open");
    // Two buttons read "Open": screen readers hear which folder each opens.
    row.open.setTitle ("Open the " + what.toLowerCase() + " folder");
    row.open.action = Footer::FooterButton::option;
    row.open.fontHeight = 17.0f;
    // The row is captured by reference, which holds because both rows are members of this page and
    // die with its buttons.
    row.open.onClick = [this, &row] { openFolder (row.folder); };
    addAndMakeVisible (row.open);
}

void InstallerComponent::FinishPage::resized()
{
    label.setBounds (getLocalBounds());

    // The rows start 40 pixels below half the height, inset 24 at each side, and take 64 pixels,
    // 32 a row: a page 340 high puts the first row at 210.
    auto rows = getLocalBounds().reduced (24, 0).withTrimmedTop (getHeight() / 2 + 40).withHeight (64);

    for (auto* row : { &pluginFolder, &dataFolder })
    {
        auto line = rows.removeFromTop (32);
        // The button sits 80 by 24 in the middle of the row's right 80 pixels; the text keeps the
        // rest less an 8-pixel gap.
        row->open.setBounds (line.removeFromRight (80).withSizeKeepingCentre (80, 24));
        row->text.setBounds (line.withTrimmedRight (8));
    }
}

void InstallerComponent::FinishPage::openInFileManager (const juce::File& folder)
{
   #if JUCE_WINDOWS
    folder.startAsProcess();
   #else
    // The framework's own way runs a shell command line with the path in it.
    juce::ChildProcess opener;
    // The path goes in as its own argument, so no shell parses it.
    opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
   #endif
}

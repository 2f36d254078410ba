/*
 * Builds the welcome page from the checked monolith and handles the optional change of data
 * folder: the footer's option opens an asynchronous folder chooser, whose answer goes to
 * useDataRoot, which asks the engine to check the folder, keeps it only when the check reports
 * noError, logs the decision, shows the outcome through showLocation and announces it to screen
 * readers.
 */
#include "ui/WelcomePage.h"

const juce::String InstallerComponent::WelcomePage::changeLocationText = juce::CharPointer_UTF8 ("Change location\xe2\x80\xa6");

InstallerComponent::WelcomePage::WelcomePage (InstallerComponent& ownerComponent)
    : PageBase (ownerComponent)
{
    // Requires owner.checked to be non-null: the check must have succeeded before this page is
    // built.
    const auto windowTitle = owner.checked->instrumentName + " Installer";
    owner.window.setName (windowTitle);
    owner.window.setTitle (windowTitle);
    owner.header.title.setText ("Welcome", juce::dontSendNotification);

    auto& footer = owner.footer;
    footer.showButton (0, "Cancel", Footer::FooterButton::cancel);
    footer.onCancel = footer.quitApplication;

    footer.showButton (1, "Install", Footer::FooterButton::next);
    // Decided once, here: a monolith without licence text skips the EULA page.
    footer.nextPage = owner.checked->licence.isNotEmpty() ? 2 : 3;

    auto& change = footer.showButton (Footer::optionSlot, changeLocationText, Footer::FooterButton::option);
    change.buttonWidth = 170;
    footer.onOption = [this] { chooseDataRoot(); };
    // Laid out again after the buttons and the option's width are set.
    footer.resized();

    label.setText (owner.checked->instrumentName + " is ready to be installed on your computer", juce::dontSendNotification);
    applyMessageStyle (label);
    addAndMakeVisible (label);

    location.setFont (juce::Font (15.0f, juce::Font::plain));
    location.setJustificationType (juce::Justification::centredTop);
    location.setMinimumHorizontalScale (0.7f);
    // Added hidden: it appears only once showLocation has run.
    addChildComponent (location);

    // Back from the licence page: the choice stands and is shown again.
    if (owner.chosenDataRoot != juce::File())
        showLocation (owner.engine.checkDataRoot (*owner.checked, owner.chosenDataRoot));
}

void InstallerComponent::WelcomePage::resized()
{
    label.setBounds (getLocalBounds());
    // The location line starts 34 px below the vertical middle, is 64 px tall and is inset 24 px
    // at each side; on a 300 px-high page it spans y 184 to 248.
    location.setBounds (getLocalBounds().reduced (24, 0).withTrimmedTop (getHeight() / 2 + 34).withHeight (64));
}

void InstallerComponent::WelcomePage::chooseDataRoot()
{
    // Kept as a member so it outlives launchAsync; it opens at the current choice, and each new
    // request replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Choose where to install the sample data",
                                                   owner.chosenDataRoot, juce::String(), true, false, &owner);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [this] (const juce::FileChooser& fileChooser)
    {
        // Empty when the user cancelled: everything stays as it was.
        if (fileChooser.getResult() != juce::File())
            useDataRoot (fileChooser.getResult());
    });
}

void InstallerComponent::WelcomePage::useDataRoot (const juce::File& folder)
{
    const auto check = owner.engine.checkDataRoot (*owner.checked, folder);
    const auto taken = check.result == InstallerEngine::noError;

    // A refused folder leaves any earlier choice in place; the log line then carries the engine's
    // reason.
    if (taken)
        owner.chosenDataRoot = folder;

    owner.log->write (InstallerLog::installerCategory, (taken ? "Data folder chosen: " : "Data folder refused: ")
                                                           + folder.getFullPathName() + (taken ? juce::String() : ": " + check.why));
    showLocation (check);
    owner.announce (location.getText(), taken ? AnnouncementPriority::medium : AnnouncementPriority::high);
}

void InstallerComponent::WelcomePage::showLocation (const DataPlace::RootCheck& check)
{
    // Both sizes come from the same check, whether or not the folder was accepted.
    const auto sizes = juce::File::descriptionOfSizeInBytes (check.bytesFree) + " free there, "
                     + juce::File::descriptionOfSizeInBytes (check.bytesNeeded) + " needed";

    if (check.result == InstallerEngine::noError)
    {
        location.setText ("Sample data: " + check.dataFolder.getFullPathName() + "\n" + sizes, juce::dontSendNotification);
        location.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    }
    else
    {
        // Since a refused folder is never stored, getDataFolder names where the data still goes:
        // the earlier choice, else the place used without a choice.
        location.setText (check.why + "\nSample data: " + owner.getDataFolder().getFullPathName(), juce::dontSendNotification);
        location.setColour (juce::Label::textColourId, juce::Colours::orange);
    }

    location.setVisible (true);
}

/*
 * Tests of the installer wizard's finish page and of choosing a sample data folder on the welcome
 * page, driven through the Wizard and OnScreenWizard test drivers. The helpers cast the current
 * page to its concrete type, record spoken announcements by replacing the component's announce
 * callback, mount a tiny tmpfs for the out-of-space case and walk component trees to reach the
 * chooser's buttons and editor. Each test builds a wizard around a monolith, waits for a page
 * index (1 welcome, 2 licence, 4 finish) and then checks texts, buttons, focus, the files left in
 * the sandbox and the log.
 */
#include "OnScreenWizard.h"

#include "ui/FinishPage.h"
#include "ui/WelcomePage.h"

#include <sys/mount.h>

using namespace WizardTestSupport;

namespace
{
// The reference dynamic_cast throws std::bad_cast unless the current page is a FinishPage, so call
// it only once page 4 is showing.
InstallerComponent::FinishPage& finishPageOf (Wizard& wizard)
{
    return dynamic_cast<InstallerComponent::FinishPage&> (*wizard.component->page);
}

// Likewise valid only while the welcome page, page 1, is showing.
InstallerComponent::WelcomePage& welcomePageOf (Wizard& wizard)
{
    return dynamic_cast<InstallerComponent::WelcomePage&> (*wizard.component->page);
}

/** What the wizard says to screen readers from now on. */
struct Announcements
{
    // The lambda captures this, so the object must outlive every announcement it is meant to hear;
    // a later Announcements on the same wizard takes the callback over.
    explicit Announcements (Wizard& wizard)
    {
        wizard.component->announce = [this] (const juce::String& text, InstallerComponent::AnnouncementPriority priority)
        {
            // Folding the priority into the string lets one array comparison check both, e.g.
            // "Folder refused" at high priority is kept as "Folder refused (at once)".
            heard.add (text + (priority == InstallerComponent::AnnouncementPriority::high ? " (at once)" : ""));
        };
    }

    juce::StringArray heard;
};

/** A file system of 64 KiB mounted on `folder`, smaller than any monolith of the tests; none
    without root. */
struct SmallFileSystem
{
    // The directory is created first because mount needs an existing mount point; mount returns 0
    // on success, and without the privilege it fails and mounted stays false.
    explicit SmallFileSystem (const juce::File& folder)
        : mountPoint (folder)
    {
        mountPoint.createDirectory();
        // size=64k caps the file system at 64 KiB, a quarter of the 256 KiB screenshot below.
        mounted = mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0;
    }

    // Unmounts only a successful mount, so after a failed one the plain directory is left to the
    // sandbox.
    ~SmallFileSystem()
    {
        if (mounted)
            umount (mountPoint.getFullPathName().toRawUTF8());
    }

    juce::File mountPoint;
    // Tests read this to skip the too-small case instead of failing.
    bool mounted = false;
};

/** A monolith larger than SmallFileSystem. */
MonolithContent monolithLargerThanTheFileSystem()
{
    // An image that does not decode is left out with a line: it only makes the monolith large.
    MonolithContent content;
    // 256 KiB of screenshot bytes, four times the 64 KiB file system, so the monolith cannot fit
    // there.
    content.screenshot.setSize (256 * 1024);
    // The fixed seed 7 gives the same bytes, and so the same monolith, on every run.
    juce::Random (7).fillBitsRandomly (content.screenshot.getData(), content.screenshot.getSize());
    return content;
}

/** Every component inside `parent`, depth first. */
juce::Array<juce::Component*> descendantsOf (juce::Component& parent)
{
    // The parent itself is not included; each child is added before its own descendants.
    juce::Array<juce::Component*> found;

    for (auto* child : parent.getChildren())
    {
        found.add (child);
        found.addArray (descendantsOf (*child));
    }

    return found;
}

/** Installs through the wizard's pages and waits for the finish page. */
bool installThroughTheWizard (Wizard& wizard)
{
    // Gives up with false if the welcome page does not come.
    if (! wizard.waitForPage (1))
        return false;

    // Without a licence one click on the welcome page starts the installation; page 4 comes when
    // it has finished.
    wizard.click (1);
    return wizard.waitForPage (4);
}
} // namespace

// The default monolith installs the plug-in under vst3Root/Alpha and the data under
// dataRoot/Alpha/Beta.
TEST (WizardFinishPage, NamesBothFoldersAndOpensEach)
{
    Wizard wizard (MonolithContent {});
    ASSERT_TRUE (installThroughTheWizard (wizard));

    EXPECT_EQ (wizard.labelText(), "Installation finished") << "the message stays";
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "OK" }));

    const auto& folders = wizard.sandbox.folders();
    const auto pluginFolder = folders.vst3Root.getChildFile ("Alpha");
    const auto dataFolder = folders.dataRoot.getChildFile ("Alpha/Beta");
    auto& page = finishPageOf (wizard);
    EXPECT_EQ (page.pluginFolder.text.getText(), "Plug-in: " + pluginFolder.getFullPathName());
    EXPECT_EQ (page.dataFolder.text.getText(), "Sample data: " + dataFolder.getFullPathName());
    EXPECT_TRUE (pluginFolder.getChildFile ("Beta.vst3").isDirectory());
    EXPECT_TRUE (dataFolder.getChildFile ("Beta.rom").existsAsFile());

    juce::Array<juce::File> opened;
    // Replacing openFolder records the folders instead of opening them; the list is checked only
    // after MessageLoop::deliverPosted has run the posted work.
    page.openFolder = [&opened] (const juce::File& folder) { opened.add (folder); };
    // Data is clicked before plug-in so the expected order shows that opened follows the clicks,
    // not the rows' order on the page.
    page.dataFolder.open.triggerClick();
    page.pluginFolder.open.triggerClick();
    ASSERT_TRUE (MessageLoop::deliverPosted());
    EXPECT_EQ (opened, juce::Array<juce::File> ({ dataFolder, pluginFolder }));
    EXPECT_EQ (wizard.component->currentPage, 4) << "opening a folder leaves the page as it is";

    // Both rows fit beside their buttons, below the message, inside the page.
    for (auto* row : { &page.pluginFolder, &page.dataFolder })
    {
        // Each open button lies within the page, its text ends at or left of the button, and the
        // row starts more than 20 px below the middle of the page.
        EXPECT_TRUE (page.getLocalBounds().contains (row->open.getBounds()));
        EXPECT_LE (row->text.getRight(), row->open.getX());
        EXPECT_GT (row->text.getY(), page.getHeight() / 2 + 20);
    }
}

TEST (WizardFinishPage, KeyboardReachesAndPressesTheOpenButtons)
{
    OnScreenWizard wizard (MonolithContent {});
    // Key presses only reach the page if the window has the keyboard focus.
    ASSERT_TRUE (wizard.focused);
    ASSERT_TRUE (installThroughTheWizard (wizard));
    EXPECT_EQ (wizard.focusedName(), "OK");
    wizard.keepScreenshot ("finish.png");

    juce::Array<juce::File> opened;
    finishPageOf (wizard).openFolder = [&opened] (const juce::File& folder) { opened.add (folder); };

    // The title tells the two "Open" buttons apart; OK has an empty title, hence "|OK" after three
    // Tabs bring the focus back round.
    juce::StringArray focus { wizard.focusedName() };
    for (int i = 0; i < 3; ++i)
    {
        wizard.press (juce::KeyPress::tabKey);
        focus.add (juce::Component::getCurrentlyFocusedComponent()->getTitle() + "|" + wizard.focusedName());
    }

    EXPECT_EQ (focus, juce::StringArray ({ "OK", "Open the plug-in folder|Open", "Open the sample data folder|Open", "|OK" }))
        << focus.joinIntoString (", ");

    // A fourth Tab lands on the plug-in folder's Open button again.
    wizard.press (juce::KeyPress::tabKey);
    EXPECT_TRUE (finishPageOf (wizard).pluginFolder.open.focusIndicatorShown) << "marked while the keyboard is in use";
    // Space presses the plug-in Open, Tab moves to the data Open and Return presses that, so the
    // plug-in folder is expected first.
    wizard.press (juce::KeyPress::spaceKey);
    wizard.press (juce::KeyPress::tabKey);
    wizard.press (juce::KeyPress::returnKey);
    EXPECT_EQ (opened, juce::Array<juce::File> ({ wizard.sandbox.folders().vst3Root.getChildFile ("Alpha"),
                                                  wizard.sandbox.folders().dataRoot.getChildFile ("Alpha/Beta") }));
    EXPECT_EQ (wizard.component->currentPage, 4);
}

TEST (WizardLocation, AChosenFolderIsShownBeneathTheMessageAndKeptAcrossThePages)
{
    // With a licence the licence page stands between the welcome page and the installation.
    Wizard wizard (withLicence ("x"));
    ASSERT_TRUE (wizard.waitForPage (1));
    EXPECT_FALSE (welcomePageOf (wizard).location.isVisible()) << "nothing beneath the message without a choice";
    // The option slot's button shares the progress bar's left edge.
    EXPECT_EQ (wizard.footer().buttons[InstallerComponent::Footer::optionSlot].getX(), wizard.footer().progressBar.getX())
        << "on the left of the footer, where other pages show the progress bar";

    const auto chosen = wizard.sandbox.folder.getChildFile ("Samples Drive");
    ASSERT_TRUE (chosen.createDirectory());
    // Created before useDataRoot so the announcement of the choice is recorded.
    Announcements announcements (wizard);
    welcomePageOf (wizard).useDataRoot (chosen);

    const auto dataFolder = chosen.getChildFile ("Alpha/Beta");
    // The expected text uses the engine's own check, so the free space matches what the page saw;
    // it has two lines, the data folder, then free against needed size.
    const auto check = wizard.component->engine.checkDataRoot (*wizard.component->checked, chosen);
    const auto shown = "Sample data: " + dataFolder.getFullPathName() + "\n"
                     + juce::File::descriptionOfSizeInBytes (check.bytesFree) + " free there, "
                     + juce::File::descriptionOfSizeInBytes (wizard.monolith.getSize()) + " needed";
    EXPECT_EQ (wizard.component->chosenDataRoot, chosen);
    EXPECT_TRUE (welcomePageOf (wizard).location.isVisible());
    EXPECT_EQ (welcomePageOf (wizard).location.getText(), shown);
    EXPECT_EQ (wizard.labelText(), "Beta is ready to be installed on your computer") << "the message stays";
    // A plain choice is announced once at normal priority, without " (at once)".
    EXPECT_EQ (announcements.heard, juce::StringArray (shown));
    EXPECT_TRUE (wizard.component->log->getText().contains ("Data folder chosen: " + chosen.getFullPathName()));

    // The licence page and back: the same pages and buttons as without a choice, and the choice stands.
    wizard.click (1);
    ASSERT_EQ (wizard.component->currentPage, 2);
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "< Back", "Accept", "Cancel" }));
    wizard.click (2);
    ASSERT_EQ (wizard.component->currentPage, 1);
    EXPECT_EQ (welcomePageOf (wizard).location.getText(), shown);

    // Installed there; the plug-in finds it through the default folder, now a link; the finish page
    // names the chosen folder.
    wizard.click (1);
    // Forward to the licence page again, then accepted, which starts the installation.
    wizard.click (1);
    ASSERT_TRUE (wizard.waitForPage (4));
    // The default data folder under dataRoot is now a symbolic link to the chosen one.
    const auto defaultFolder = wizard.sandbox.folders().dataRoot.getChildFile ("Alpha/Beta");
    EXPECT_TRUE (dataFolder.getChildFile ("Beta.rom").existsAsFile());
    EXPECT_TRUE (defaultFolder.isSymbolicLink());
    EXPECT_EQ (defaultFolder.getLinkedTarget(), dataFolder);
    EXPECT_EQ (finishPageOf (wizard).dataFolder.text.getText(), "Sample data: " + dataFolder.getFullPathName());
}

TEST (WizardLocation, AFolderThatCannotBeUsedIsRefusedWithTheReason)
{
    Wizard wizard (monolithLargerThanTheFileSystem());
    ASSERT_TRUE (wizard.waitForPage (1));
    auto& component = *wizard.component;

    // A usable folder, taken as the earlier choice in the second round.
    const auto good = wizard.sandbox.folder.getChildFile ("good");
    // An ordinary file, not a folder.
    const auto file = wizard.sandbox.folder.getChildFile ("a file");
    // A folder inside the default data folder.
    const auto inside = wizard.sandbox.folders().dataRoot.getChildFile ("Alpha/Beta/inside");
    SmallFileSystem small (wizard.sandbox.folder.getChildFile ("small"));
    ASSERT_TRUE (good.createDirectory() && file.replaceWithText ("x") && inside.createDirectory());

    struct Case { juce::File folder; bool skip; };
    // The too-small case is skipped when the file system could not be mounted.
    const Case cases[] = { { file, false }, { inside, false }, { small.mountPoint, ! small.mounted } };

    // Each unusable folder is tried both with no earlier choice (an empty File) and after good; a
    // refusal must leave the earlier choice standing.
    for (const auto& previous : { juce::File(), good })
    {
        for (const auto& c : cases)
        {
            if (c.skip)
            {
                std::cout << "[  SKIPPED ] a folder too small for the monolith: mounting a small file system needs root\n";
                continue;
            }

            // Set afresh for every case so one case's outcome does not carry into the next.
            component.chosenDataRoot = previous;
            Announcements announcements (wizard);
            welcomePageOf (wizard).useDataRoot (c.folder);

            // The reason and the target are taken from the engine: why for the refused folder,
            // goesTo for where data still goes under the earlier choice.
            const auto why = component.engine.checkDataRoot (*component.checked, c.folder).why;
            const auto goesTo = component.engine.checkDataRoot (*component.checked, previous).dataFolder;
            SCOPED_TRACE (c.folder.getFullPathName() + " after " + previous.getFullPathName());
            EXPECT_TRUE (why.isNotEmpty());
            EXPECT_EQ (component.chosenDataRoot, previous) << "the choice is not taken";
            // The refusal shows the reason, then on a new line the folder the data still goes to.
            EXPECT_EQ (welcomePageOf (wizard).location.getText(), why + "\nSample data: " + goesTo.getFullPathName());
            // Refusals are announced once at high priority, hence the suffix.
            EXPECT_EQ (announcements.heard, juce::StringArray (welcomePageOf (wizard).location.getText() + " (at once)"));
            EXPECT_TRUE (wizard.component->log->getText().contains ("Data folder refused: " + c.folder.getFullPathName() + ": " + why));
        }
    }

    if (small.mounted)
    {
        // Only with the file system mounted can the reason be checked to be about space: 256 KiB
        // does not fit in 64 KiB.
        EXPECT_TRUE (component.engine.checkDataRoot (*component.checked, small.mountPoint).why.startsWith ("Not enough free space"));
    }
}

TEST (WizardLocation, TheFolderChooserOpensInTheWindowFromTheKeyboard)
{
    // Without `which` on the PATH the framework finds no system dialog and shows its own, inside the window.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // PATH is overwritten for the test; RestorePath's destructor puts it back even when an ASSERT
    // returns early.
    setenv ("PATH", "/nonexistent", 1);
    struct RestorePath { juce::String path; ~RestorePath() { setenv ("PATH", path.toRawUTF8(), 1); } } restore { path };

    OnScreenWizard wizard (MonolithContent {});
    ASSERT_TRUE (wizard.focused);
    ASSERT_TRUE (wizard.waitForPage (1));
    int quits = 0;
    // Counts quits instead of quitting, so Escape reaching Cancel would show up as a count.
    wizard.footer().onCancel = [&quits] { ++quits; };

    // Looks only at direct children of the component and gives nullptr while no chooser is open.
    const auto dialog = [&wizard]() -> juce::FileChooserDialogBox*
    {
        for (auto* child : wizard.component->getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                return box;

        return nullptr;
    };

    // Clicks every TextButton with that text anywhere in the chooser; dialog() is dereferenced, so
    // call only while it is open.
    const auto pressDialogButton = [&] (const juce::String& text)
    {
        for (auto* child : descendantsOf (*dialog()))
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text)
                    button->triggerClick();
    };

    // Shift+Tab from Install reaches "Change location…", Space opens the chooser. Escape belongs to
    // the chooser (whose Cancel takes it from the system's key state, which these keys leave alone):
    // it must not reach the page, where it would press Cancel and quit.
    wizard.press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    ASSERT_EQ (wizard.focusedName(), InstallerComponent::WelcomePage::changeLocationText);
    wizard.press (juce::KeyPress::spaceKey);
    ASSERT_TRUE (wizard.waitFor ([&] { return dialog() != nullptr && dialog()->isShowing(); }));
    wizard.press (juce::KeyPress::escapeKey);
    EXPECT_EQ (quits, 0) << "Escape in the chooser leaves the installer running";
    // The chooser is closed with its own Cancel button, since the synthesised Escape does not
    // close it.
    pressDialogButton ("Cancel");
    ASSERT_TRUE (wizard.waitFor ([&] { return dialog() == nullptr || ! dialog()->isShowing(); }));
    EXPECT_EQ (wizard.component->currentPage, 1);
    // The cancelled chooser leaves no choice, so nothing is shown beneath the message.
    EXPECT_EQ (wizard.component->chosenDataRoot, juce::File());
    EXPECT_FALSE (welcomePageOf (wizard).location.isVisible());

    // Again, a folder typed in and Open pressed.
    const auto chosen = wizard.sandbox.folder.getChildFile ("typed");
    ASSERT_TRUE (chosen.createDirectory());
    // The option slot's button opens the chooser as well.
    wizard.footer().buttons[InstallerComponent::Footer::optionSlot].triggerClick();
    ASSERT_TRUE (wizard.waitFor ([&] { return dialog() != nullptr && dialog()->isShowing(); }));

    // The filename field is the editable TextEditor whose parent is the FileBrowserComponent; the
    // typed path goes there.
    for (auto* editor : descendantsOf (*dialog()))
        if (auto* box = dynamic_cast<juce::TextEditor*> (editor))
            if (! box->isReadOnly() && box->getParentComponent() != nullptr
                && dynamic_cast<juce::FileBrowserComponent*> (box->getParentComponent()) != nullptr)
                box->setText (chosen.getFullPathName());

    pressDialogButton ("Open");

    // The choice arrives after the chooser closes, so the test waits for it.
    ASSERT_TRUE (wizard.waitFor ([&] { return wizard.component->chosenDataRoot == chosen; }));
    EXPECT_TRUE (welcomePageOf (wizard).location.getText().startsWith ("Sample data: " + chosen.getChildFile ("Alpha/Beta").getFullPathName()));
    setenv ("PATH", path.toRawUTF8(), 1);
    wizard.keepScreenshot ("welcome-location.png");
}

/*
 * Drives the installer wizard on screen through the Wizard helper, which runs a component over a
 * sandboxed monolith and folders, and checks pages, titles, labels, buttons, files and layout.
 * Page indices follow the flow the tests walk: 0 while the monolith is checked, 1 welcome, 2
 * licence, 3 installation, 4 finished and 5 error. A button click changes the page at once, but a
 * page changed by a job in the component's thread pool only appears later, so those expectations
 * wait through the message loop with waitForPage or runUntil. Other tests cancel, quit or fail at
 * chosen moments and check what the component leaves in the sandbox's folders.
 */
#include "WizardTestSupport.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TestArchives.h"

#include <iostream>

#include "ui/ErrorPage.h"
#include "ui/EulaPage.h"
#include "ui/JobPage.h"
#include "ui/WelcomePage.h"

using namespace WizardTestSupport;

namespace
{
juce::Rectangle<int> boundsOf (const juce::Component& c)   { return c.getBounds(); }
}

TEST (WizardFlow, FullInstallWithLicenceGoesThroughEveryPageAndBack)
{
    // withLicence gives a monolith with a licence, which adds the EULA page between welcome and
    // installation.
    Wizard wizard (withLicence ("Licence text"));
    auto& component = *wizard.component;

    EXPECT_EQ (component.getName(), "InstallerComponent");
    EXPECT_EQ (component.getWidth(), 640);
    EXPECT_EQ (component.getHeight(), 480);
    // Nothing has run the message loop yet, so the check's job cannot have ended.
    EXPECT_EQ (component.currentPage, 0) << "the check starts inside the constructor";
    EXPECT_EQ (wizard.header().title.getText(), "Welcome");
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "Cancel" }));
    EXPECT_EQ (wizard.window.getName(), "Installer");

    ASSERT_TRUE (wizard.waitForPage (1));
    // The window takes the instrument's name only once the check has read it.
    EXPECT_EQ (wizard.window.getName(), "Beta Installer");
    EXPECT_EQ (wizard.header().title.getText(), "Welcome");
    EXPECT_EQ (wizard.labelText(), "Beta is ready to be installed on your computer");
    // visibleButtons lists the buttons left to right, while click counts from the right.
    // buttons[0] is the rightmost, so here click (0) is Cancel, click (1) is Install and click (2)
    // is the location button.
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray (InstallerComponent::WelcomePage::changeLocationText, "Install", "Cancel"));
    EXPECT_FALSE (wizard.footer().progressBar.isVisible());

    wizard.click (1);
    ASSERT_EQ (component.currentPage, 2);
    EXPECT_EQ (wizard.header().title.getText(), "EULA");
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "< Back", "Accept", "Cancel" }));
    auto* eula = dynamic_cast<InstallerComponent::EulaPage*> (component.page.get());
    ASSERT_NE (eula, nullptr);
    EXPECT_EQ (eula->editor.getText(), "Licence text");
    EXPECT_TRUE (eula->editor.isReadOnly());

    const auto* firstWelcome = component.page.get();
    // click (2) is Back. The welcome page comes back as a new component, not the one shown first.
    wizard.click (2);
    ASSERT_EQ (component.currentPage, 1);
    EXPECT_NE (component.page.get(), firstWelcome);
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray (InstallerComponent::WelcomePage::changeLocationText, "Install", "Cancel"));

    wizard.click (1);
    ASSERT_EQ (component.currentPage, 2);
    wizard.click (1);
    // Accepting starts the installation job, and page 3 shows at once, before the job has done
    // anything.
    EXPECT_EQ (component.currentPage, 3);
    EXPECT_EQ (wizard.header().title.getText(), "Installation");
    EXPECT_EQ (wizard.labelText(), "Installation in progress");
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "Cancel" }));

    ASSERT_TRUE (wizard.waitForPage (4));
    EXPECT_EQ (wizard.header().title.getText(), "Finished");
    EXPECT_EQ (wizard.labelText(), "Installation finished");
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "OK" }));
    EXPECT_FALSE (wizard.footer().progressBar.isVisible());

    const auto& folders = wizard.sandbox.folders();
    // The monolith lands as <data root>/Alpha/Beta/Beta.rom and the bundle below <VST3
    // root>/Alpha.
    EXPECT_TRUE (folders.dataRoot.getChildFile ("Alpha/Beta/Beta.rom").existsAsFile());
    EXPECT_EQ (folders.vst3Root.getChildFile ("Alpha/Beta.vst3/desktop.ini").loadFileAsString(), "icon");

    // Without an application object the quit request goes nowhere: the page stays.
    wizard.click (0);
    EXPECT_EQ (component.currentPage, 4);

    // The component's log records its start and the monolith it found.
    const auto log = component.log->getText();
    EXPECT_TRUE (log.contains ("<InstallerComponent> Starting installer"));
    EXPECT_TRUE (log.contains ("<InstallerComponent> Monolith found: " + wizard.monolith.getFullPathName()));
}

TEST (WizardFlow, WithoutLicenceInstallSkipsTheEulaPage)
{
    // The second argument is the engine's pause after each step, in milliseconds.
    Wizard wizard (MonolithContent {}, 200);
    ASSERT_TRUE (wizard.waitForPage (1));
    // Without a licence, the welcome page's next page is the installation itself.
    EXPECT_EQ (wizard.footer().nextPage, 3);

    wizard.click (1);
    EXPECT_EQ (wizard.component->currentPage, 3);

    // The installation pauses after each stage, so the timer sees it running and shows the bar.
    EXPECT_TRUE (MessageLoop::runUntil ([&wizard] { return wizard.footer().progressBar.isVisible(); }));
    // The footer's progress is a fraction from 0 to 1.
    EXPECT_GE (wizard.footer().progressValue, 0.0);
    EXPECT_LE (wizard.footer().progressValue, 1.0);

    ASSERT_TRUE (wizard.waitForPage (4));
    EXPECT_TRUE (wizard.sandbox.folders().dataRoot.getChildFile ("Alpha/Beta/Beta.rom").existsAsFile());
}

TEST (WizardFlow, CancelOnAQuittingPageKeepsThePageWithoutApplication)
{
    Wizard wizard (withLicence ("x"));
    ASSERT_TRUE (wizard.waitForPage (1));
    // Cancel on the welcome page, and then on the licence page, each asks the application to quit;
    // with no application, the page stays.
    wizard.click (0);
    EXPECT_EQ (wizard.component->currentPage, 1);
    wizard.click (1);
    wizard.click (0);
    EXPECT_EQ (wizard.component->currentPage, 2);
}

TEST (WizardFlow, CancelDuringInstallationStopsTheJobAndReportsTheInterruption)
{
    // A 400 ms pause per step leaves time to press Cancel while the job runs.
    Wizard wizard (MonolithContent {}, 400);
    ASSERT_TRUE (wizard.waitForPage (1));
    const auto before = snapshotOf (wizard.sandbox.folders().dataRoot);
    wizard.click (1);
    ASSERT_EQ (wizard.component->currentPage, 3);

    wizard.click (0);
    EXPECT_EQ (wizard.component->currentPage, 3) << "the page stays until the job has ended";

    // Once the job has stopped, the error page reports the interruption.
    ASSERT_TRUE (wizard.waitForPage (5));
    EXPECT_EQ (wizard.component->errorType, InstallerComponent::interrupted);
    EXPECT_EQ (wizard.labelText(), "Installation interrupted");
    // The data root is as it was before and the VST3 root is empty, so the interrupted
    // installation left nothing behind.
    EXPECT_EQ (snapshotOf (wizard.sandbox.folders().dataRoot), before);
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().vst3Root).empty());
}

TEST (WizardFlow, CancelBeforeTheInstallationHasStartedReportsTheInterruption)
{
    // The pool's only worker is kept busy, so that the installation still waits in the pool when Cancel
    // comes; the pool then drops it without running it, and the page must not wait for it forever.
    juce::WaitableEvent workerFree;
    Wizard wizard (MonolithContent {});
    // The worker is freed on every way out of the test, including a failed assertion, so the
    // blocking job cannot hold the pool when the wizard goes.
    const juce::ScopeGuard freeTheWorker { [&workerFree] { workerFree.signal(); } };
    ASSERT_TRUE (wizard.waitForPage (1));

    wizard.component->threadPool.addJob ([&workerFree] { workerFree.wait(); });
    wizard.click (1);
    ASSERT_EQ (wizard.component->currentPage, 3);
    wizard.click (0);
    // The worker is freed only after Cancel, by which time the installation has been dropped from
    // the pool.
    workerFree.signal();

    ASSERT_TRUE (wizard.waitForPage (5));
    EXPECT_EQ (wizard.component->errorType, InstallerComponent::interrupted);
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().dataRoot).empty());
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().vst3Root).empty());
}

TEST (WizardFlow, FailedChecksShowTheErrorPage)
{
    // code is the error type the failed check must set.
    struct Case { const char* name; MonolithContent content; int code; };
    MonolithContent noState, noVst3, noCompany;
    noState.state = {};
    noVst3.vst3 = {};
    // A state with an empty company name also fails as invalid data.
    noCompany.state = makeState ("Beta", {});

    for (const auto& c : { Case { "no state", noState, 1 }, Case { "no VST3", noVst3, 2 }, Case { "no company", noCompany, 1 } })
    {
        SCOPED_TRACE (c.name);
        Wizard wizard (c.content);
        ASSERT_TRUE (wizard.waitForPage (5));
        EXPECT_EQ ((int) wizard.component->errorType, c.code);
        EXPECT_EQ (wizard.header().title.getText(), "Error");
        EXPECT_EQ (wizard.labelText(), "Missing or invalid installer data");
        EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "Copy Report", "OK" }));
        // The window keeps its plain name, since no instrument was accepted.
        EXPECT_EQ (wizard.window.getName(), "Installer");
    }
}

TEST (WizardFlow, DamagedMonolithFailsTheCheck)
{
    Wizard wizard (MonolithContent {});
    // The first component is destroyed before the monolith is overwritten, so its check cannot
    // read the file halfway. The new component then checks the damaged file from the start.
    wizard.component.reset();
    wizard.monolith.replaceWithText ("this is not a monolith at all");
    wizard.component = std::make_unique<InstallerComponent> (wizard.window, std::make_unique<TestFolders> (wizard.sandbox.folder));

    ASSERT_TRUE (wizard.waitForPage (5));
    EXPECT_EQ (wizard.component->errorType, InstallerComponent::invalidData);
    EXPECT_EQ (wizard.labelText(), "Missing or invalid installer data");
}

TEST (WizardErrorPage, MessageForEveryCode)
{
    Wizard wizard (MonolithContent {});
    ASSERT_TRUE (wizard.waitForPage (1));

    // Codes 0, 7 and -1 give an empty label. Codes 1 and 2 share the data message, and codes 3 to
    // 5 share the failure message.
    const std::pair<int, const char*> cases[] = {
        { 0, "" },
        { 1, "Missing or invalid installer data" },
        { 2, "Missing or invalid installer data" },
        { 3, "Installation failed" },
        { 4, "Installation failed" },
        { 5, "Installation failed" },
        { 6, "Installation interrupted" },
        { 7, "" },
        { 13, "Not enough free space for the sample data" },
        { -1, "" },
    };

    for (const auto& [code, text] : cases)
    {
        // The page is built directly, so any integer can be given, even one outside the
        // enumeration.
        InstallerComponent::ErrorPage page (*wizard.component, static_cast<InstallerComponent::ErrorType> (code));
        EXPECT_EQ (page.label.getText(), juce::String (text)) << code;
    }
}

TEST (WizardErrorPage, CopyReportCopiesTheLogAndChangesTheLabel)
{
    MonolithContent noVst3;
    noVst3.vst3 = {};
    Wizard wizard (noVst3);
    ASSERT_TRUE (wizard.waitForPage (5));

    // Putting other text on the clipboard first proves that Copy Report replaced it.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    // click (1) is Copy Report, which sits left of OK.
    wizard.click (1);

    const auto log = wizard.component->log->getText();
    EXPECT_TRUE (log.contains ("Cannot find VST3 binary in monolith"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), log);
    EXPECT_EQ (wizard.labelText(), "Error report is copied to clipboard");
    EXPECT_EQ (wizard.component->currentPage, 5);

    // A second press changes nothing.
    wizard.click (1);
    EXPECT_EQ (wizard.labelText(), "Error report is copied to clipboard");
}

TEST (WizardErrorPage, ASecondFailureKeepsTheShownMessage)
{
    MonolithContent noVst3;
    noVst3.vst3 = {};
    Wizard wizard (noVst3);
    ASSERT_TRUE (wizard.waitForPage (5));
    const auto* shown = wizard.component->page.get();

    // The error type follows the new failure, while the page and its message stay those of the
    // first.
    wizard.component->showErrorPage (InstallerComponent::interrupted);
    EXPECT_EQ (wizard.component->errorType, InstallerComponent::interrupted);
    EXPECT_EQ (wizard.component->page.get(), shown);
    EXPECT_EQ (wizard.labelText(), "Missing or invalid installer data");
}

TEST (WizardComponent, ShowPageWithTheShownIndexChangesNothing)
{
    Wizard wizard (MonolithContent {});
    ASSERT_TRUE (wizard.waitForPage (1));
    const auto* shown = wizard.component->page.get();
    // These are button states no page would set. showPage for the shown index must leave them,
    // which proves the footer was not rebuilt.
    wizard.footer().buttons[2].setVisible (true);
    wizard.footer().buttons[0].setEnabled (false);

    wizard.component->showPage (1);

    EXPECT_EQ (wizard.component->page.get(), shown);
    EXPECT_TRUE (wizard.footer().buttons[2].isVisible());
    EXPECT_FALSE (wizard.footer().buttons[0].isEnabled());
}

TEST (WizardComponent, InputCheckAfterASuccessfulCheckStartsNoJob)
{
    Wizard wizard (MonolithContent {});
    ASSERT_TRUE (wizard.waitForPage (1));

    // Going back to the check page after a successful check must not check again.
    wizard.component->showPage (0);
    auto* checkPage = dynamic_cast<InstallerComponent::JobPage*> (wizard.component->page.get());
    ASSERT_NE (checkPage, nullptr);
    EXPECT_EQ (checkPage->job, nullptr);
    EXPECT_EQ (wizard.visibleButtons(), juce::StringArray ({ "Cancel" }));

    // Whatever showing the page posted has been handled, and still no job runs.
    ASSERT_TRUE (MessageLoop::deliverPosted());
    EXPECT_EQ (wizard.component->currentPage, 0);
    EXPECT_EQ (wizard.component->threadPool.getNumJobs(), 0);
}

namespace
{
/** A monolith whose copies take long enough to be caught in the middle. */
MonolithContent slowToCopyMonolith()
{
    // 96 MiB of random bytes, which compression cannot shrink, so every copy has to move all of
    // them.
    juce::MemoryBlock code (96u << 20);
    juce::Random (9).fillBitsRandomly (code.getData(), code.getSize());
    MonolithContent content;
    // The entry text is empty and data is given with the default method 0, so the bytes are stored
    // as they are.
    content.vst3 = makeRawZip ({ { "Beta.vst3/Contents/x86_64-win/Beta.vst3", "", code } });
    return content;
}

/** Runs the message loop until a file (not just a folder) has appeared below `folder`. */
bool waitForFileIn (const juce::File& folder)
{
    // Folders may be made before any copying starts, so only a file shows that a copy has begun.
    return MessageLoop::runUntil ([&folder] { return ! folder.findChildFiles (juce::File::findFiles, true).isEmpty(); });
}

/** Destroys the wizard's component as closing the window does, and says how long that took. */
double quit (Wizard& wizard)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Destroying the component stops its work, and the printed time shows how long stopping the
    // copy took.
    wizard.component.reset();
    return juce::Time::getMillisecondCounterHiRes() - started;
}
} // namespace

TEST (WizardComponent, QuittingDuringTheInstallationStopsTheCopyAndLeavesTheTargetsAsTheyWere)
{
    Wizard wizard (slowToCopyMonolith());
    ASSERT_TRUE (wizard.waitForPage (1));
    wizard.click (1);
    ASSERT_EQ (wizard.component->currentPage, 3);

    auto* installing = dynamic_cast<InstallerComponent::JobPage*> (wizard.component->page.get());
    ASSERT_NE (installing, nullptr);
    ASSERT_NE (installing->job, nullptr);
    // Quit once the monolith's copy has begun.
    ASSERT_TRUE (waitForFileIn (wizard.sandbox.folders().dataRoot));

    // The sanitizer run also catches a worker that outlives the model or the log.
    const auto milliseconds = quit (wizard);
    std::cout << "quit during the installation took " << milliseconds << " ms\n";

    // No data, plug-in or temporary item remains.
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().dataRoot).empty());
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().vst3Root).empty());
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().temporary).empty());
}

TEST (WizardComponent, QuittingDuringTheCheckStopsTheArchiveCopy)
{
    // The component starts the check as it is made; quit while it copies the archive out.
    Wizard wizard (slowToCopyMonolith());
    // The check's copy of the archive is the first file to appear in the temporary folder.
    ASSERT_TRUE (waitForFileIn (wizard.sandbox.folders().temporary));

    const auto milliseconds = quit (wizard);
    std::cout << "quit during the check took " << milliseconds << " ms\n";

    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().temporary).empty());
    EXPECT_TRUE (snapshotOf (wizard.sandbox.folders().dataRoot).empty());
}

TEST (WizardLayout, StripsPageAndButtonsFollowTheSize)
{
    Wizard wizard (withLicence ("x"));
    ASSERT_TRUE (wizard.waitForPage (1));
    wizard.click (1);
    ASSERT_EQ (wizard.component->currentPage, 2);

    auto& footer = wizard.footer();
    // The header is 80 high, the footer 60 at the bottom, and the page lies between: 480 - 80 - 60
    // = 340.
    EXPECT_EQ (boundsOf (wizard.header()), juce::Rectangle<int> (0, 0, 640, 80));
    EXPECT_EQ (boundsOf (wizard.header().title), juce::Rectangle<int> (0, 0, 640, 80));
    EXPECT_EQ (boundsOf (wizard.header().separator), juce::Rectangle<int> (12, 79, 616, 1));
    EXPECT_EQ (boundsOf (footer), juce::Rectangle<int> (0, 420, 640, 60));
    // Buttons are 80 wide, placed right to left, 18 from the right edge and 5 apart: 640 - 18 - 80
    // = 542, 542 - 5 - 80 = 457, 457 - 5 - 80 = 372.
    EXPECT_EQ (boundsOf (footer.buttons[0]), juce::Rectangle<int> (542, 18, 80, 24));
    EXPECT_EQ (boundsOf (footer.buttons[1]), juce::Rectangle<int> (457, 18, 80, 24));
    EXPECT_EQ (boundsOf (footer.buttons[2]), juce::Rectangle<int> (372, 18, 80, 24));
    EXPECT_EQ (boundsOf (footer.progressBar), juce::Rectangle<int> (30, 18, 240, 24));
    // Separators leave 12 pixels on each side: 640 - 24 = 616.
    EXPECT_EQ (boundsOf (footer.separator), juce::Rectangle<int> (12, 0, 616, 1));
    EXPECT_EQ (boundsOf (*wizard.component->page), juce::Rectangle<int> (0, 80, 640, 340));

    struct Size { int w, h; juce::Rectangle<int> page; };
    // At 1000 x 700 the page is 700 - 140 = 560 high. At 300 x 100 the two strips need more than
    // the whole height, and the page is left 0 high rather than negative.
    for (const auto& s : { Size { 1000, 700, { 0, 80, 1000, 560 } }, Size { 300, 100, { 0, 80, 300, 0 } } })
    {
        wizard.component->setSize (s.w, s.h);
        EXPECT_EQ (boundsOf (wizard.header()), juce::Rectangle<int> (0, 0, s.w, 80));
        EXPECT_EQ (boundsOf (footer), juce::Rectangle<int> (0, s.h - 60, s.w, 60));
        EXPECT_EQ (boundsOf (*wizard.component->page), s.page);
        // The rightmost button keeps its 18-pixel margin, for example 1000 - 98 = 902.
        EXPECT_EQ (boundsOf (footer.buttons[0]), juce::Rectangle<int> (s.w - 98, 18, 80, 24));
    }
}

TEST (WizardLayout, ErrorPageWidensCopyReport)
{
    MonolithContent noVst3;
    noVst3.vst3 = {};
    Wizard wizard (noVst3);
    ASSERT_TRUE (wizard.waitForPage (5));

    EXPECT_EQ (boundsOf (wizard.footer().buttons[0]), juce::Rectangle<int> (542, 18, 80, 24));
    // Copy Report is 120 wide, so 542 - 5 - 120 = 417, and the third button is hidden.
    EXPECT_EQ (boundsOf (wizard.footer().buttons[1]), juce::Rectangle<int> (417, 18, 120, 24));
    EXPECT_FALSE (wizard.footer().buttons[2].isVisible());
}

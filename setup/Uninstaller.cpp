/*
 * Windows-only uninstaller that sits in an installation's data folder and removes that
 * installation. run() reads its own arguments, finds the company and instrument from where its
 * executable lives, and opens the optional --log report. It then asks for confirmation unless
 * quiet, holds the engine and uninstalls. After a successful removal it starts SelfRemoval, writes
 * the report and shows the outcome in a message box unless quiet. Each refusal before the engine
 * starts returns at once with nothing changed. The exit status is either an InstallerEngine result
 * or one of InstrumentSetup's own statuses.
 */
#include "setup/Uninstaller.h"

#if JUCE_WINDOWS

#include "engine/InstallerEngine.h"
#include "engine/ReportFile.h"
#include "engine/SelfRemoval.h"
#include "log/InstallerLog.h"
#include "setup/InstrumentSetup.h"

#include <windows.h>

namespace
{
// The box has no owner window, so MB_SETFOREGROUND is added to every style to bring it in front.
// The button pressed, such as IDYES, is returned.
int showMessage (const juce::String& title, const juce::String& text, UINT style)
{
    return MessageBoxW (nullptr, text.toWideCharPointer(), title.toWideCharPointer(), style | MB_SETFOREGROUND);
}
} // namespace

Uninstaller::Uninstaller (const juce::StringArray& arguments) : args (arguments)
{
}

Uninstaller::~Uninstaller() = default;

int Uninstaller::run()
{
    // Only the engine's quiet option and "--log PATH" are accepted, in any order. A --log with no
    // path after it, or any other argument, returns usageError before anything is looked at.
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == InstallerEngine::getUninstallerQuietOption())
            quiet = true;
        else if (args[i] == "--log" && i + 1 < args.size())
            logFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return InstrumentSetup::usageError;
    }

    // The folder is checked before the report is opened, so a misplaced uninstaller writes no
    // report.
    if (! findInstallation())
        return InstallerEngine::notInstalled;

    if (! openReport())
        return InstrumentSetup::reportNotWritten;

    // A declined question returns interrupted with nothing done. Quiet runs are never asked.
    if (! quiet && ! confirm())
        return InstallerEngine::interrupted;

    InstallerLog log;
    InstallerEngine engine;
    InstallerEngine::EngineWait wait;
    wait.seconds = InstallerEngine::defaultEngineWaitSeconds;
    // The uninstaller offers no --wait, so the engine is waited for only the default time.
    const auto started = engine.start (log, InstallerEngine::FrontEnd::uninstaller, wait);

    RunObserver observer;
    // Removal runs only when the engine is held. Otherwise removal stays a default RunOutcome,
    // which has no programs holding files.
    const auto removal = started == InstallerEngine::Engine::held ? engine.uninstall (company, instrument, observer) : RunOutcome();
    // busy becomes engineBusy, and any other start outcome becomes writeFailed.
    const auto result = started == InstallerEngine::Engine::held ? (int) removal.result
                      : started == InstallerEngine::Engine::busy ? (int) InstrumentSetup::engineBusy
                                                                 : (int) InstallerEngine::writeFailed;

    if (result == InstallerEngine::noError)
    {
        // The program's own copy is removed only after a successful uninstall. A failure here is
        // only logged and leaves result at noError, because the installation is already gone.
        const auto selfRemoval = SelfRemoval::start (company, instrument);

        if (selfRemoval.failed())
            log.write (InstallerLog::installerCategory, selfRemoval.getErrorMessage());
    }

    // The report is written after the self-removal step, so it includes that step's error line.
    writeReport (log);
    tell (result, log, removal.programsHoldingFiles);
    return result;
}

/** The installation is the one whose data folder holds this program: data root / company / instrument. */
bool Uninstaller::findInstallation()
{
    // For example, an executable in <data root>/Alpha/Beta/ gives instrument "Beta" and company
    // "Alpha".
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    instrument = folder.getFileName();
    company = folder.getParentDirectory().getFileName();

    if (folder.getParentDirectory().getParentDirectory() == SystemFolders().getDataRoot())
        return true;

    if (! quiet)
        showMessage ("Uninstall", "This uninstaller is not in an instrument's folder: "
                                  + folder.getFullPathName(), MB_OK | MB_ICONERROR);

    return false;
}

bool Uninstaller::confirm() const
{
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter does not remove anything.
    return showMessage ("Uninstall " + instrument, "Remove " + instrument + " by " + company + " from this computer?",
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Uninstaller::tell (int status, const InstallerLog& log, const juce::StringArray& holders) const
{
    if (quiet)
        return;

    // With filesInUse, the programs holding files are listed one per line when the system could
    // name them.
    if (status == InstallerEngine::filesInUse)
    {
        // Where the system cannot name the programs, the run's last line says that one may be using the plug-in.
        showMessage ("Uninstall " + instrument, holders.isEmpty() ? log.getLastMessage() + ". Nothing was changed."
                                                                  : "These programs are using files of " + instrument + ": close them and run the"
                                                                    " uninstaller again. Nothing was changed.\n\n" + holders.joinIntoString ("\n"),
                     MB_OK | MB_ICONWARNING);
        return;
    }

    // Any other failure shows the log's last line as the reason.
    if (status == InstallerEngine::noError)
        showMessage ("Uninstall " + instrument, instrument + " by " + company + " has been removed.", MB_OK | MB_ICONINFORMATION);
    else
        showMessage ("Uninstall " + instrument, instrument + " could not be removed, and nothing was changed:\n\n"
                                                + log.getLastMessage(), MB_OK | MB_ICONERROR);
}

/** Before anything is done, as instrument-setup does: a --log file that cannot be written stops the run. */
bool Uninstaller::openReport()
{
    // Without --log there is nothing to open, and the run goes on.
    if (logFile == juce::File())
        return true;

    auto result = juce::Result::ok();
    // On failure, ReportFile::create leaves report null and puts the reason in result.
    report = ReportFile::create (logFile, result);

    if (report == nullptr && ! quiet)
        showMessage ("Uninstall", "Cannot write the report to " + logFile.getFullPathName() + ": "
                                  + result.getErrorMessage(), MB_OK | MB_ICONERROR);

    return report != nullptr;
}

/** The removal is done by now: a report that cannot be written changes nothing of its outcome. */
void Uninstaller::writeReport (const InstallerLog& log)
{
    if (report != nullptr)
        report->write (log.getText());

    // Resetting releases the report once it is written, so a second call writes nothing.
    report.reset();
}

#endif

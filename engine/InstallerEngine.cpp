/*
 * Runs one front end's session with the engine. start() takes the cross-process engine lock,
 * either waiting for it as EngineWait says or deferring the wait, and runs the recovery once the
 * lock is held; engineAwaited and engineFailed record what it left undone. Every run that changes
 * an instrument (install, uninstall, moveData, relink) first passes readyToChange, which finishes
 * any deferred wait through awaitEngine and refuses an instrument that the recovery left
 * unfinished. Each run then builds its class from contextFor, which needs the log and the lock
 * that start() set. The read-only queries build their helpers on SystemFolders and never wait for
 * the lock.
 */
#include "engine/InstallerEngine.h"

#include "install/EngineLock.h"
#include "install/installed/InstalledFilesCheck.h"
#include "install/installed/InstalledInstruments.h"
#include "install/installed/UninstallerProgram.h"
#include "install/ProductVersion.h"
#include "log/InstallerLog.h"
#include "runs/DataMove.h"
#include "runs/Installation.h"
#include "runs/MonolithCheck.h"
#include "runs/Recovery.h"
#include "runs/Relink.h"
#include "runs/Removal.h"

#include <algorithm>
#include <limits>

namespace
{
// Looks only at the folder itself, not its subfolders, and does not follow symlinks; the sort
// fixes the order in which bestMatch breaks ties and from which findMonolith takes its fallback.
juce::Array<juce::File> listMonoliths (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.rom", juce::File::FollowSymlinks::no);

    // A fixed order, whatever order the file system lists them in: by name, in code-point order.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compare (b.getFileName()) < 0;
    });

    return files;
}

/** How well a monolith's name fits the installer's: "Beta.rom" beside "Beta Installer.exe" fits
    exactly; otherwise the longer the name that the installer's file name starts with, the better.
    -1 when the installer's file name does not start with it.
*/
int rankOf (const juce::File& rom, const juce::File& installer)
{
    // The name before ".rom": the framework takes a file named just ".rom" for one without an extension.
    const auto name = rom.getFileName().upToLastOccurrenceOf (".", false, false);

    // An exact fit returns the largest int, so it beats any length rank: "Beta.rom" gives the name
    // "Beta", and "Beta Installer" equals the name of "Beta Installer.exe" without its extension.
    if (name + " Installer" == installer.getFileNameWithoutExtension())
        return std::numeric_limits<int>::max();

    // The prefix test is case-sensitive and runs against the full file name. For "Beta Suite
    // Setup.exe", "Beta.rom" ranks 4, "Beta Suite.rom" ranks 10 and "Gamma.rom" ranks -1.
    return installer.getFileName().startsWith (name) ? name.length() : -1;
}

/** The best match among `files`, the first of them on a tie; none when nothing matches. */
juce::File bestMatch (const juce::Array<juce::File>& files, const juce::File& installer)
{
    juce::File best;
    // Starting at -1 means only a real match (rank 0 or more) replaces the empty file. The strict
    // > keeps the earliest of equal ranks, which in the sorted list is the first by name.
    auto bestRank = -1;

    for (const auto& f : files)
    {
        const auto rank = rankOf (f, installer);

        if (rank > bestRank)
        {
            best = f;
            bestRank = rank;
        }
    }

    // An empty juce::File when nothing ranked above -1; callers compare against juce::File() to
    // tell.
    return best;
}

} // namespace

InstallerEngine::InstallerEngine (std::unique_ptr<SystemFolders> foldersToUse)
    : folders (std::move (foldersToUse))
{
    // Every method dereferences folders without a check, and this assertion fires only in debug
    // builds.
    jassert (folders != nullptr);
}

InstallerEngine::~InstallerEngine() = default;

void InstallerEngine::write (const juce::String& message) const
{
    // Messages written before start() has set the log are dropped.
    if (log != nullptr)
        log->write (InstallerLog::installerCategory, message);
}

//==============================================================================
InstallerEngine::Engine InstallerEngine::start (InstallerLog& logToUse, FrontEnd frontEnd, const EngineWait& wait)
{
    // The engine keeps a pointer to the caller's log and does not own it, so the log must outlive
    // every later call.
    log = &logToUse;
    write (frontEnd == FrontEnd::uninstaller ? "Starting uninstaller" : "Starting installer");

    auto engine = takeEngine();

    if (engine == Engine::busy)
    {
        write ("Waiting for another installation on this machine to finish");

        // The callback fires once, before polling begins, and only when a wait will actually
        // happen.
        if (wait.seconds > 0 && wait.waiting != nullptr)
            wait.waiting();

        // The deadline is absolute: with seconds 5 and a clock at 1000 ms, polling stops at 6000
        // ms. The stop test never fires, so only the lock or the deadline ends the wait.
        if (wait.seconds > 0)
            engine = waitForEngine (juce::Time::getMillisecondCounterHiRes() + wait.seconds * 1000.0, [] { return false; });

        if (engine == Engine::busy && wait.seconds > 0)
            write ("Another installation on this machine did not finish within " + juce::String (wait.seconds) + " seconds");
    }

    // A lock that is still busy, whether seconds was 0 or the wait timed out, leaves engineAwaited
    // set, so the first long operation waits again with no deadline.
    engineAwaited = engine == Engine::busy;
    engineFailed = engine == Engine::failed;

    // The recovery runs only with the lock held; when the engine is busy, awaitEngine runs it once
    // it finally gets the lock.
    if (engine == Engine::held)
        recover();

    return engine;
}

InstallerEngine::Engine InstallerEngine::start (InstallerLog& logToUse, FrontEnd frontEnd)
{
    // A default EngineWait has seconds 0: start tries the lock once and does not wait here.
    return start (logToUse, frontEnd, EngineWait());
}

InstallerEngine::Engine InstallerEngine::takeEngine()
{
    auto outcome = EngineLock::Outcome::failed;
    auto result = juce::Result::ok();
    // Each attempt replaces engineLock with what take returns, so the last attempt decides what
    // contextFor dereferences.
    engineLock = EngineLock::take (folders->getStateFolder(), outcome, result);

    if (outcome == EngineLock::Outcome::failed)
        write ("Cannot take the installer's lock: " + result.getErrorMessage());

    return outcome == EngineLock::Outcome::taken ? Engine::held
         : outcome == EngineLock::Outcome::busy  ? Engine::busy
                                                 : Engine::failed;
}

InstallerEngine::Engine InstallerEngine::waitForEngine (double deadline, const std::function<bool()>& shouldStop)
{
    constexpr int pollMs = 100;

    for (;;)
    {
        const auto engine = takeEngine();

        // The lock is tried before the stop and the deadline are checked, so a deadline already
        // past still gets one attempt. That attempt's result is returned: busy when the wait timed
        // out or was stopped.
        if (engine != Engine::busy || shouldStop() || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return engine;

        juce::Thread::sleep (pollMs);
    }
}

InstallerEngine::Result InstallerEngine::awaitEngine (RunObserver& observer)
{
    if (engineFailed)
        return writeFailed;

    if (! engineAwaited)
        return noError;

    // The largest double never passes as a deadline, so only the lock, a failure or
    // observer.shouldStop() ends this wait, polled every 100 ms.
    const auto engine = waitForEngine (std::numeric_limits<double>::max(), [&observer] { return observer.shouldStop(); });

    if (engine == Engine::busy)
        return interrupted;

    engineAwaited = false;
    // A failure sticks: later calls return writeFailed at once without trying the lock.
    engineFailed = engine == Engine::failed;

    if (engineFailed)
        return writeFailed;

    // Recovery runs here, before readyToChange reads unfinished, so a deferred start still refuses
    // an instrument that the recovery left half done.
    recover();
    return noError;
}

void InstallerEngine::recover()
{
    Recovery recovery (*folders, [this] (const juce::String& line) { write (line); });
    recovery.run();
    // Replaces the previous list; refuseIfUnfinished reads it for every change that follows.
    unfinished = recovery.getUnfinished();
}

InstallerEngine::Result InstallerEngine::readyToChange (const juce::String& company, const juce::String& instrument, RunObserver& observer)
{
    if (const auto engine = awaitEngine (observer); engine != noError)
        return engine;

    // The wait must come first, because unfinished is filled only by a recovery that runs once the
    // lock is held.
    return refuseIfUnfinished (company, instrument);
}

InstallerEngine::Result InstallerEngine::refuseIfUnfinished (const juce::String& company, const juce::String& instrument) const
{
    for (const auto& journal : unfinished)
    {
        // Matching is exact and case-sensitive on both names.
        if (journal.company == company && journal.instrument == instrument)
        {
            write ("The interrupted installation of " + instrument + " by " + company + " could not be finished (" + journal.why
                   + "): nothing was changed; close every program that has the plug-in loaded, then start again");
            return writeFailed;
        }
    }

    return noError;
}

RunContext InstallerEngine::contextFor (RunObserver& observer) const
{
    jassert (log != nullptr && engineLock != nullptr);
    // The pause is read once, so a run keeps the value it started with.
    return { *folders, *log, observer, *engineLock, stepPauseMs.load() };
}

InstallerEngine::CheckResult InstallerEngine::check (const juce::File& monolith, RunObserver& observer)
{
    CheckResult checked;
    // A check only waits for the engine; unlike the runs that change an instrument, it skips the
    // test for unfinished journals.
    checked.result = awaitEngine (observer);

    if (checked.result != noError)
        return checked;

    MonolithCheck run (contextFor (observer), monolith);
    checked.result = run.run().result;
    checked.monolith = run.takeChecked();
    return checked;
}

RunOutcome InstallerEngine::install (CheckedMonolith& monolith, const juce::File& chosenDataRoot, RunObserver& observer)
{
    if (const auto ready = readyToChange (monolith.companyName, monolith.instrumentName, observer); ready != noError)
        return RunOutcome::of (ready);

    // Without a choice a lack of room is the copy's to find, as it always was.
    const auto place = checkDataRoot (monolith, chosenDataRoot);

    // Every failure is refused except a lack of room with no root chosen (an empty
    // chosenDataRoot); that case goes on, and the copy finds the shortage itself.
    if (place.result != noError && ! (place.result == notEnoughSpace && chosenDataRoot == juce::File()))
    {
        write (place.why);
        return RunOutcome::of (place.result);
    }

    // dataFolder is root / company / instrument, so two getParentDirectory calls give the root
    // back: D:/Data/Acme/Beta yields D:/Data.
    return Installation (contextFor (observer), monolith, place.dataFolder.getParentDirectory().getParentDirectory()).run();
}

RunOutcome InstallerEngine::uninstall (const juce::String& company, const juce::String& instrument, RunObserver& observer)
{
    if (const auto ready = readyToChange (company, instrument, observer); ready != noError)
        return RunOutcome::of (ready);

    return Removal (contextFor (observer), company, instrument).run();
}

RunOutcome InstallerEngine::moveData (const juce::String& company, const juce::String& instrument, const juce::File& dataRoot,
                                      RunObserver& observer)
{
    if (const auto ready = readyToChange (company, instrument, observer); ready != noError)
        return RunOutcome::of (ready);

    return DataMove (contextFor (observer), company, instrument, dataRoot).run();
}

RunOutcome InstallerEngine::relink (const juce::String& company, const juce::String& instrument, const juce::File& dataRoot,
                                    RunObserver& observer)
{
    if (const auto ready = readyToChange (company, instrument, observer); ready != noError)
        return RunOutcome::of (ready);

    return Relink (contextFor (observer), company, instrument, dataRoot).run();
}

//==============================================================================
juce::File InstallerEngine::findMonolith()
{
    const auto installer = folders->getInstallerExecutable();

    write ("Installer path: " + installer.getFullPathName());

    const auto besideInstaller = listMonoliths (installer.getParentDirectory());

    if (! besideInstaller.isEmpty())
    {
        const auto match = bestMatch (besideInstaller, installer);
        // Beside the installer a file that does not fit is still taken: with only Gamma.rom beside
        // Beta Installer.exe, Gamma.rom is returned, being first by name.
        return match != juce::File() ? match : besideInstaller.getFirst();
    }

    // Downloads is searched before the desktop, and a file is taken there only when its name fits
    // the installer's.
    for (const auto& folder : { folders->getDownloadsFolder(), folders->getDesktopFolder() })
    {
        const auto match = bestMatch (listMonoliths (folder), installer);

        if (match != juce::File())
            return match;
    }

    // An empty file when no place had a monolith to take.
    return {};
}

//==============================================================================
DataPlace::RootCheck InstallerEngine::checkDataRoot (const CheckedMonolith& monolith, const juce::File& dir) const
{
    // The monolith's size goes with the folder, so checkRoot can weigh it against the drive's free
    // space.
    return DataPlace (*folders, monolith.companyName, monolith.instrumentName).checkRoot (dir, monolith.source.getSize());
}

//==============================================================================
std::vector<InstalledInstrument> InstallerEngine::list (juce::StringArray& problems) const
{
    // A new InstalledInstruments is built on every call, so each listing reads the records afresh.
    return InstalledInstruments (*folders).findAll (problems);
}

InstallerEngine::Result InstallerEngine::find (const juce::String& company, const juce::String& instrument,
                                               InstalledInstrument& installation, juce::String& problem) const
{
    return InstalledInstruments (*folders).find (company, instrument, installation, problem);
}

InstallationStatus InstallerEngine::status (const juce::String& company, const juce::String& instrument) const
{
    InstallationStatus status;
    status.found = find (company, instrument, status.installation, status.problem);

    // When the installation is missing or unreadable, the status holds only the find result and
    // its problem.
    if (status.found != noError)
        return status;

    const InstalledFilesCheck check (status.installation);

    // monolithCrc keeps its default when the record lists no monolith.
    if (const auto* monolith = check.findMonolith())
        status.monolithCrc = monolith->crc;

    status.changes = check.findChanges();
    return status;
}

bool InstallerEngine::isInstalledAsIs (const CheckedMonolith& monolith) const
{
    return InstalledFilesCheck::isInstalledAsIs (*folders, monolith.companyName, monolith.instrumentName, monolith.file);
}

juce::File InstallerEngine::getDefaultDataFolder (const juce::String& company, const juce::String& instrument) const
{
    return DataPlace (*folders, company, instrument).getDefaultFolder();
}

juce::String InstallerEngine::getVersion()
{
    return ProductVersion::get();
}

const char* InstallerEngine::getUninstallerQuietOption() noexcept
{
    return UninstallerProgram::quietOption;
}

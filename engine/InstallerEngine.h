#pragma once

// engine/ is the engine's face: InstallerEngine, the one class every front end calls. Below it, runs/ holds
// the runs it starts, each a class of its own given a RunContext; below those, install/ the engine's shared
// rules and its transaction/, payload/ and installed/ layers.

#include "engine/InstallationStatus.h"
#include "runs/CheckedMonolith.h"
#include "runs/DataPlace.h"
#include "runs/Recovery.h"
#include "runs/RunContext.h"
#include "runs/RunOutcome.h"

#include <atomic>
#include <functional>
#include <memory>

class EngineLock;
class InstallerLog;

/** What every front end calls (the wizard, instrument-setup and the uninstaller): start, the discovery of a
    monolith, its check, the installation of what the check proved, and the runs on an installed instrument
    (uninstall, a move of its data, a relink). Each long operation is a run of its own, followed through a
    RunObserver; what it tells the front end comes back as its value. The engine keeps no state of a run:
    the front end keeps what it shows.
*/
class InstallerEngine : public InstallerResult
{
public:
    explicit InstallerEngine (std::unique_ptr<SystemFolders> folders = std::make_unique<SystemFolders>());
    ~InstallerEngine();

    /** The programs that start the engine, each with the first line of its log. */
    enum class FrontEnd { installer, uninstaller };

    /** How start() waits for the engine while another program on the machine holds it. */
    struct EngineWait
    {
        /** How long start() waits, in seconds. With 0 it takes the engine only when it is free; otherwise
            the first long operation waits for it, on the thread that runs it, until it is asked to stop.
        */
        int seconds = 0;

        /** Called once when start() begins to wait (with `seconds` above 0): a console says so. */
        std::function<void()> waiting;
    };

    /** How long a program without a window waits for the engine unless told otherwise: a few minutes. */
    static constexpr int defaultEngineWaitSeconds = 300;

    /** What start() found: the engine held (and the recovery run), held by another program, or not to be
        had because the state folder cannot be used (the log says why).
    */
    enum class Engine { held, busy, failed };

    /** How every front end begins, before it shows anything: points the engine at `log`, writes the front
        end's first line ("Starting installer" or "Starting uninstaller"), takes the engine lock
        (EngineLock), which the engine then holds until it is destroyed, and recovers: finishes or undoes
        every run that a kill or a power cut interrupted and removes what it left behind. While another
        program holds the lock it waits as `wait` says; the recovery runs only once the lock is held.
    */
    Engine start (InstallerLog& log, FrontEnd frontEnd, const EngineWait& wait);

    /** start() that leaves the wait to the first long operation: how the wizard starts. */
    Engine start (InstallerLog& log, FrontEnd frontEnd = FrontEnd::installer);

    /** Looks for a monolith next to the installer, then in Downloads and on the desktop; the first place
        with a match wins. In a place the best match wins: "Beta.rom" beside "Beta Installer.exe" (an exact
        match), else the longest name that the installer's file name starts with (case counts). Beside the
        installer a file that does not match is taken when nothing matches there. Ties, and the choice
        among files that do not match, go by file name in code-point order: the first wins.
    */
    juce::File findMonolith();

    /** What a check ends with: its result, and with noError what it proved and prepared. */
    struct CheckResult
    {
        Result result = noError;
        std::unique_ptr<CheckedMonolith> monolith;
    };

    /** Checks `monolith` and prepares names, targets, the plug-in archive, screenshot and licence
        (MonolithCheck). Milestones: 0, 0.2, 0.6, 0.8, 1.
    */
    CheckResult check (const juce::File& monolith, RunObserver& observer);

    /** What installing `monolith` with its data in `dir` would mean: the data folder it gives, the free
        space of its drive and the monolith's size, or why it cannot be used. An empty `dir` describes where
        the data goes without a choice: where the last installation of this instrument put it, else the
        default place. Changes nothing.
    */
    DataPlace::RootCheck checkDataRoot (const CheckedMonolith& monolith, const juce::File& dir) const;

    /** Installs what the check proved (Installation), its data in `chosenDataRoot` / company / instrument,
        with the default data folder a link to it; without a choice where the last installation put it,
        else the default place. A chosen root that cannot take it is refused before anything is written.
        The outcome names the programs holding files with filesInUse, and where the data went.
    */
    RunOutcome install (CheckedMonolith& monolith, const juce::File& chosenDataRoot, RunObserver& observer);

    /** Removes the installation of `instrument` by `company` (Removal): what its install record lists, or
        for an installation without one what its monolith's plug-in archive names, and on Windows its
        Installed apps entry; everything else in the company's folders stays. The outcome names what was
        kept.
    */
    RunOutcome uninstall (const juce::String& company, const juce::String& instrument, RunObserver& observer);

    /** Moves the data of the installation of `instrument` by `company` to `dataRoot` / company / instrument,
        as one transaction (DataMove); on any failure the data stays where it was.
    */
    RunOutcome moveData (const juce::String& company, const juce::String& instrument, const juce::File& dataRoot,
                         RunObserver& observer);

    /** Points the installation of `instrument` by `company` at the copy of its data that is already in
        `dataRoot` / company / instrument, copying no data (Relink).
    */
    RunOutcome relink (const juce::String& company, const juce::String& instrument, const juce::File& dataRoot,
                       RunObserver& observer);

    /** Every installation on this machine, by company and then instrument. Each record that cannot be read
        is one line in `problems`, and is left out. Reads only.
    */
    std::vector<InstalledInstrument> list (juce::StringArray& problems) const;

    /** The installation of `instrument` by `company`: noError; notInstalled when there is none; or
        invalidData, with `problem` saying why, when its record cannot be read. Reads only.
    */
    Result find (const juce::String& company, const juce::String& instrument, InstalledInstrument& installation,
                 juce::String& problem) const;

    /** What the installation of `instrument` by `company` is now: its record, and every listed file that is
        missing or not as recorded. Reads only.
    */
    InstallationStatus status (const juce::String& company, const juce::String& instrument) const;

    /** True when `monolith` is installed as it is, by this version of the installer, and the installation is
        intact: installing it again would change nothing.
    */
    bool isInstalledAsIs (const CheckedMonolith& monolith) const;

    /** The default data folder of `instrument` by `company`: default data root / company / instrument,
        where hosts look; a link when the data went elsewhere.
    */
    juce::File getDefaultDataFolder (const juce::String& company, const juce::String& instrument) const;

    /** The installer's version, as installations record it. */
    static juce::String getVersion();

    /** The option that makes the uninstaller an installation leaves on Windows remove it without asking or
        showing anything.
    */
    static const char* getUninstallerQuietOption() noexcept;

    /** The pause after each installation stage, so that every stage stays visible on a progress bar. */
    void setStepPause (int milliseconds) noexcept       { stepPauseMs = milliseconds; }

    const SystemFolders& getFolders() const noexcept    { return *folders; }

private:
    void write (const juce::String& message) const;

    /** Finishes or undoes every run that a kill or a power cut interrupted, and removes what it left
        behind (Recovery).
    */
    void recover();

    /** Tries to take the engine lock once, writing why when it cannot be had. */
    Engine takeEngine();

    /** Waits for the engine until it is held, `deadline` (milliseconds on the high-resolution clock)
        passes or `shouldStop` says so.
    */
    Engine waitForEngine (double deadline, const std::function<bool()>& shouldStop);

    /** For a long operation after a start() that left the wait to it: noError once the engine is held
        and the recovery run; interrupted when the observer asked to stop first; writeFailed when the
        engine cannot be had.
    */
    Result awaitEngine (RunObserver& observer);

    /** noError when a run may change `instrument` by `company`: the engine is held (awaitEngine) and nothing
        the recovery left unfinished is that instrument's (refuseIfUnfinished).
    */
    Result readyToChange (const juce::String& company, const juce::String& instrument, RunObserver& observer);

    /** writeFailed, with its line, when the recovery left a journal of `instrument` by `company` unfinished:
        its run would work over what the journal has still to undo or finish. noError otherwise.
    */
    Result refuseIfUnfinished (const juce::String& company, const juce::String& instrument) const;

    /** The context of a run that `observer` follows, for an engine that is held. */
    RunContext contextFor (RunObserver& observer) const;

    std::unique_ptr<SystemFolders> folders;
    std::unique_ptr<EngineLock> engineLock;
    std::vector<Recovery::Unfinished> unfinished;   // what the last recovery could not finish
    InstallerLog* log = nullptr;
    std::atomic<int> stepPauseMs { 500 };     // a front end may set it while a run starts on its worker
    bool engineAwaited = false, engineFailed = false;   // what start() left to the operations

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerEngine)
};

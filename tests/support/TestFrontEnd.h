#pragma once

#include "engine/InstallerEngine.h"
#include "log/InstallerLog.h"

#include <functional>

/** The engine as a front end drives it, for tests: it keeps what a front end keeps (the monolith given, what
    the check proved, the data folder chosen, how the last run ended). Each run starts an engine of its own,
    as a program would, and lets it go when it ends, so that several front ends of one sandbox take turns;
    after an explicit start(), the runs use the engine it started (held, or waited for).
*/
class TestFrontEnd
{
public:
    using FoldersMaker = std::function<std::unique_ptr<SystemFolders>()>;

    TestFrontEnd (FoldersMaker foldersMaker, InstallerLog& logToUse, int pauseMs)
        : makeFolders (std::move (foldersMaker)),
          folders (makeFolders()),
          log (logToUse),
          stepPauseMs (pauseMs)
    {
    }

    /** An engine over a new copy of the folders. */
    std::unique_ptr<InstallerEngine> makeEngine() const
    {
        auto engine = std::make_unique<InstallerEngine> (makeFolders());
        engine->setStepPause (stepPauseMs);
        return engine;
    }

    /** Runs `operation` on the engine start() started, or on one started for it alone. */
    template <typename Operation>
    auto withEngine (Operation&& operation)
    {
        if (started != nullptr)
            return operation (*started);

        const auto engine = makeEngine();
        engine->start (log);
        return operation (*engine);
    }

    InstallerEngine::Engine start (InstallerLog& logToUse)
    {
        started = makeEngine();
        return started->start (logToUse);
    }

    juce::File findMonolith()               { return withEngine ([] (InstallerEngine& e) { return e.findMonolith(); }); }

    int check (RunObserver& observer)
    {
        auto checkedNow = withEngine ([&] (InstallerEngine& e) { return e.check (monolithFile, observer); });
        checked = std::move (checkedNow.monolith);
        return checkedNow.result;
    }

    int install (RunObserver& observer)
    {
        if (checked == nullptr)
            return InstallerEngine::invalidData;

        return keep (withEngine ([&] (InstallerEngine& e) { return e.install (*checked, chosenDataRoot, observer); }));
    }

    int uninstall (const juce::String& company, const juce::String& instrument, RunObserver& observer)
    {
        return keep (withEngine ([&] (InstallerEngine& e) { return e.uninstall (company, instrument, observer); }));
    }

    int moveData (const juce::String& company, const juce::String& instrument, const juce::File& root, RunObserver& observer)
    {
        return keep (withEngine ([&] (InstallerEngine& e) { return e.moveData (company, instrument, root, observer); }));
    }

    int relink (const juce::String& company, const juce::String& instrument, const juce::File& root, RunObserver& observer)
    {
        return keep (withEngine ([&] (InstallerEngine& e) { return e.relink (company, instrument, root, observer); }));
    }

    DataPlace::RootCheck checkDataRoot (const juce::File& dir) const
    {
        return DataPlace (*folders, checked->companyName, checked->instrumentName).checkRoot (dir, checked->source.getSize());
    }

    /** Where the data lives or will live, as the wizard shows it. */
    juce::File getDataFolder() const        { return checked != nullptr ? checkDataRoot (chosenDataRoot).dataFolder : juce::File(); }

    //==============================================================================
    // What the check proved, or nothing before a successful one.
    PluginArchiveCopy* archive() const      { return checked != nullptr ? checked->pluginArchive.get() : nullptr; }
    juce::String instrumentName() const     { return checked != nullptr ? checked->instrumentName : juce::String(); }
    juce::String companyName() const        { return checked != nullptr ? checked->companyName : juce::String(); }
    juce::String licence() const            { return checked != nullptr ? checked->licence : juce::String(); }
    juce::Image getScreenshot() const       { return checked != nullptr ? checked->screenshot : juce::Image(); }
    juce::File pluginFolder() const         { return checked != nullptr ? checked->pluginFolder : juce::File(); }

    /** Where an installation without a choice puts the monolith. */
    juce::File monolithInstallFile() const  { return getDataFolder().getChildFile (instrumentName() + ".rom"); }

    const SystemFolders& getFolders() const { return *folders; }

    juce::File monolithFile, chosenDataRoot;
    std::unique_ptr<CheckedMonolith> checked;
    RunOutcome outcome;

private:
    int keep (const RunOutcome& ended)
    {
        outcome = ended;
        return ended.result;
    }

    const FoldersMaker makeFolders;
    const std::unique_ptr<SystemFolders> folders;
    InstallerLog& log;
    const int stepPauseMs;
    std::unique_ptr<InstallerEngine> started;
};

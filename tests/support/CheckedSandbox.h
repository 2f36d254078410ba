#pragma once

#include "tests/support/LogLines.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Snapshots.h"
#include "tests/support/TestMonoliths.h"

#include <algorithm>
#include <string>
#include <vector>

namespace TestSupport
{
/** The installation's milestones, in order. */
inline const std::vector<double>& installMilestones()
{
    static const std::vector<double> milestones { 0.0, 0.1, 0.4, 0.5, 0.7, 1.0 };
    return milestones;
}

/** What is wrong with the progress an installation reported, in words; empty when nothing is. Every
    milestone up to `lastMilestone` appears, in order; the bar never goes back; and every value that is
    not a milestone lies inside a stage in which the bar moves with the bytes done: the monolith copy
    (0.1 .. 0.4) or the extraction (0.5 .. 0.7). */
inline std::string installProgressProblems (const std::vector<double>& seen, double lastMilestone = 1.0)
{
    std::string problems;
    const auto& milestones = installMilestones();
    size_t next = 0;

    for (size_t i = 0; i < seen.size(); ++i)
    {
        const auto v = seen[i];

        if (i > 0 && v < seen[i - 1])
            problems += "went back to " + std::to_string (v) + "; ";

        if (next < milestones.size() && v == milestones[next])
            ++next;
        else if (std::find (milestones.begin(), milestones.end(), v) == milestones.end()
                  && ! ((v > 0.1 && v < 0.4) || (v > 0.5 && v < 0.7)))
            problems += std::to_string (v) + " is outside the stages; ";
    }

    const auto reached = (size_t) (std::find (milestones.begin(), milestones.end(), lastMilestone) - milestones.begin()) + 1;

    if (next != reached)
        problems += "milestones reached: " + std::to_string (next) + " of " + std::to_string (reached);

    return problems;
}

/** The last milestone in `seen`; -1 when there is none. */
inline double lastMilestoneOf (const std::vector<double>& seen)
{
    for (auto i = seen.rbegin(); i != seen.rend(); ++i)
        if (std::find (installMilestones().begin(), installMilestones().end(), *i) != installMilestones().end())
            return *i;

    return -1.0;
}

/** A sandbox with a monolith that has passed the check. */
struct CheckedSandbox
{
    explicit CheckedSandbox (const MonolithContent& content = {}, int pauseMs = 0, const juce::String& targetVolume = {},
                              const juce::File& scratchParent = {})
        : sandbox (scratchParent),
          model (sandbox.makeModel (log, pauseMs, targetVolume.isEmpty() ? juce::File() : sandbox.folder.getChildFile (targetVolume)))
    {
        model->monolithFile = writeMonolith (sandbox.folder.getChildFile ("in").getChildFile ("Beta.rom"), content);
        RecordingObserver observer;
        check = model->check (observer);
        archive = model->archive() != nullptr ? model->archive()->getFile() : juce::File();
        linesOfCheck = messagesOf (log).size();
    }

    /** Runs the installation, recording every progress milestone it reports. */
    int install (const std::function<bool()>& stopWhen = {})
    {
        RecordingObserver observer (stopWhen);
        const auto result = model->install (observer);
        progressSeen = observer.milestones;
        finalProgress = observer.last();
        return result;
    }

    juce::StringArray installMessages() const
    {
        auto messages = messagesOf (log);
        messages.removeRange (0, linesOfCheck);
        return messages;
    }

    /** An earlier installation of this instrument, and another instrument of the same maker. */
    void installEarlierVersion() const
    {
        const auto& f = sandbox.folders();
        const std::pair<juce::File, const char*> files[] = {
            { installedMonolith(), "old monolith" },
            { f.dataRoot.getChildFile ("Alpha/Gamma/Gamma.rom"), "other instrument" },
            { pluginFolder().getChildFile ("Beta.vst3/Contents/x86_64-win/Beta.vst3"), "old plug-in code" },
            { pluginFolder().getChildFile ("Beta.vst3/only-in-old-version.txt"), "old" },
            { pluginFolder().getChildFile ("Gamma.vst3/Contents/x86_64-win/Gamma.vst3"), "other plug-in" },
            { pluginFolder().getChildFile ("readme.txt"), "the maker's own file" },
        };

        for (const auto& [file, content] : files)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText (content);
        }
    }

    /** What the installation may change: both target roots. The install record without what differs between
        two runs of the same installation: its date, and the CRC-32 of the monolith, which every run scrambles.
    */
    ZipContent targets() const
    {
        ZipContent all;

        for (const auto& [path, content] : snapshotOf (sandbox.folders().dataRoot))
            all["data/" + path] = path.endsWith ("/install-record.txt") ? comparableRecord (content) : content;

        for (const auto& [path, content] : snapshotOf (sandbox.folders().vst3Root))
            all["vst3/" + path] = content;

        return all;
    }

    juce::File installedMonolith() const    { return sandbox.folders().dataRoot.getChildFile ("Alpha/Beta/Beta.rom"); }
    juce::File pluginFolder() const         { return sandbox.folders().vst3Root.getChildFile ("Alpha"); }

    Sandbox sandbox;
    InstallerLog log;
    std::unique_ptr<TestFrontEnd> model;
    int check = -1, linesOfCheck = 0;
    juce::File archive;
    std::vector<double> progressSeen;
    double finalProgress = -1.0;
};
} // namespace TestSupport

#pragma once

#include "runs/RunContext.h"
#include "runs/RunOutcome.h"

/** What every run is built on: a chain of named steps, `a() && b() && ...`, that ends at the first step
    returning false. A step ends the run through fail() or stop(), which write the run's last log line and
    keep the result that the run returns; note() writes a line and lets the chain go on.
*/
class StepChain : public InstallerResult
{
protected:
    explicit StepChain (const RunContext& context);

    /** Writes `line`; true, so that the chain goes on. */
    bool note (const juce::String& line);

    /** Writes `line` and ends the run with `code`. */
    bool fail (Result code, const juce::String& line);

    /** Writes `line` and ends the run with writeFailed: something could not be written, moved or removed. */
    bool fail (const juce::String& line);

    /** Writes why the step failed, in the file layer's words, then the step's own line; ends the run
        with writeFailed.
    */
    bool fail (const juce::Result& why, const juce::String& line);

    /** Ends the run with filesInUse when other programs hold any of `files`, which the run is about to
        replace or remove: names them in the outcome's programsHoldingFiles and in one line. Where the
        system cannot name them but says a file is held so that it cannot be moved (FileHolders::anyBlocked),
        it also ends with filesInUse, no names and the line `mayBeInUse`. True, so that the chain goes on,
        when nothing holds them.
    */
    bool checkHolders (const juce::Array<juce::File>& files);

    /** fail (why, line) for a move that replaces or removes a file of the installation; where a program
        holding a file blocks that (Windows), a last line says that a program may be using the plug-in.
    */
    bool failMove (const juce::Result& why, const juce::String& line);

    /** Ends the run as a run it ran ended, whose last line is written: takes over its outcome. True, so that
        the chain goes on, when that run succeeded.
    */
    bool adopt (const RunOutcome& nested);

    /** Writes the line for a stop that the observer asked for and ends the run with `interrupted`. */
    bool stop();

    /** The outcome so far: the result of the step that ended the run, noError while no step has. */
    RunOutcome& getOutcome() noexcept               { return runOutcome; }
    Result getResult() const noexcept               { return runOutcome.result; }

    // A copy: the engine hands each run its context as a temporary.
    const RunContext context;
    RunObserver& observer;

private:
    RunOutcome runOutcome;
};

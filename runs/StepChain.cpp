/*
 * Implements the helpers that runs chain with `&&`. Each one writes its line to the log through
 * the context. The failing helpers also store a result in the shared outcome and return false,
 * which ends the chain. A later failure overwrites the stored code, and adopt() replaces the whole
 * outcome with a nested run's.
 */
#include "runs/StepChain.h"

#include "fs/FileHolders.h"

StepChain::StepChain (const RunContext& contextToUse)
    : context (contextToUse),
      observer (contextToUse.observer)
{
}

bool StepChain::note (const juce::String& line)
{
    context.write (line);
    return true;
}

bool StepChain::fail (Result code, const juce::String& line)
{
    context.write (line);
    runOutcome.result = code;
    return false;
}

bool StepChain::fail (const juce::String& line)
{
    return fail (writeFailed, line);
}

bool StepChain::fail (const juce::Result& why, const juce::String& line)
{
    if (why.failed())
        context.write (why.getErrorMessage());

    return fail (line);
}

bool StepChain::checkHolders (const juce::Array<juce::File>& files)
{
    runOutcome.programsHoldingFiles = FileHolders::find (files);

    if (runOutcome.programsHoldingFiles.isEmpty())
        return ! FileHolders::anyBlocked (files) || fail (filesInUse, mayBeInUse);

    return fail (filesInUse, "Files of the plug-in are in use: close " + runOutcome.programsHoldingFiles.joinIntoString (", ")
                                 + " and try again");
}

bool StepChain::failMove (const juce::Result& why, const juce::String& line)
{
    fail (why, line);

    // The note is written after the failure line, so where sharing blocks changes it becomes the
    // last line the log holds.
    if (FileHolders::sharingBlocksChanges)
        note (mayBeInUse);

    return false;
}

bool StepChain::adopt (const RunOutcome& nested)
{
    runOutcome = nested;
    return nested.result == noError;
}

bool StepChain::stop()
{
    return fail (interrupted, "Installation interrupted");
}

#pragma once

#include "fs/ChangeProbe.h"
#include "tests/support/ChildProcesses.h"

#include <csignal>

namespace TestSupport
{
/** Whether a kill just before `change` can leave what no other kill point leaves: a flush cannot, as a
    kill before it leaves what a kill before the next change leaves. */
inline bool changesWhatAKillLeaves (ChangeProbe::Change change)
{
    return change != ChangeProbe::Change::flushFile && change != ChangeProbe::Change::flushFolder;
}

/** Runs `body` in a forked child that kills itself (SIGKILL) just before the file layer's change number
    `killAt`, counting only the changes `counted` accepts (all when empty): the exit code is -1 when it was
    killed, else what `body` returned, with the number of changes counted as the text. */
inline ChildReport runKilledBeforeChange (int killAt, const std::function<int()>& body,
                                          const std::function<bool (ChangeProbe::Change)>& counted = {})
{
    return runInChild ([&] (juce::String& text)
    {
        int count = 0;
        ChangeProbe::setListener ([&] (ChangeProbe::Change change, const juce::File&)
        {
            if ((counted == nullptr || counted (change)) && ++count == killAt)
                raise (SIGKILL);
        });

        const auto result = body();
        ChangeProbe::setListener ({});
        text << count;
        return result;
    });
}
} // namespace TestSupport

#pragma once

/** How a front end follows a long run and asks it to stop. The run calls both methods on the thread that
    runs it; the defaults ignore the progress and never stop.
*/
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    /** A progress milestone in 0 .. 1: the run has reached the next of its stages. */
    virtual void progressChanged (double /*progress*/) {}

    /** Asked between stages and between the blocks of every copy. True ends the run there with
        `interrupted`, leaving the target folders as they were.
    */
    virtual bool shouldStop() { return false; }
};

#pragma once

// An object whose windows run modal loops that must not outlive it: it learns when such a loop starts
// and ends, so it can put off its own deletion until the last one has returned. ModalScope finds it
// along the parent chain of the object a loop runs for.
class ModalOwner
{
public:
    virtual void modalLoopStarted() = 0;
    virtual void modalLoopEnded() = 0;

protected:
    ~ModalOwner() = default;
};

#ifndef MXX_CPP_MXXWAIT_H
#define MXX_CPP_MXXWAIT_H

// Short event-processing wait of the message layer; device events are held back while it runs.
class MXXWait
{
public:
    static int wait(int, int, int);
    static bool idleLoopActive();

private:
    static int m_nest_depth;
};

#endif

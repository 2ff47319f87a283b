// The signals that remove the live output temporaries, and holding them back from a thread.
#pragma once

#include <csignal>

namespace kestrelon {

// Signals whose default action ends the process and that a batch run meets: an
// interrupt, a hang-up, a kill request, a file-size or CPU limit, a closed pipe.
inline constexpr int kCaughtSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                         SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};

sigset_t caughtSignalSet();
sigset_t allSignalSet();

// Changes the calling thread's mask for the signals of a set (SIG_BLOCK or SIG_UNBLOCK) for its
// lifetime, then puts back the mask it had.
class ThreadSignalMask {
public:
    ThreadSignalMask(int how, const sigset_t& set);
    ~ThreadSignalMask();
    ThreadSignalMask(const ThreadSignalMask&) = delete;
    ThreadSignalMask& operator=(const ThreadSignalMask&) = delete;

private:
    sigset_t saved_;
};

// Lets the signals of a set reach the calling thread for its lifetime, whatever mask it inherited.
class SignalLetThrough : public ThreadSignalMask {
public:
    explicit SignalLetThrough(const sigset_t& set) : ThreadSignalMask(SIG_UNBLOCK, set) {}
};

// The caught signals, held back in the calling thread for its lifetime; one that arrives meanwhile
// waits and is taken when the hold ends.
class CaughtSignalHold : public ThreadSignalMask {
public:
    CaughtSignalHold() : ThreadSignalMask(SIG_BLOCK, caughtSignalSet()) {}
};

// Every signal, held back: a thread started meanwhile keeps them all blocked.
class AllSignalsHold : public ThreadSignalMask {
public:
    AllSignalsHold() : ThreadSignalMask(SIG_BLOCK, allSignalSet()) {}
};

// Runs `start`, which starts threads, under a hold: each new thread inherits the mask and
// keeps the caught signals blocked for its whole life. The process then takes them only in
// the thread that writes the outputs, which holds them back while it creates a temporary
// or commits, so no other thread can run the handler in the middle of either.
template <class Start>
void startThreadsWithoutCaughtSignals(const Start& start) {
    const CaughtSignalHold hold;
    start();
}

}  // namespace kestrelon

// The signals that remove the live output temporaries, and holding them back from a thread.
#include "caught_signals.h"

#include <pthread.h>

namespace kestrelon {

sigset_t caughtSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCaughtSignals) sigaddset(&set, s);
    return set;
}

sigset_t allSignalSet() {
    sigset_t set;
    sigfillset(&set);
    return set;
}

ThreadSignalMask::ThreadSignalMask(int how, const sigset_t& set) { ::pthread_sigmask(how, &set, &saved_); }

ThreadSignalMask::~ThreadSignalMask() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace kestrelon

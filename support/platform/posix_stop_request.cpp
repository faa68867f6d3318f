// Stop requests of platform.h on POSIX: SIGINT and SIGTERM are blocked in every thread and taken
// by sigwait; StopRequestWake sends the process SIGUSR1, blocked and taken the same way.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "support/platform/platform.h"

namespace plat {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

void StopRequestCatch() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopRequestWake() { kill(getpid(), SIGUSR1); }

int StopRequestWait(int timeoutS) {
    const sigset_t set = StopSignals();
    int sig = 0;
    if (timeoutS <= 0) {
        if (sigwait(&set, &sig) != 0) return 0;
    } else {
        timespec left{timeoutS, 0};
        for (;;) {
            sig = sigtimedwait(&set, nullptr, &left);
            if (sig > 0) break;
            if (errno != EINTR) return 0;  // EAGAIN: the time is up
        }
    }
    return sig == SIGUSR1 ? 2 : 1;
}

}  // namespace plat

/*
 * Routes SIGINT and SIGTERM to a replaceable handler that runs on a thread of its own, which takes
 * them with sigwait while they stay blocked. blockTerminationSignals sets the block in the calling
 * thread. onEngineSignal stores the handler under handlerMutex and starts the waiting thread once.
 * UnblockedSignals lifts the block for a scope. The handler slot is shared by the setter and the
 * waiting thread, and both touch it only under the mutex.
 */
#include "engine_signals.h"

#include <pthread.h>

#include <csignal>
#include <mutex>
#include <thread>

namespace zentra::db {
namespace {

std::mutex handlerMutex;
std::function<void()>& handlerSlot() {
    static std::function<void()> handler;
    return handler;
}

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Takes the blocked signals one by one and calls the handler; without one, ends the process as
// the signal would.
void waitForSignals() {
    const sigset_t set = terminationSignals();
    for (;;) {
        int sig = 0;
        // A failed wait only retries.
        if (sigwait(&set, &sig) != 0) continue;
        // The lock is held while the handler runs, so replacing the handler waits for a running
        // call; a handler that calls onEngineSignal would deadlock on this non-recursive mutex.
        std::lock_guard lock(handlerMutex);
        if (auto& handler = handlerSlot()) {
            handler();
            continue;
        }
        // Restoring the default action and unblocking the signal in this thread lets raise deliver
        // it here, so it ends the process as an unhandled signal would.
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        std::raise(sig);
    }
}

}  // namespace

void blockTerminationSignals() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void onEngineSignal(std::function<void()> handler) {
    {
        std::lock_guard lock(handlerMutex);
        handlerSlot() = std::move(handler);
    }
    // However many calls are made, only one waiting thread is started.
    static std::once_flag started;
    std::call_once(started, [] {
        // The waiting thread must have the signals blocked too, whatever its starter had.
        sigset_t set = terminationSignals(), old;
        // A new thread inherits its creator's mask, so the block is set just for the creation and
        // then the caller's own mask is put back.
        pthread_sigmask(SIG_BLOCK, &set, &old);
        std::thread(waitForSignals).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    });
}

UnblockedSignals::UnblockedSignals() {
    const sigset_t set = terminationSignals();
    sigset_t old;
    pthread_sigmask(SIG_UNBLOCK, &set, &old);
    // Only SIGINT is checked, since the two signals are always blocked and unblocked together
    // here.
    wasBlocked_ = sigismember(&old, SIGINT) == 1;
}

UnblockedSignals::~UnblockedSignals() {
    if (!wasBlocked_) return;
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace zentra::db

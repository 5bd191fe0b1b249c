// The embedded engine catches SIGINT and SIGTERM itself (from the first attachment on) and answers
// them by shutting every connection down, after which the program would go on with dead handles.
// Neither cancelling that shutdown through the engine's shutdown callback nor replacing the
// engine's handlers is enough: a signal that lands on one of the engine's threads leaves the
// engine in a state where the next detach spins forever. So a program that wants to end in its
// own way blocks the two signals in every thread and takes them on a thread of its own.
#pragma once

#include <functional>

namespace zentra::db {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started from it later
// (the engine's, Qt's). Call it first thing in main(), before any other thread exists. A child
// process must not inherit the block: see UnblockedSignals.
void blockTerminationSignals();

// From now on SIGINT and SIGTERM call `handler` (after blockTerminationSignals, they reach
// nothing else). The handler runs on a thread of its own, not on the caller's: it must only pass
// the request on (post an event, set an atomic flag). An empty handler makes the two signals end
// the process as by default.
void onEngineSignal(std::function<void()> handler);

// Unblocks the two signals in the calling thread while it lives, e.g. around starting a child
// process, which inherits the signal mask of the thread that starts it.
class UnblockedSignals {
  public:
    UnblockedSignals();
    ~UnblockedSignals();
    UnblockedSignals(const UnblockedSignals&) = delete;
    UnblockedSignals& operator=(const UnblockedSignals&) = delete;

  private:
    bool wasBlocked_ = false;
};

}  // namespace zentra::db

/*
 * Restarts the timer on each attached scroll and loads the details when it fires; endAutoSearch
 * reattaches and scrolls once.
 */
#include "detail_debounce.h"

namespace zentra::catalogue {

void DetailDebounce::scrolled() {
    if (!attached_) return;
    timer_.stop();
    timer_.start(kDelayMs);
}

void DetailDebounce::fired() {
    timer_.stop();
    if (load_) load_();
}

void DetailDebounce::endAutoSearch() {
    attached_ = true;
    scrolled();
}

}  // namespace zentra::catalogue

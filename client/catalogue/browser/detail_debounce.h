// The product details follow the product list's cursor only once it rests: every scroll
// restarts a 100 ms one-shot timer and the details load when it fires. While the grid searches
// as the user types, scrolls are ignored; the search's end counts as one scroll.
#pragma once

#include <functional>

namespace zentra::catalogue {

// The timer behind the debounce (a window timer in the window, a manual one in tests).
class DebounceTimer {
  public:
    virtual ~DebounceTimer() = default;
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
};

class DetailDebounce {
  public:
    static constexpr int kDelayMs = 100;
    DetailDebounce(DebounceTimer& timer, std::function<void()> loadDetails)
        : timer_(timer), load_(std::move(loadDetails)) {}

    // The product list's cursor moved.
    void scrolled();
    // The timer fired: stop it and load the details of the current product.
    void fired();
    // Detaches or attaches the scroll handler (the list is being reopened).
    void setAttached(bool on) { attached_ = on; }
    bool attached() const { return attached_; }
    void beginAutoSearch() { attached_ = false; }
    void endAutoSearch();

  private:
    DebounceTimer& timer_;
    std::function<void()> load_;
    bool attached_ = true;
};

}  // namespace zentra::catalogue

// Dial-up connections behind one small interface: the phone book's entries, whether one is
// connected, dialling and hanging up, and state events while a connection is being made. The
// workstation's default is "none" (no entries: the local network is the only way out); tests
// and demonstrations use a scripted manager read from a JSON file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentra::updates {

inline constexpr int kDialStateConnected = 8192;
inline constexpr int kDialStateDisconnected = 8193;

// One report while dialling: `error` is 0 for a state change.
struct DialEvent {
    int entry = -1;
    int error = 0;
    int state = 0;
    std::string errorText;
};

class IDialupManager {
  public:
    using EventHandler = std::function<void(const DialEvent&)>;
    virtual ~IDialupManager() = default;
    virtual int entryCount() const = 0;
    virtual std::string entryName(int index) const = 0;
    virtual bool isConnected(int index) const = 0;
    // Starts dialling; state events follow through the handler (possibly before this returns).
    virtual void dial(int index) = 0;
    virtual void hangUp(int index) = 0;
    void setEventHandler(EventHandler handler) { handler_ = std::move(handler); }

  protected:
    void report(const DialEvent& event) const {
        if (handler_) handler_(event);
    }

  private:
    EventHandler handler_;
};

// The text of a connection state code for the log ("Подключено" for 8192).
std::string dialStateText(int state);

// No phone book: no entries, nothing to dial.
std::unique_ptr<IDialupManager> makeNoDialup();

// The scripted manager:
//   {"entries": [{"name": "Модем", "connected": false, "dial": [1, 8192]},
//                {"name": "Плохой", "dial": [1, {"error": 691, "text": "..."}]}],
//    "log": "FILE"}
// Dialling an entry reports its listed states and errors in order; after 8192 the entry is
// connected until hung up. "dial NAME" and "hangup NAME" lines are appended to the log file
// (UTF-8; a relative name is taken beside the script). Throws std::runtime_error with the file
// name on a missing or malformed script.
std::unique_ptr<IDialupManager> loadScriptedDialup(const std::filesystem::path& script);

// `path` empty: the "none" manager; otherwise the script at `path`.
std::unique_ptr<IDialupManager> makeDialup(const std::filesystem::path& script);

}  // namespace zentra::updates

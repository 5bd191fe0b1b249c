/*
 * Two IDialupManager implementations and the factory that chooses between them. NoDialup has no
 * entries and answers every dial with an error event, while ScriptedDialup replays per-entry state
 * and error steps loaded from a JSON script. Both deliver events through report, which calls the
 * handler set on the interface, so the events arrive synchronously inside dial. makeDialup picks
 * the scripted manager when a script path is given and the empty one otherwise, and dialStateText
 * turns state codes from those events into log text.
 */
#include "dialup.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zentra::updates {

// A code without a listed text falls back to its number, e.g. 42 gives "Состояние 42".
std::string dialStateText(int state) {
    switch (state) {
        case 0:
            return "Открытие порта";
        case 1:
            return "Порт открыт";
        case 2:
            return "Соединение с устройством";
        case 3:
            return "Устройство подключено";
        case 4:
            return "Все устройства подключены";
        case 5:
            return "Проверка имени пользователя и пароля";
        case 6:
            return "Уведомление о проверке подлинности";
        case 7:
            return "Повторная проверка подлинности";
        case 8:
            return "Обратный вызов";
        case 9:
            return "Смена пароля";
        case 10:
            return "Проект проверки подлинности";
        case 11:
            return "Скорость канала";
        case 12:
            return "Подтверждение проверки подлинности";
        case 13:
            return "Повторная проверка подлинности";
        case 14:
            return "Проверка подлинности пройдена";
        case 15:
            return "Подготовка к обратному вызову";
        case 16:
            return "Ожидание сброса модема";
        case 17:
            return "Ожидание обратного вызова";
        case 18:
            return "Регистрация в сети";
        case kDialStateConnected:
            return "Подключено";
        case kDialStateDisconnected:
            return "Отключено";
        default:
            return "Состояние " + std::to_string(state);
    }
}

namespace {

class NoDialup final : public IDialupManager {
  public:
    int entryCount() const override { return 0; }
    std::string entryName(int) const override { return {}; }
    bool isConnected(int) const override { return false; }
    void dial(int index) override {
        // The event carries error 1 and state 0, so a caller sees a failure instead of waiting for
        // a state that never comes.
        report({index, 1, 0, "Соединения удалённого доступа не настроены"});
    }
    void hangUp(int) override {}
};

struct ScriptStep {
    int state = 0;
    int error = 0;
    std::string text;
};

struct ScriptEntry {
    std::string name;
    bool connected = false;
    std::vector<ScriptStep> steps;
};

class ScriptedDialup final : public IDialupManager {
  public:
    ScriptedDialup(std::vector<ScriptEntry> entries, fs::path log)
        : entries_(std::move(entries)), log_(std::move(log)) {}
    int entryCount() const override { return static_cast<int>(entries_.size()); }
    std::string entryName(int i) const override { return valid(i) ? entries_[i].name : ""; }
    bool isConnected(int i) const override { return valid(i) && entries_[i].connected; }
    // Reports the script's steps; a copy, since a handler may hang up meanwhile.
    void dial(int i) override {
        // An out-of-range index reports error 1 and writes nothing to the log.
        if (!valid(i)) return report({i, 1, 0, "Нет такого соединения"});
        note("dial " + entries_[i].name);
        const auto steps = entries_[i].steps;
        for (const auto& s : steps) {
            // The entry is marked connected before the event is reported, so a handler that checks
            // isConnected on the connected state already sees true. A step with an error never
            // connects.
            if (s.error == 0 && s.state == kDialStateConnected) entries_[i].connected = true;
            report({i, s.error, s.state, s.text});
        }
    }
    void hangUp(int i) override {
        if (!valid(i)) return;
        note("hangup " + entries_[i].name);
        entries_[i].connected = false;
    }

  private:
    // Every index access goes through this check, so an unknown index gives "" from entryName and
    // false from isConnected.
    bool valid(int i) const { return i >= 0 && i < entryCount(); }
    void note(const std::string& line) const {
        // Without a "log" key nothing is written; otherwise each line reopens the file in append
        // mode.
        if (log_.empty()) return;
        std::ofstream(log_, std::ios::app | std::ios::binary) << line << "\n";
    }
    std::vector<ScriptEntry> entries_;
    fs::path log_;
};

}  // namespace

std::unique_ptr<IDialupManager> makeNoDialup() {
    return std::make_unique<NoDialup>();
}

std::unique_ptr<IDialupManager> loadScriptedDialup(const fs::path& script) {
    // Every failure, from opening the file to a missing key or a wrong type, is rethrown as
    // runtime_error with this prefix naming the script.
    const std::string where = "Сценарий соединения " + script.string() + ": ";
    std::ifstream in(script, std::ios::binary);
    if (!in) throw std::runtime_error(where + "файл не открывается");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ScriptEntry> entries;
    fs::path log;
    try {
        const auto j = nlohmann::json::parse(text.str());
        for (const auto& e : j.at("entries")) {
            ScriptEntry entry;
            entry.name = e.at("name").get<std::string>();
            entry.connected = e.value("connected", false);
            for (const auto& step : e.value("dial", nlohmann::json::array())) {
                ScriptStep s;
                // A plain integer is a state step. Anything else must be an object with a non-zero
                // "error" and an optional "text".
                if (step.is_number_integer()) {
                    s.state = step.get<int>();
                } else {
                    s.error = step.at("error").get<int>();
                    s.text = step.value("text", std::string());
                    // Error 0 is refused because DialEvent uses error 0 for a state change, so
                    // such a step could not be told apart from one.
                    if (s.error == 0) throw std::runtime_error("error 0 is not an error");
                }
                entry.steps.push_back(std::move(s));
            }
            entries.push_back(std::move(entry));
        }
        if (j.contains("log")) {
            log = j.at("log").get<std::string>();
            // A relative log name is resolved against the script's folder, not the working
            // directory.
            if (log.is_relative()) log = script.parent_path() / log;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(where + e.what());
    }
    return std::make_unique<ScriptedDialup>(std::move(entries), std::move(log));
}

std::unique_ptr<IDialupManager> makeDialup(const fs::path& script) {
    return script.empty() ? makeNoDialup() : loadScriptedDialup(script);
}

}  // namespace zentra::updates

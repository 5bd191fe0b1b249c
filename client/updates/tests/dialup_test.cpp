// The dial-up managers: the default one offers nothing, the scripted one replays its file.
#include "dialup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypt.h"
#include "ini_file.h"
#include "proxy_settings.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::updates;

namespace {
// Reads the whole file as bytes, so the log's Cyrillic names and line ends compare exactly.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
}  // namespace

TEST(Dialup, NoneHasNoEntriesAndReportsAnErrorWhenDialled) {
    // With no script the default manager has no entries, yet dialling still answers through the
    // handler with a single error event instead of staying silent.
    auto m = makeDialup({});
    EXPECT_EQ(m->entryCount(), 0);
    std::vector<DialEvent> events;
    m->setEventHandler([&](const DialEvent& e) { events.push_back(e); });
    m->dial(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].error, 0);
}

TEST(Dialup, ScriptReplaysStatesAndErrorsAndLogsDialAndHangUp) {
    zentra::testing::TempDir dir;
    // Entry 0 dials through three states. Entry 1 reaches one state and then an error with its
    // code and text. Entry 2 starts connected. The log name is resolved beside the script.
    std::ofstream(dir.path() / "d.json") << R"({"entries": [
        {"name": "Модем", "connected": false, "dial": [1, 5, 8192]},
        {"name": "Плохой", "dial": [1, {"error": 691, "text": "Доступ запрещён"}]},
        {"name": "Уже", "connected": true}], "log": "dial.log"})";
    auto m = loadScriptedDialup(dir.path() / "d.json");
    ASSERT_EQ(m->entryCount(), 3);
    EXPECT_EQ(m->entryName(1), "Плохой");
    EXPECT_TRUE(m->isConnected(2));
    std::vector<DialEvent> events;
    m->setEventHandler([&](const DialEvent& e) { events.push_back(e); });
    // Each number in the dial list becomes one event, so three events arrive and the last one
    // leaves the entry connected.
    m->dial(0);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].state, kDialStateConnected);
    EXPECT_TRUE(m->isConnected(0));
    m->hangUp(0);
    EXPECT_FALSE(m->isConnected(0));
    events.clear();
    // An error object ends the dial with one state event, then the error event, and the entry
    // stays disconnected.
    m->dial(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].error, 691);
    EXPECT_EQ(events[1].errorText, "Доступ запрещён");
    EXPECT_FALSE(m->isConnected(1));
    // The log gets one line per dial or hang-up, with the entry name, in call order; the failed
    // dial is included.
    EXPECT_EQ(readFile(dir.path() / "dial.log"), "dial Модем\nhangup Модем\ndial Плохой\n");
}

TEST(Dialup, MalformedScriptsAreRefusedWithTheFileName) {
    zentra::testing::TempDir dir;
    // Empty text, a cut-off object, entries that are not a list, an entry without a name, and an
    // error entry with code 0 must each be refused.
    const char* bad[] = {"", "{", R"({"entries": 3})", R"({"entries": [{"dial": [1]}]})",
                         R"({"entries": [{"name": "x", "dial": [{"error": 0}]}]})"};
    for (const char* text : bad) {
        std::ofstream(dir.path() / "bad.json", std::ios::trunc) << text;
        try {
            loadScriptedDialup(dir.path() / "bad.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            // Every refusal message names the script file.
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos);
        }
    }
    // A script file that does not exist is refused as well.
    EXPECT_THROW(loadScriptedDialup(dir.path() / "none.json"), std::runtime_error);
}

TEST(ProxySettingsFile, RoundTripsAndToleratesDamage) {
    zentra::testing::TempDir dir;
    const auto ini = dir.path() / "Zentra.ini";
    app::writeIni(ini, "Прокси-сервер", "Использовать прокси-сервер", "ДА");
    // A password that is not base64 reads back as empty instead of failing the whole read.
    app::writeIni(ini, "Прокси-сервер", "Пароль", "%%not base64%%");
    auto p = ProxySettings::read(ini);
    EXPECT_TRUE(p.use);  // "ДА" lower-cased
    EXPECT_EQ(p.password, "");
    p.host = "proxy.local";
    p.port = "3128";
    p.needLogin = true;
    p.login = "иван";
    p.password = "пароль";
    p.write(ini);
    EXPECT_EQ(app::readIni(ini, "Прокси-сервер", "Нужна авторизация"), "да");
    // The password is not stored as given, yet reading the file back restores it.
    EXPECT_NE(app::readIni(ini, "Прокси-сервер", "Пароль"), "пароль");
    const auto back = ProxySettings::read(ini);
    EXPECT_EQ(back.login, "иван");
    EXPECT_EQ(back.password, "пароль");
    EXPECT_EQ(back.port, "3128");
}

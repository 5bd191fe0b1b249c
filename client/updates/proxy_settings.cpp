/*
 * Loads and stores the proxy section of an ini file through app::IniFile, turning the yes/no keys
 * into bools and the password between its enciphered cp1251 form and UTF-8; read and write use the
 * same section and key names, so whatever write stores read gets back.
 */
#include "proxy_settings.h"

#include "crypt.h"
#include "ini_file.h"
#include "text/cp1251.h"

namespace zentra::updates {

namespace {
constexpr const char* kSection = "Прокси-сервер";

// Any other text, including an empty value, reads as false.
bool yes(const std::string& v) {
    return text::lowerUtf8(v) == "да";
}
}  // namespace

ProxySettings ProxySettings::read(const std::filesystem::path& ini) {
    const app::IniFile file(ini);
    ProxySettings p;
    p.use = yes(file.read(kSection, "Использовать прокси-сервер"));
    p.host = file.read(kSection, "Host");
    p.port = file.read(kSection, "Порт");
    p.needLogin = yes(file.read(kSection, "Нужна авторизация"));
    p.login = file.read(kSection, "Логин");
    try {
        p.password = text::cp1251ToUtf8(
            app::cryptText(file.read(kSection, "Пароль"), app::CryptKey::Workstation, false));
    } catch (const std::exception&) {
        // Empty, damaged or enciphered with another key: no password.
    }
    return p;
}

void ProxySettings::write(const std::filesystem::path& ini) const {
    // The cipher is made before the ini file is opened, so a failed conversion throws while the
    // file is still untouched.
    const std::string cipher =
        app::cryptText(text::utf8ToCp1251(password), app::CryptKey::Workstation, true);
    app::IniFile file(ini);
    file.write(kSection, "Использовать прокси-сервер", use ? "да" : "нет");
    file.write(kSection, "Host", host);
    file.write(kSection, "Порт", port);
    file.write(kSection, "Нужна авторизация", needLogin ? "да" : "нет");
    file.write(kSection, "Логин", login);
    file.write(kSection, "Пароль", cipher);
    file.save();
}

}  // namespace zentra::updates

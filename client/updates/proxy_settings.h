// The proxy values of the workstation's ini file (section "Прокси-сервер"), shared by the update
// wizard, the order sending wizard and the proxy dialog. Yes/no keys are "да" after Cyrillic
// lower-casing; the password is enciphered with the workstation key and an undecipherable one
// reads as empty.
#pragma once

#include <filesystem>
#include <string>

namespace zentra::updates {

struct ProxySettings {
    bool use = false;
    std::string host;
    std::string port;
    bool needLogin = false;
    std::string login;
    std::string password;  // plain text (UTF-8)

    static ProxySettings read(const std::filesystem::path& ini);
    // Writes every key back ("да"/"нет", the password enciphered). Throws text::EncodingError
    // for characters the ini file cannot hold, before anything is written.
    void write(const std::filesystem::path& ini) const;
};

}  // namespace zentra::updates

/*
 * Collects the about-box texts from the numbered constants and builds the mail and web links,
 * adding a default scheme when one is missing.
 */
#include "about_texts.h"

#include "parse_url.h"
#include "safe_files.h"
#include "settings.h"

namespace zentra::catalogue::news {

namespace {

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

AboutTexts readAboutTexts(db::Database& db, const app::ProgramFolders& folders) {
    auto enc = [&](int id) { return app::readConst(db, id, true); };
    AboutTexts a;
    a.program = "Система \"Zentra " + app::programVersion() + "\"";
    a.catalogue = enc(11);
    a.address = enc(17);
    a.telephone = enc(18);
    const std::string fax = enc(19);
    // A non-empty fax is appended, so telephone "123" with fax "456" gives "123; Факс: 456".
    if (!fax.empty()) a.telephone += "; Факс: " + fax;
    a.email = enc(20);
    a.site = enc(21);
    a.update = "Обновление от  " + app::readConst(db, 0, false);
    a.mapName = trimmed(enc(22));
    if (!a.mapName.empty()) {
        // mapFile is set only when safeRelativeName accepts the trimmed name; otherwise it keeps
        // its default.
        if (const auto rel = updates::safeRelativeName(a.mapName, true))
            a.mapFile = folders.home / *rel;
    }
    return a;
}

std::string mailLink(const std::string& address) {
    // A text without a scheme gets "mailto:" in front, and one with a scheme is returned as it is.
    return TParseURL(address).scheme.empty() ? "mailto:" + address : address;
}

std::string webLink(const std::string& site) {
    return TParseURL(site).scheme.empty() ? "http://" + site : site;
}

}  // namespace zentra::catalogue::news

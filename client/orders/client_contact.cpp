#include "client_contact.h"

#include "settings.h"

namespace zentra::orders {

// Trim of the characters a typed field may carry around its text.
std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t b = text.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(blanks);
    return std::string(text.substr(b, e - b + 1));
}

// readSetting inserts a missing row with the settings table's default.
void ensureOrderSettingRows(db::Database& db) {
    for (int id : {1, 2, 3, 4, 5, 6, 25})
        app::readSetting(db, id);
}

// The five contact settings.
ClientContact readClientContact(db::Database& db) {
    ensureOrderSettingRows(db);
    ClientContact c;
    c.organisation = trimmed(app::readSetting(db, 1));
    c.phone = trimmed(app::readSetting(db, 2));
    c.address = trimmed(app::readSetting(db, 3));
    c.email = trimmed(app::readSetting(db, 4));
    c.person = trimmed(app::readSetting(db, 5));
    return c;
}

// In the order the wizard writes them.
void writeClientContact(db::Database& db, const ClientContact& contact) {
    ensureOrderSettingRows(db);
    app::writeConst(db, 1, trimmed(contact.organisation), false);
    app::writeConst(db, 3, trimmed(contact.address), false);
    app::writeConst(db, 5, trimmed(contact.person), false);
    app::writeConst(db, 2, trimmed(contact.phone), false);
    app::writeConst(db, 4, trimmed(contact.email), false);
}

// Organisation, address, person, telephone: the first one missing.
std::optional<ContactProblem> checkClientContact(const ClientContact& c) {
    if (trimmed(c.organisation).empty())
        return ContactProblem{ContactField::Organisation,
                              "Введите наименование Вашей организации!"};
    if (trimmed(c.address).empty())
        return ContactProblem{ContactField::Address, "Введите адрес Вашей организации!"};
    if (trimmed(c.person).empty())
        return ContactProblem{ContactField::Person, "Введите Ф.И.О. контактного лица!"};
    if (trimmed(c.phone).empty())
        return ContactProblem{ContactField::Phone, "Введите контактный телефон (с кодом города)!"};
    return std::nullopt;
}

}  // namespace zentra::orders

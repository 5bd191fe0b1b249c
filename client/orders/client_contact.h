// The client's contact data (settings 1 to 5) and the discount shown beside it (setting 6), as
// the sending road and the client data dialog read, check and write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentra::db {
class Database;
}

namespace zentra::orders {

struct ClientContact {
    std::string organisation;  // setting 1
    std::string phone;         // setting 2
    std::string address;       // setting 3
    std::string email;         // setting 4 (optional)
    std::string person;        // setting 5
};

// Blanks (and tabs, CR, LF) cut from both ends.
std::string trimmed(std::string_view text);

// Settings 1 to 6 and 25 as rows: a row that is missing is inserted with its default, so later
// writes of the contact data and the recipient choice are never lost.
void ensureOrderSettingRows(db::Database& db);

// Settings 1 to 5, trimmed.
ClientContact readClientContact(db::Database& db);
// Writes settings 1, 3, 5, 2 and 4 trimmed (rows ensured first).
void writeClientContact(db::Database& db, const ClientContact& contact);

enum class ContactField { Organisation, Address, Person, Phone };
struct ContactProblem {
    ContactField field;
    std::string_view message;
};
// The first of organisation, address, contact person and telephone that is empty after trimming,
// with its message; nullopt when all four are there.
std::optional<ContactProblem> checkClientContact(const ClientContact& contact);

}  // namespace zentra::orders

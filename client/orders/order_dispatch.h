// Sending an order to its recipient: the mail settings of the workstation, the recipients of the
// catalogue, and the sending road itself (e-mail or FTP) with its status lines and messages.
// The wizard window and `zentra-order send` both drive OrderDispatcher.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_services.h"
#include "client_contact.h"
#include "dialup.h"
#include "order_store.h"

namespace zentra::db {
class Database;
}

namespace zentra::orders {

inline constexpr std::string_view kMailSection = "Отправка почты";
inline constexpr std::string_view kSendFailed = "Ошибка отправки заказа!";

// The ini section "Отправка почты" (password deciphered; undecipherable reads as empty).
struct MailSettings {
    std::string sender, server, port;
    bool authenticate = false;
    std::string user, password;
};
MailSettings readMailSettings(const std::filesystem::path& ini);
// Writes every key ("да"/"нет", the password enciphered with the workstation key).
void writeMailSettings(const std::filesystem::path& ini, const MailSettings& settings);

struct Recipient {
    long long id = 0;
    std::string name;
    int mode = 0;  // 0 e-mail, 1 FTP
    std::string email, address, phone;
    std::string ftpHost, ftpUser, ftpPassword;  // deciphered; all empty when any is not
};
struct RecipientItem {
    long long id;
    std::string name;
};
std::vector<RecipientItem> listRecipients(db::Database& db);
std::optional<Recipient> readRecipient(db::Database& db, long long id);
// "Адрес: ...; Тел: ...; E-mail: ..." under the recipient choice.
std::string recipientSummary(const Recipient& r);
// The recipient the road takes without a choice: `given` when set, else the only one, else
// setting 25. nullopt with `error` set when none fits.
std::optional<Recipient> chooseRecipient(db::Database& db, std::optional<long long> given,
                                         std::string& error);

// Where the road reports: status lines (some get " -> OK" later), messages, waits.
class IDispatchUi {
  public:
    virtual ~IDispatchUi() = default;
    virtual void addStatus(const std::string& line) = 0;
    virtual void appendStatus(const std::string& suffix) = 0;
    virtual void showMessage(const std::string& text) = 0;
    virtual void wait(int milliseconds) = 0;
    virtual void pump() {}
};

struct DispatchOptions {
    long connectTimeoutSeconds = 30;
    long stallTimeoutSeconds = 60;
    int settleMilliseconds = 1000;    // the pause after a finished send
    int dialWaitMilliseconds = 4000;  // the pause after a dial-up connection is made
};

// Makes the dial-up connection for a send: an entry already connected is used as it is;
// otherwise it is dialled, each state is shown as "Соединение: NAME -> STATE", and once it is
// connected the road waits `dialWaitMilliseconds`. `entry` -1 (nothing chosen), an error or no
// connection within the connect timeout end with "Ошибка соединения" and false. `dialled`
// tells whether the entry was dialled here (and so is hung up after the send).
bool connectDialup(updates::IDialupManager& manager, int entry, IDispatchUi& ui,
                   const DispatchOptions& options, bool& dialled);

class OrderDispatcher {
  public:
    OrderDispatcher(app::ProgramFolders folders, app::ClientProfile profile, IDispatchUi& ui,
                    DispatchOptions options = {});
    // By the recipient's mode; true only when the server took the order.
    bool send(const OrderData& order, const Recipient& recipient, const ClientContact& sender);
    bool sendByMail(const OrderData& order, const Recipient& recipient,
                    const ClientContact& sender);
    bool sendByFtp(const OrderData& order, const Recipient& recipient, const ClientContact& sender);

  private:
    bool mailFailed(const std::string& reason, const std::string& serverReply);
    app::ProgramFolders folders_;
    app::ClientProfile profile_;
    IDispatchUi& ui_;
    DispatchOptions options_;
};

}  // namespace zentra::orders

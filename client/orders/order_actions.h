// The basket and order-list actions of the main window, with their questions and messages,
// for the window to call (see README.md). Questions go through app::UserInterface.
#pragma once

#include "app_services.h"
#include "basket_import.h"

namespace zentra::app {
class UserInterface;
}
namespace zentra::db {
class Database;
}

namespace zentra::orders {

// aClearOrder: asks "Отчистить содержимое корзины?" and empties the basket; true when emptied.
bool ClearBasketAsked(db::Database& db, app::UserInterface& ui);

// The import button (setting -9992 "да"): the import with its message for a missing file.
ImportResult ImportBasketFromFile(db::Database& db, const app::ProgramFolders& folders,
                                  const app::ClientProfile& profile, app::UserInterface& ui);

// The delete-order action: only unsent orders, after the question; true when deleted.
bool DeleteUnsentOrderAsked(db::Database& db, app::UserInterface& ui, long long orderId);

// aCopyOrder: after the question, the order's lines into the basket; true when copied.
bool CopyOrderToBasketAsked(db::Database& db, app::UserInterface& ui,
                            const app::ClientProfile& profile, long long orderId);

// The hint and enabled state of the toolbar button that imports the basket when setting -9992
// is "да" (otherwise it installs a local update).
bool basketImportActive(db::Database& db);
inline constexpr std::string_view kImportHint = "Заполнить корзину из файла zak.txt";

}  // namespace zentra::orders

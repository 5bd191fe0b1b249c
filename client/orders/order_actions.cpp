#include "order_actions.h"

#include "basket.h"
#include "db/database.h"
#include "db/statement.h"
#include "order_store.h"
#include "qt_ui.h"
#include "settings.h"

namespace zentra::orders {

// The question first, then qClearProducts.
bool ClearBasketAsked(db::Database& db, app::UserInterface& ui) {
    if (!ui.ask("Отчистить содержимое корзины?")) return false;
    clearBasket(db);
    return true;
}

// The file beside the price export, or the message that it is not there.
ImportResult ImportBasketFromFile(db::Database& db, const app::ProgramFolders& folders,
                                  const app::ClientProfile& profile, app::UserInterface& ui) {
    ImportResult r = importBasket(db, basketImportFile(db, folders.home), profile);
    if (r.fileMissing) ui.message("Ошибка", std::string(kImportFileMissing));
    return r;
}

// Sent orders are never offered for deletion.
bool DeleteUnsentOrderAsked(db::Database& db, app::UserInterface& ui, long long orderId) {
    db::Statement st(db, "SELECT FSATUS FROM TORDERS WHERE FID = :FID");
    st.setParam("FID", orderId);
    db::Value status = st.executeScalar();
    if (status.isNull() || status.toInt() != 0) return false;
    if (!ui.ask("Вы действительно хотите удалить еще не отправленный заказ?")) return false;
    return deleteUnsentOrder(db, orderId);
}

// qCopyToRecucle after the question.
bool CopyOrderToBasketAsked(db::Database& db, app::UserInterface& ui,
                            const app::ClientProfile& profile, long long orderId) {
    if (!ui.ask("Скопировать содержимое заказа в корзину?")) return false;
    copyOrderToBasket(db, orderId, profile);
    return true;
}

bool basketImportActive(db::Database& db) {
    return app::isYes(app::readSetting(db, -9992));
}

}  // namespace zentra::orders

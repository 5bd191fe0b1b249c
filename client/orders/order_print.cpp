/*
 * Fills OrderPrintValues from catalogue settings and passes them, with a report object made by
 * ReportPrinter, to the order print. printOrder commits pending edits first, then creates the
 * report object. It returns false without printing when no object could be made. With a result
 * file it sets ResultFileName on the object before printing.
 */
#include "order_print.h"

#include "db/database.h"
#include "settings.h"

namespace zentra::orders {

// Settings as the print-out names them.
OrderPrintValues readOrderPrintValues(db::Database& db, const std::filesystem::path& databasePath,
                                      long long orderId) {
    OrderPrintValues v;
    v.databasePath = databasePath.string();
    v.orderNumber = static_cast<int>(orderId);
    v.fromOrg = app::readSetting(db, 1);
    v.fromAddr = app::readSetting(db, 3);
    v.fromTel = app::readSetting(db, 2);
    v.fromEmail = app::readSetting(db, 4);
    v.toOrg = app::readSetting(db, 16);
    v.toAddr = app::readSetting(db, 17);
    v.toTel = app::readSetting(db, 18);
    v.toEmail = app::readSetting(db, 20);
    v.toWww = app::readSetting(db, 21);
    return v;
}

// Whatever was typed into the order is committed before the generator reads the database.
bool printOrder(db::Database& db, const std::filesystem::path& programFolder, IPrinterUi& ui,
                long long orderId, const std::filesystem::path& resultFile) {
    db.defaultTransaction().commitRetaining();
    ReportPrinter printer(programFolder, ui);
    kvauto::Object report = printer.createReportObject();
    if (!report) return false;
    if (!resultFile.empty())
        report.set("ResultFileName", kvauto::Variant::Text(resultFile.string()));
    // The database path is taken from the open connection's parameters rather than from the
    // caller.
    printer.printOrder(report, readOrderPrintValues(db, db.params().database, orderId));
    return true;
}

}  // namespace zentra::orders

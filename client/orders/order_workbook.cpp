/*
 * Lays an order out as a one-sheet workbook model on fixed rows and serialises it with the xls
 * writer as BIFF8. buildOrderWorkbook places the heading, sender block, title, note, column
 * headings, the order lines and a totals row. orderWorkbookBytes is that model written out.
 * ftpOrderFileName builds the upload name from the client id and order number.
 */
#include "order_workbook.h"

#include "text/format_settings.h"
#include "xls/xls_writer.h"

namespace zentra::orders {

// The cell map of the order file; row r / column c of the map are (r - 1, c - 1) here.
xls::Workbook buildOrderWorkbook(const OrderData& order, const ClientContact& sender) {
    xls::Workbook book;
    xls::Style whole;
    whole.NumberFormat = "#0";
    const int wholeStyle = book.AddStyle(whole);
    xls::Sheet& s = book.AddSheet("Sheet1");
    const OrderHeader& h = order.header;
    // The helpers take the map's 1-based column and row and swap them into the sheet's 0-based
    // (row, column).
    auto text = [&s](int col, int row, std::string value) { s.SetText(row - 1, col - 1, value); };
    auto number = [&s](int col, int row, double value, int style = 0) {
        s.SetNumber(row - 1, col - 1, value, style);
    };
    text(1, 1,
         "Заказ  №" + h.number + " от " + text::FormatSettings::russian().formatDate(h.created) +
             ".");
    text(1, 3, "От кого:");
    text(1, 4, "Наименование: " + sender.organisation);
    text(1, 5, "Адрес:  " + sender.address);
    text(1, 6, "Тел.:  " + sender.phone);
    text(1, 7, "E-mail:  " + sender.email);
    text(1, 8, std::string(53, '-'));
    text(1, 9, h.title);
    text(1, 10, "Примечание:  " + h.note);
    const char* headings[] = {"Номер", "Наименование", "Цена", "Кол-во",
                              "Сумма", "Каталог",      "х-код"};
    for (int c = 0; c < 7; ++c)
        text(c + 1, 12, headings[c]);
    // Lines start on map row 13; with two lines the totals land on row 15.
    int row = 13;
    for (const OrderLine& l : order.lines) {
        text(1, row, l.number);
        text(2, row, l.name);
        number(3, row, l.price);
        number(4, row, l.quantity, wholeStyle);
        number(5, row, l.amount);
        text(6, row, l.dirName);
        if (l.codeAttribute.empty())
            s.SetBlank(row - 1, 6);
        else
            text(7, row, l.codeAttribute);
        ++row;
    }
    text(3, row, "Итого:");
    number(4, row, h.quantity, wholeStyle);
    number(5, row, h.amount);
    return book;
}

// BIFF8 in a compound file.
std::string orderWorkbookBytes(const OrderData& order, const ClientContact& sender) {
    return xls::WriteBiff8(buildOrderWorkbook(order, sender));
}

// A file name that stays one name in the program folder and on the server.
std::optional<std::string> ftpOrderFileName(std::string_view clientId, std::string_view number) {
    std::string name = "CID" + std::string(clientId) + "_No" + std::string(number) + ".xls";
    for (char& c : name) {
        if (c == '\r' || c == '\n') return std::nullopt;
        // Example: client id "12/3" and number "7" give "CID12_3_No7.xls".
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    return name;
}

}  // namespace zentra::orders

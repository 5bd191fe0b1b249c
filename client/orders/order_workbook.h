// The order as an Excel workbook (".xls", one sheet): heading, sender, title, note, the lines
// with the code attribute and the totals row, built in memory with deterministic bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client_contact.h"
#include "order_store.h"
#include "xls/workbook.h"

namespace zentra::orders {

inline constexpr std::string_view kMailOrderFileName = "заказ.xls";

// The workbook model of an order (rows and columns counted from 0 in the model).
xls::Workbook buildOrderWorkbook(const OrderData& order, const ClientContact& sender);
// Its BIFF8 bytes.
std::string orderWorkbookBytes(const OrderData& order, const ClientContact& sender);

// "CID" + client id + "_No" + order number + ".xls", made safe as a file name: CR or LF refuse
// the name (nullopt); "/", "\" and other control characters become "_".
std::optional<std::string> ftpOrderFileName(std::string_view clientId, std::string_view number);

}  // namespace zentra::orders

#include "basket_import.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include "basket.h"

#include "db/database.h"
#include "db/statement.h"
#include "discount.h"
#include "price_export.h"
#include "quantity.h"
#include "settings.h"
#include "statements.h"
#include "text/cp1251.h"

namespace zentra::orders {

namespace sql = catalogue::sql;

namespace {
// A basket file is a few thousand lines; anything far beyond is not one.
constexpr std::uintmax_t kMaxImportBytes = 64u << 20;
}  // namespace

// Code and positive quantity of one line, or nothing.
std::optional<ImportLine> parseImportLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    size_t semi = line.find(';');
    if (semi == std::string_view::npos || semi == 0) return std::nullopt;
    std::string_view rest = line.substr(semi + 1);
    std::string_view qtyText = rest.substr(0, rest.find(';'));
    std::optional<int> qty = parseWholeNumberStrict(qtyText);
    if (!qty || *qty <= 0) return std::nullopt;
    return ImportLine{std::string(line.substr(0, semi)), *qty};
}

// Lines as UTF-8, whatever the line ends.
std::vector<std::string> splitImportText(std::string_view bytes) {
    bool utf8 = false;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        utf8 = true;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view raw = bytes.substr(start, end - start);
        lines.push_back(utf8 ? std::string(raw) : text::cp1251ToUtf8(raw));
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// The import file beside the price export.
std::filesystem::path basketImportFile(db::Database& db, const std::filesystem::path& home) {
    std::string setting = app::readSetting(db, -9991);
    return updates::exportPath(setting, home).parent_path() / std::string(kImportFileName);
}

// Clear, then one quantity per good line, then commit and delete the file.
ImportResult importBasket(db::Database& db, const std::filesystem::path& file,
                          const app::ClientProfile& profile) {
    ImportResult result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.fileMissing = true;
        return result;
    }
    if (std::filesystem::file_size(file, ec) > kMaxImportBytes)
        throw std::runtime_error("Файл zak.txt слишком велик: " + file.string());
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Не удалось прочитать файл " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Не удалось прочитать файл " + file.string());
    std::vector<std::string> lines = splitImportText(bytes);

    db::Transaction& tr = db.defaultTransaction();
    try {
        clearBasket(db, &tr, false);
        db::Statement find(db, sql::kImportFindProduct, &tr);
        db::Statement store(db, sql::kImportSetQuantity, &tr);
        for (const std::string& text : lines) {
            std::optional<ImportLine> line = parseImportLine(text);
            if (!line) {
                if (!text.empty()) ++result.skipped;
                continue;
            }
            find.setParam("PNUMBER", line->code);
            find.execute();
            // Of several products with one code the lowest FID wins, whatever order the engine
            // returns them in. Chosen here rather than by ORDER BY, which would make the engine
            // walk the whole primary key for every line.
            long long id = -1;
            double rawPrice = 0;
            int dirType = 0;
            while (find.fetch()) {
                long long fid = find.value(0).toInt();
                if (id < 0 || fid < id) {
                    id = fid;
                    rawPrice = find.value(4).toDouble();
                    dirType = static_cast<int>(find.value(6).toInt());
                }
            }
            if (id < 0) {
                ++result.skipped;
                continue;
            }
            double price =
                catalogue::applyDiscount(rawPrice, dirType, profile.discountType, profile.discount);
            find.close();
            store.setParam("PQTY", line->quantity);
            store.setParam("PAMOUNT", catalogue::roundToKopecks(line->quantity * price));
            store.setParam("PID", id);
            store.execute();
            ++result.imported;
        }
        tr.commitRetaining();
    } catch (...) {
        tr.rollbackRetaining();
        throw;
    }
    result.fileDeleted = std::filesystem::remove(file, ec);
    return result;
}

}  // namespace zentra::orders

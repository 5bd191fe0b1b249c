#include "product_search.h"

#include <stdexcept>

#include "database.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

namespace zentra::catalogue::search {

namespace {

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

const char* comparisonOperator(PriceComparison c) {
    switch (c) {
        case PriceComparison::Greater:
            return " > ";
        case PriceComparison::Less:
            return " < ";
        case PriceComparison::Equal:
            break;
    }
    return " = ";
}

}  // namespace

bool searchEnabled(const SearchRequest& r) {
    return !trimmed(r.name).empty() || !trimmed(r.price).empty() || !trimmed(r.attributes).empty();
}

std::string badPriceText(const std::string& price) {
    return "Цена указана неверно: \"" + price + "\". Введите число, например 12,50.";
}

SearchStatement buildSearchStatement(const SearchRequest& r) {
    SearchStatement s;
    std::string condition;
    const std::string price = trimmed(r.price);
    if (!price.empty()) {
        // The user's decimal comma or a point; grouping blanks are allowed.
        const auto value = text::FormatSettings::russian().parseNumber(price);
        if (!value) throw std::invalid_argument(badPriceText(price));
        s.price = *value;
        condition = std::string("(FPRICE") + comparisonOperator(r.comparison) + ":PPRICE)";
    }
    // The name is searched as typed (blanks around it count). "%" and "_" in it are the
    // characters themselves, so a typed name matches only names that contain it.
    if (!trimmed(r.name).empty()) {
        std::string pattern = "%";
        for (char c : text::upperUtf8(r.name)) {
            if (c == '%' || c == '_' || c == '\\') pattern += '\\';
            pattern += c;
        }
        s.name = pattern + "%";
        if (!condition.empty()) condition += " and ";
        condition += "(UPPER(FNAME) like :PNAME escape '\\')";
    }
    if (!condition.empty())
        s.sql =
            "INSERT INTO TFINDRESULT (FIDPRODUCTS) SELECT FID FROM TPRODUCTS WHERE " + condition;
    return s;
}

long long runProductSearch(db::Database& db, const SearchRequest& r) {
    // A bad price is refused before anything changes.
    const SearchStatement s = buildSearchStatement(r);
    db::Transaction& tr = db.defaultTransaction();
    db::Statement clear(db, sql::kClearFindResult);
    clear.execute();
    long long found = 0;
    if (!s.sql.empty()) {
        db::Statement st(db, s.sql);
        if (s.price) st.setParam("PPRICE", *s.price);
        if (s.name) st.setParam("PNAME", *s.name);
        st.execute();
        found = st.rowsAffected();
    }
    tr.commitRetaining();
    return found;
}

}  // namespace zentra::catalogue::search

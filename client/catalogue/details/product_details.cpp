/*
 * Works out the details panels for the current product-list row. currentProduct reads the row's
 * facts, choosePicture and readDescription find the picture and description files under the
 * program folders, and fillAttributes runs the attribute statement into an AttributeRowList and
 * appends two date rows. build runs prepare and then fillAttributes, or hides every node when the
 * list has no row. The builder creates its attribute statement on first use and keeps it between
 * calls.
 */
#include "product_details.h"

#include <system_error>

#include "database.h"
#include "dataset.h"
#include "os/file_io.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/format_settings.h"

namespace zentra::catalogue {

namespace fs = std::filesystem;

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

namespace {

bool isFile(const fs::path& p) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return fs::is_regular_file(p, ec);
}

std::optional<std::string> optionalText(const data::DataSet& ds, const char* field) {
    const int f = ds.fieldIndex(field);
    // A field missing from the dataset is treated like a null one.
    if (f < 0 || ds.value(f).isNull()) return std::nullopt;
    return ds.value(f).toText();
}

std::string dateText(const data::DataSet& ds, const char* field) {
    const int f = ds.fieldIndex(field);
    if (f < 0 || ds.value(f).isNull()) return {};
    const text::Date d = ds.value(f).toDate();
    // An invalid date gives an empty text rather than a formatted one.
    return d.isValid() ? text::FormatSettings::russian().formatDate(d) : std::string();
}

}  // namespace

PictureChoice choosePicture(const fs::path& folder, const std::optional<std::string>& stored,
                            const std::string& code) {
    PictureChoice c;
    c.name = stored;
    // Any stored name blocks the fallback, even one that fails the plain-name check. For example,
    // a null stored name, code "ZT-1" and "ZT-1.jpg" in the folder give name "ZT-1.jpg", fromCode
    // set and that file.
    if (!c.name && isPlainFileName(code) && isFile(folder / (code + ".jpg"))) {
        c.name = code + ".jpg";
        c.fromCode = true;
    }
    // The name is checked again because a stored name has not been checked yet. A name with no
    // matching file gives no file, though name stays set.
    if (c.name && isPlainFileName(*c.name) && isFile(folder / *c.name)) c.file = folder / *c.name;
    return c;
}

std::optional<Description> readDescription(const app::ProgramFolders& folders,
                                           const app::HtmlFrame& frame,
                                           const std::optional<std::string>& annotation) {
    if (!annotation || !isPlainFileName(*annotation)) return std::nullopt;
    const fs::path file = folders.productTexts() / *annotation;
    if (!isFile(file)) return std::nullopt;
    const std::string bytes = os::ReadWholeFile(file, kMaxDescriptionBytes);
    // Supplier files are cp1251; one that is plainly UTF-8 is taken as it is.
    const std::string body = text::looksLikeUtf8(bytes) ? bytes : text::cp1251ToUtf8(bytes);
    Description d;
    d.file = file;
    d.page = frame.page("", "<span class=\"news_text\">" + body + "</span>");
    return d;
}

ProductFacts currentProduct(const data::DataSet& ds) {
    ProductFacts p;
    auto num = [&](const char* f) {
        const int i = ds.fieldIndex(f);
        // A missing field reads as 0.
        return i < 0 ? 0LL : static_cast<long long>(ds.value(i).toInt());
    };
    auto txt = [&](const char* f) { return optionalText(ds, f).value_or(std::string()); };
    p.id = num("FID");
    p.group = num("FIDDIRECTORIES");
    p.code = txt("FNUMBER");
    p.name = txt("FNAME");
    p.priceText = txt("FPRICE");
    p.picture = optionalText(ds, "FPICTURE");
    p.annotation = optionalText(ds, "FANNOTATION");
    p.created = dateText(ds, "FCREATEDATE");
    p.updated = dateText(ds, "FUPDATEDATE");
    return p;
}

// frame_ is built from the member folders_, not from the moved-from argument. This works because
// folders_ is declared before frame_.
ProductDetailsBuilder::ProductDetailsBuilder(db::Database& db, db::Transaction* tr,
                                             app::ProgramFolders folders, std::string currency)
    : db_(db),
      tr_(tr),
      folders_(std::move(folders)),
      frame_(app::HtmlFrame::forFolder(folders_)),
      currency_(std::move(currency)) {}

// The destructor is defined here, where db::Statement is complete, because the unique_ptr member
// must destroy it.
ProductDetailsBuilder::~ProductDetailsBuilder() = default;

ProductDetails ProductDetailsBuilder::build(data::DataSet& products, AttributeRowList& rows) {
    ProductDetails d = prepare(products);
    if (d.hasRow)
        fillAttributes(d.product, rows);
    else
        rows.hideAll();
    return d;
}

ProductDetails ProductDetailsBuilder::prepare(data::DataSet& products) {
    ProductDetails d;
    d.hasRow = products.isOpen() && !products.isEmpty();
    if (!d.hasRow) return d;
    d.product = currentProduct(products);
    d.picture = choosePicture(folders_.productImages(), d.product.picture, d.product.code);
    if (d.picture.fromCode) {
        // The link lasts for the open list; it is not posted (no write per product viewed).
        products.setCachedValue(products.fieldIndex("FPICTURE"), db::Value(*d.picture.name));
        // The returned facts carry the found name too, so they agree with the list's cached
        // FPICTURE.
        d.product.picture = d.picture.name;
    }
    d.description = readDescription(folders_, frame_, d.product.annotation);
    return d;
}

void ProductDetailsBuilder::fillAttributes(const ProductFacts& product, AttributeRowList& rows) {
    if (!attributes_)
        attributes_ = std::make_unique<db::Statement>(db_, sql::qAttrProduct.select, tr_);
    db::Statement& st = *attributes_;
    st.setParam("PFIDPRODUCTS", db::Value(product.id));
    st.setParam("PFNUMBER", db::Value(product.code));
    st.setParam("PFPRICE", db::Value(product.priceText));
    st.execute();
    rows.begin();
    auto text = [&](const char* f) {
        return st.value(f).isNull() ? std::string() : st.value(f).toText();
    };
    auto integer = [&](const char* f) { return static_cast<int>(st.value(f).toInt()); };
    while (st.fetch()) {
        AttributeRow& r = rows.next();
        r.product = product.id;
        r.attribute = st.value("FIDATTRSETUP").toInt();
        r.name = cutCharacters(text("FNAME"), 200);
        r.order = integer("FPARTORDER");
        r.kind = integer("FATTRTYPE");
        r.dataType = integer("FDATATYPE");
        r.icon = integer("FIMAGEINDEX");
        r.prefix = cutCharacters(text("FPREFIX"), 5);
        r.suffix = cutCharacters(text("FSUFFIX"), 5);
        r.showWhenEmpty = integer("FVISIBLE_EMPTY");
        r.comments = cutCharacters(text("FCOMMENTS"), 255);
        const std::string value = text("FVALUE");
        // The cut comes after price formatting, so the currency name counts toward the 200
        // characters.
        r.value = cutCharacters(
            r.kind == kAttributePrice ? priceAttributeText(value, currency_) : value, 200);
    }
    st.close();
    auto dateRow = [&](const char* name, const std::string& value, const char* comment) {
        AttributeRow& r = rows.next();
        r.product = product.id;
        r.kind = kAttributeDate;
        r.name = name;
        r.value = value;
        r.comments = comment;
    };
    dateRow("Добавлен", product.created, "Дата появления товара в каталоге");
    dateRow("Изменен", product.updated, "Дата последнего изменения информации о товаре");
    // Each product takes its statement rows plus two date rows. For example, 3 attribute rows use
    // nodes 0 to 4, and if an earlier product filled 7 nodes, nodes 5 and 6 are hidden.
    rows.finish();
}

}  // namespace zentra::catalogue

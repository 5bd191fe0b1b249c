/*
 * Installs an update package into the catalogue database and reports progress and results to an
 * InstallerView. install resets the per-run state, calls run, and then shows either the success or
 * the failure summary; the clean-up after that happens in every case. run opens the archive and
 * creates the standard folders. It then starts one transaction and hands each member to
 * processMember in archive order, exports prices if a price list was loaded, and commits. Prepared
 * statements are cached by slot and bound to that transaction, so they are dropped before any
 * commit or rollback and before tr_ is reset. Every log line goes both to log_, which saveLog
 * writes out, and to the view.
 */
#include "installer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <filesystem>

#include "database.h"
#include "embedded_picture.h"
#include "encodings.h"
#include "price_export.h"
#include "safe_files.h"
#include "settings.h"
#include "settings_table.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/format_settings.h"
#include "update_document.h"

namespace zentra::updates {

namespace fs = std::filesystem;
namespace sql = catalogue::sql;

namespace {

// Prepared statements of one installation, by slot.
enum Slot {
    // Each slot indexes statements_, and kSlotCount sets its size; a new statement needs a slot
    // before kSlotCount.
    kGetDir,
    kInsertDir,
    kUpdateDir,
    kGetProduct,
    kInsertProduct,
    kUpdateProduct,
    kUpdateAttr,
    kGetProductImage,
    kUpdateProdImage,
    kUpdateProdText,
    kSetTop100,
    kNewsSelect,
    kNewsModify,
    kNewsInsert,
    kBannerSelect,
    kBannerModify,
    kBannerInsert,
    kSlotCount
};

// News numbers per "IN (...)" list, as the engine accepts them.
constexpr size_t kMaxInList = 1500;

// The separator line put above the success summary in the result view.
const std::string kRule(72, '-');

// The day the last update was installed (written also when it failed).
constexpr int kInstallDateSetting = 9;

// Throws only when the element is absent; a present but empty element returns "". The message
// names the element, for example "нет элемента <UpdateType>".
std::string required(const UpdateDocument& doc, const char* name) {
    auto v = doc.value(name);
    if (!v) throw std::runtime_error("В файле update.xml нет элемента <" + std::string(name) + ">");
    return *v;
}

// An integer child: `fallback` when empty, an error naming the element when not a number.
long long intChild(const pugi::xml_node& el, const char* name, long long fallback) {
    // An empty or missing child gives `fallback`. Otherwise the value must parse and fit in 32
    // bits, so "5000000000" throws even though it parses.
    const std::string t = childText(el, name);
    if (t.empty()) return fallback;
    const auto v = parsePackageInteger(t);
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw std::runtime_error("Неверное число в элементе <" + std::string(name) + ">: " + t);
    return *v;
}

// A date child: null when empty, an error naming the element when not a date.
db::Value dateChild(const pugi::xml_node& el, const char* name) {
    // A missing or empty child gives a default db::Value, which stands for a null date parameter.
    const std::string t = childText(el, name);
    if (t.empty()) return {};
    const auto d = parsePackageDate(t);
    if (!d) throw std::runtime_error("Неверная дата в элементе <" + std::string(name) + ">: " + t);
    return db::Value(*d);
}

// Only element children are counted; text, comments and other node kinds are skipped. The result
// sizes the progress bar.
size_t countElements(const pugi::xml_node& parent) {
    size_t n = 0;
    for (auto c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++n;
    return n;
}

// The number n of an element named prefix + n (digits only), or -1.
long long suffixNumber(const char* name, const char* prefix) {
    // Example: "Img_Src3" with prefix "Img_Src" gives 3. A bare "Img_Src" gives -1 through the
    // name[len] check. Any non-digit after the prefix also gives -1, even when parsePackageInteger
    // would accept the text, so signs and spaces are refused.
    const size_t len = std::strlen(prefix);
    if (std::strncmp(name, prefix, len) != 0 || name[len] == 0) return -1;
    const auto v = parsePackageInteger(name + len);
    if (!v || *v < 0 || !std::all_of(name + len, name + std::strlen(name), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return -1;
    return *v;
}

}  // namespace

// Keeps references to the database and the view, so both must outlive the installer.
PackageInstaller::PackageInstaller(db::Database& db, app::ProgramFolders folders,
                                   InstallerView& view)
    : db_(db), folders_(std::move(folders)), view_(view) {}

PackageInstaller::~PackageInstaller() = default;

// Creates a slot's statement on first use only; `text` is ignored on later calls for the same
// slot. A transaction must be open, because each statement is bound to tr_.get().
db::Statement& PackageInstaller::statement(int slot, std::string_view text) {
    assert(tr_ && slot < kSlotCount);
    if (statements_.empty()) statements_.resize(kSlotCount);
    auto& st = statements_[static_cast<size_t>(slot)];
    if (!st) st = std::make_unique<db::Statement>(db_, text, tr_.get());
    return *st;
}

// pump runs after every line so the view stays responsive during long loads.
void PackageInstaller::logLine(const std::string& line) {
    log_.push_back(line);
    view_.logLine(line);
    view_.pump();
}

void PackageInstaller::advance() {
    ++position_;
    view_.progress(position_);
}

// Grows the progress maximum and pushes the new total to the view at once.
void PackageInstaller::addToMax(uint64_t n) {
    max_ += n;
    view_.progressMax(max_);
}

// Steps 1 to 6 of an installation: the work, then the success or failure summary, then the
// clean-up that happens in every case.
bool PackageInstaller::install(int kind, bool deleteAfter) {
    // Every per-run field is reset here, so one installer can run several installations in turn.
    updated_ = added_ = 0;
    newsAdded_ = pricesLoaded_ = false;
    log_.clear();
    unpackedFiles_.clear();
    lastError_.clear();
    createDate_.clear();
    max_ = position_ = 0;
    bool ok = false;
    // Computed once, so the success path and the failure path write the same install date.
    const std::string today = text::FormatSettings::russian().formatDate(text::Date::today());
    try {
        run();
        // These steps run after run has committed. An exception from them still lands in the
        // failure branch below and is reported as a failed installation.
        saveLog();
        app::writeConst(db_, kInstallDateSetting, today, false);
        app::writeConst(db_, catalogue::setting::kUpdateDate, createDate_, false);
        const std::string done = "Обновление  успешно установлено";
        view_.header(done);
        view_.resultLine(kRule);
        view_.resultLine(done);
        // Product counts are shown only for kind 1; both counters come from the last update.xml
        // processed.
        if (kind == 1) {
            view_.resultLine("Всего обновлено товаров: " + std::to_string(updated_));
            view_.resultLine("Всего добавлено новых товаров: " + std::to_string(added_));
        }
        ok = true;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        // Statements are released before the rollback because they belong to the transaction. tr_
        // is null when the failure came before run started it, for example when the archive would
        // not open.
        statements_.clear();
        if (tr_ && tr_->active()) {
            try {
                tr_->rollback();
            } catch (const std::exception&) {
                // The connection is gone; nothing was committed either.
            }
        }
        // Closing the archive here lets the deleteAfter step remove the package file.
        reader_.close();
        // Errors while saving the log or the date are swallowed, so lastError_ keeps the original
        // cause.
        try {
            saveLog();
        } catch (const std::exception&) {
        }
        try {
            app::writeConst(db_, kInstallDateSetting, today, false);
        } catch (const std::exception&) {
        }
        view_.error(lastError_);
        view_.resultLine("Ошибка выполнения обновления!");
        view_.resultLine(lastError_);
    }
    // Repeats the release for the success path; then the view is reset to an idle state on both
    // paths.
    statements_.clear();
    tr_.reset();
    view_.fileName("");
    view_.fileSize("0 байт из 0 байт");
    view_.progress(0);
    if (deleteAfter) {
        // The error_code overload makes a failed delete silent instead of throwing.
        std::error_code ec;
        fs::remove(packagePath, ec);
    }
    view_.finished();
    return ok;
}

// Everything that fails the installation as a whole; committed only at its end.
void PackageInstaller::run() {
    view_.fileName("Установка обновления...");
    view_.fileSize("");
    reader_.open(packagePath, limits);
    // Progress starts at one step per member; sections of update.xml add their own counts later
    // through addToMax.
    max_ = reader_.members().size();
    view_.progressMax(max_);
    // Folders are created before the transaction starts; a failure here throws before any database
    // change.
    ensureStandardFolders();
    tr_ = std::make_unique<db::Transaction>(db_);
    tr_->start();
    // Members are taken in archive order. A picture or description that comes before update.xml is
    // matched against products as they stand before that document's price list is loaded.
    for (const PackageMember& m : reader_.members()) {
        processMember(m);
        advance();
    }
    // The archive is no longer needed once every member is read. The export still runs inside the
    // open transaction, before the commit.
    reader_.close();
    if (pricesLoaded_) exportPrices();
    // The cached statements must go before the transaction they are bound to commits.
    statements_.clear();
    tr_->commit();
}

void PackageInstaller::ensureStandardFolders() {
    for (const fs::path& p : {folders_.productImages(), folders_.productTexts(), folders_.html(),
                              folders_.newsImages(), folders_.banners(), folders_.home / "Files"}) {
        if (!ensureFolder(p))
            throw std::runtime_error("Ошибка создания папки <" + p.string() + ">");
    }
}

void PackageInstaller::processMember(const PackageMember& m) {
    const std::string& name = m.name;
    // Matching is case-sensitive, so "PHOTO.JPG" is not treated as a picture and is skipped like
    // any other unlisted member.
    auto endsWith = [&](std::string_view ext) {
        return name.size() >= ext.size() &&
               name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    // Exact names are checked before the suffix tests. Members matching none of the branches are
    // ignored.
    if (name == "update.xml") {
        processUpdateXml(m);
    } else if (name == "top100.txt") {
        processTop100(m);
    } else if (endsWith(".jpg")) {
        processProductFile(m, true);
    } else if (endsWith(".inf")) {
        processProductFile(m, false);
    }
}

void PackageInstaller::processUpdateXml(const PackageMember& m) {
    // Counts restart per document, so the summary reflects only the last update.xml.
    updated_ = added_ = 0;
    UpdateDocument doc;
    doc.load(reader_.readDeciphered(m));
    // "assumed" marks a document whose prolog named no encoding; the log records which encoding
    // was used instead.
    if (doc.decoded().how == "assumed") {
        logLine("Кодировка update.xml не указана, текст прочитан как " + doc.decoded().encoding);
    }
    // Kept for the update-date setting that install writes after success.
    createDate_ = required(doc, "CreateDate");
    // These three are checked for presence only; their values are not used.
    required(doc, "UpdateVer");
    required(doc, "UpdateGUID");
    required(doc, "UpdateName");
    const std::string type = required(doc, "UpdateType");
    const std::string modifyPrice = required(doc, "ModifyPrice");
    const std::string appUpdate = doc.value("AppUpdateFile").value_or("");
    view_.header("Выполняется установка обновления от " + createDate_);
    // Only the exact text "да" loads the price list; any other value leaves prices untouched.
    if (modifyPrice == "да") loadPriceList(doc.find("Update"));
    if (auto news = doc.find("News")) loadNews(news);
    if (auto banners = doc.find("Banners")) loadBanners(banners);
    // File unpacking happens only for type "4", and the program update only for type "2" with a
    // file named.
    if (type == "4") {
        if (auto files = doc.find("Files")) unpackFiles(files);
    }
    if (type == "2" && !appUpdate.empty()) unpackAppUpdate(appUpdate);
}

// Lines end with CR LF; a bare LF is taken too.
void PackageInstaller::processTop100(const PackageMember& m) {
    // Read without deciphering, unlike the other members. The old TOP100 rows are cleared first
    // with an uncached statement. Example: "A1\r\nB2\n\nC3" stores A1, B2 and C3, each converted
    // from cp1251.
    const std::string data = reader_.read(m);
    db::Statement clear(db_, sql::qClearTOP100.select, tr_.get());
    clear.execute();
    db::Statement& set = statement(kSetTop100, sql::qSetTOP100.select);
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // When no LF remains, end is data.size(), so start moves past the end and the loop stops.
        start = end + 1;
        if (line.empty()) continue;
        set.setParam("pNUMBER", text::cp1251ToUtf8(line));
        set.execute();
    }
}

void PackageInstaller::processProductFile(const PackageMember& m, bool picture) {
    const std::string& name = m.name;
    logLine((picture ? "Загрузка изображения продукта <" : "Загрузка описания продукта <") + name +
            ">");
    // The member name is checked before it is used as a file name inside the product folders.
    if (!safeRelativeName(name, false)) {
        logLine("Недопустимое имя файла <" + name + ">");
        return;
    }
    std::string code = name;
    // Removes the extension to get the product number, for example "12345.jpg" gives "12345".
    code.erase(code.find(picture ? ".jpg" : ".inf"), 4);
    db::Statement& find = statement(kGetProductImage, sql::qGetProductImage.select);
    find.setParam("pNUMBER", code);
    find.execute();
    // Members with no matching product are logged and skipped, and nothing is written to disk.
    if (!find.fetch()) {
        logLine((picture ? "Не найден товар для картинки с названием <"
                         : "Не найден товар для файла описания с названием <") +
                name + ">");
        return;
    }
    const long long id = find.value(0).toInt();
    // The lookup cursor is closed before the next lookup reuses the cached statement.
    find.close();
    // The file is written before the database row is updated. If the update then throws, the whole
    // installation rolls back, but the file stays on disk.
    writeFileInside(picture ? folders_.productImages() : folders_.productTexts(), name,
                    reader_.readDeciphered(m));
    db::Statement& upd = picture ? statement(kUpdateProdImage, sql::qUpdateProdImage.select)
                                 : statement(kUpdateProdText, sql::qUpdateProdText.select);
    upd.setParam(picture ? "pPICTURE" : "pFANNOTATION", name);
    upd.setParam("FID", id);
    upd.execute();
}

// The group stack machine: group elements open groups, close elements end the innermost one,
// products belong to the group open at their place.
void PackageInstaller::loadPriceList(const pugi::xml_node& update) {
    // Visibility flags and prices are cleared first, so groups and products the list does not
    // mention stay hidden or priceless after the load.
    logLine("Загрузка прайс-листа ...");
    db::Statement(db_, sql::qClearDirVisible.select, tr_.get()).execute();
    db::Statement(db_, sql::qClearPrice.select, tr_.get()).execute();
    const size_t count = countElements(update);
    // Adds one step per element minus one for the member step already counted.
    if (count > 0) addToMax(count - 1);
    std::vector<long long> stack;
    long long current = 0;
    for (auto child = update.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        // A close element carries IsDir="yes" and any non-empty RetDirLevel. Example: group A
        // opens (push 0, current A), a product goes to A, group B opens (push A, current B), close
        // (current A), close (current 0). A third close throws and fails the installation.
        if (std::strcmp(child.attribute("IsDir").value(), "yes") == 0) {
            const pugi::xml_attribute ret = child.attribute("RetDirLevel");
            if (ret && *ret.value()) {
                if (stack.empty())
                    throw std::runtime_error(
                        "Ошибка структуры прайс-листа: закрытие группы без открытой группы");
                current = stack.back();
                stack.pop_back();
            } else {
                stack.push_back(current);
                current = storeGroup(child, current);
            }
        } else {
            storeProduct(child, current);
        }
        advance();
        view_.pump();
    }
    pricesLoaded_ = true;
}

// Looks a group up by name and parent, inserts it when absent and updates it otherwise, and
// returns its id for the stack in loadPriceList.
long long PackageInstaller::storeGroup(const pugi::xml_node& el, long long parent) {
    const std::string name = childText(el, "Name");
    std::string img = childText(el, "Img");
    const std::string imgSrc = childText(el, "Img_Src");
    // An unsafe image name is logged and cleared, so the group keeps no picture reference. The
    // picture is saved only when both Img and Img_Src are present.
    if (!img.empty() && !safeRelativeName(img, true)) {
        logLine("Недопустимое имя файла <" + img + ">");
        img.clear();
    } else if (!imgSrc.empty() && !img.empty()) {
        savePicture(imgSrc, folders_.html(), img);
    }
    const long long dirType = intChild(el, "DirType", 0);
    const db::Value beg = dateChild(el, "BegDate");
    const db::Value end = dateChild(el, "EndDate");
    // A group the price list names is shown unless it says otherwise.
    const long long visible = intChild(el, "Visible", 1);
    const long long order = intChild(el, "Order", 0);
    const std::string comments = childText(el, "Comments");

    db::Statement& get = statement(kGetDir, sql::qGetDir.select);
    get.setParam("PNAME", name);
    get.setParam("PPARENT", parent);
    get.execute();
    if (!get.fetch()) {
        db::Statement& ins = statement(kInsertDir, sql::qInsertDir.select);
        ins.setParam("pParent", parent);
        ins.setParam("pNAME", name);
        ins.setParam("pDirType", dirType);
        ins.setParam("pBEGDATE", beg);
        ins.setParam("pENDDATE", end);
        ins.setParam("pVISIBLE", visible);
        ins.setParam("pORDER", order);
        ins.setParam("pCOMMENTS", comments);
        ins.execute();
        // The insert must return the new id as a row; an insert without one fails the
        // installation.
        if (!ins.fetch()) throw std::runtime_error("Группа <" + name + "> не добавлена");
        const long long id = ins.value(0).toInt();
        logLine("Добавлена товарная группа <" + name + ">");
        return id;
    }
    // Only the update path passes the image name through pDATA.
    const long long id = get.value(0).toInt();
    get.close();
    db::Statement& upd = statement(kUpdateDir, sql::qUpdateDir.select);
    upd.setParam("pDirType", dirType);
    upd.setParam("pBEGDATE", beg);
    upd.setParam("pENDDATE", end);
    upd.setParam("pVISIBLE", visible);
    upd.setParam("pORDER", order);
    upd.setParam("pCOMMENTS", comments);
    upd.setParam("pDATA", img);
    upd.setParam("pID", id);
    upd.execute();
    logLine("Обновлена товарная группа <" + name + ">");
    return id;
}

// A product that fails is logged and skipped; the price list goes on.
void PackageInstaller::storeProduct(const pugi::xml_node& el, long long group) {
    const std::string name = childText(el, "Name");
    try {
        const std::string code = childText(el, "Code");
        // A missing State element means state 1.
        const std::string stateText = el.child("State") ? childText(el, "State") : "1";
        const auto state = parsePackageInteger(stateText);
        if (!state) throw std::runtime_error("Неверное число в элементе <State>: " + stateText);
        const std::string priceText = childText(el, "Price");
        const auto price = parsePackagePrice(priceText);
        if (!price) throw std::runtime_error("Неверная цена: " + priceText);
        const db::Value created = dateChild(el, "CreateDate");
        const db::Value updated = dateChild(el, "UpdateDate");
        const long long isNew = intChild(el, "isNew", 0);
        const long long clientGroup = intChild(el, "ClientGroupID", 0);
        const std::string analog = childText(el, "AnalogGroup");
        const std::string cert = childText(el, "Certification");

        db::Statement& get = statement(kGetProduct, sql::qGetProduct.select);
        get.setParam("pDIRID", group);
        get.setParam("pNUMBER", code);
        get.execute();
        long long id = 0;
        if (!get.fetch()) {
            db::Statement& ins = statement(kInsertProduct, sql::qInsertProduct.select);
            ins.setParam("FIDDIRECTORIES", group);
            ins.setParam("FNUMBER", code);
            ins.setParam("FNAME", name);
            ins.setParam("FState", *state);
            ins.setParam("FPRICE", *price);
            ins.setParam("FCREATEDATE", created);
            ins.setParam("FUPDATEDATE", updated);
            ins.setParam("FANALOGGROUP", analog);
            ins.setParam("FCLIENTGROUPID", clientGroup);
            ins.setParam("FCERTIFICATION", cert);
            ins.setParam("FNEW", isNew);
            ins.execute();
            if (!ins.fetch()) throw std::runtime_error("товар не добавлен");
            id = ins.value(0).toInt();
            ++added_;
            logLine("Добавлен новый товар <" + name + ">");
        } else {
            id = get.value(0).toInt();
            get.close();
            db::Statement& upd = statement(kUpdateProduct, sql::qUpdateProduct.select);
            upd.setParam("FNAME", name);
            upd.setParam("FState", *state);
            upd.setParam("FPRICE", *price);
            upd.setParam("FUPDATEDATE", updated);
            upd.setParam("FANALOGGROUP", analog);
            upd.setParam("FCLIENTGROUPID", clientGroup);
            upd.setParam("FCERTIFICATION", cert);
            upd.setParam("FNEW", isNew);
            upd.setParam("FID", id);
            upd.execute();
            ++updated_;
            logLine("Обновлен товар <" + name + ">");
        }
        // Attributes are written after the product row. A bad SetupId throws to the outer catch,
        // so the product row stays but its remaining attributes are skipped.
        if (const pugi::xml_node attrs = el.child("Attributes")) {
            db::Statement& attr = statement(kUpdateAttr, sql::kUpdateAttribute);
            for (auto a = attrs.first_child(); a; a = a.next_sibling()) {
                if (a.type() != pugi::node_element) continue;
                const char* setup = a.attribute("SetupId").value();
                const auto setupId = parsePackageInteger(setup);
                if (!setupId || *setupId < INT32_MIN || *setupId > INT32_MAX)
                    throw std::runtime_error("Неверный номер атрибута: " + std::string(setup));
                attr.setParam("PFIDPRODUCTS", id);
                attr.setParam("PFIDATTRSETUP", *setupId);
                attr.setParam("PFVALUE", firstChildText(a));
                attr.execute();
            }
        }
    } catch (const std::exception& e) {
        logLine("Ошибка загрузки товара <" + name + "> " + e.what());
    }
}

// Converts an embedded picture and saves it under `name` (checked) inside `folder`. A picture
// that cannot be read is logged and left out; the item itself still loads.
bool PackageInstaller::savePicture(const std::string& source, const fs::path& folder,
                                   const std::string& name) {
    // Callers here ignore the result; a failure only adds a log line.
    try {
        const EmbeddedPicture pic = parseEmbeddedPicture(source);
        writeFileInside(folder, name, pic.bytes);
        return true;
    } catch (const std::exception& e) {
        logLine("Ошибка загрузки изображения <" + name + ">: " + e.what());
        return false;
    }
}

// Upserts each news item by Id, saves its numbered pictures, and then marks the newly inserted
// items. An item with a bad Id or NewDate is logged, skipped and still counted for progress.
void PackageInstaller::loadNews(const pugi::xml_node& news) {
    logLine("Загрузка новостей ...");
    const size_t count = countElements(news);
    if (count > 0) addToMax(count - 1);
    std::vector<long long> inserted;
    for (auto item = news.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) continue;
        const std::string title = childText(item, "Title");
        const auto id = parsePackageInteger(childText(item, "Id"));
        if (!id || *id < INT32_MIN || *id > INT32_MAX) {
            logLine("Ошибка загрузки новости <" + title +
                    "> неверный номер: " + childText(item, "Id"));
            advance();
            continue;
        }
        db::Value newDate;
        try {
            newDate = dateChild(item, "NewDate");
        } catch (const std::exception& e) {
            logLine("Ошибка загрузки новости <" + title + "> " + e.what());
            advance();
            continue;
        }
        // Only pictures that are present count: ImgCount bounds the numbers, it is not a loop.
        const long long imgCount = parsePackageInteger(childText(item, "ImgCount")).value_or(0);
        for (auto c = item.first_child(); c; c = c.next_sibling()) {
            const long long n =
                c.type() == pugi::node_element ? suffixNumber(c.name(), "Img_Src") : -1;
            if (n < 0 || n >= imgCount) continue;
            const std::string imgName = childText(item, ("Img_Name" + std::to_string(n)).c_str());
            if (imgName.empty()) continue;
            if (!safeRelativeName(imgName, true)) {
                logLine("Недопустимое имя файла <" + imgName + ">");
                continue;
            }
            savePicture(firstChildText(c), folders_.html(), imgName);
        }
        db::Statement& sel = statement(kNewsSelect, sql::qNews.select);
        sel.setParam("PFIDADM_NEWS", *id);
        sel.execute();
        const bool exists = sel.fetch();
        // An existing item keeps its FID and FSTATUS; a new one gets a null status.
        db::Statement& write = exists ? statement(kNewsModify, sql::qNews.modify)
                                      : statement(kNewsInsert, sql::qNews.insert);
        if (exists) {
            write.setParam("FID", sel.value("FID"));
            write.setParam("FSTATUS", sel.value("FSTATUS"));
        } else {
            write.setParam("FSTATUS", db::Value());
        }
        sel.close();
        write.setParam("FIDADM_NEWS", *id);
        write.setParam("FNEWDATE", newDate);
        write.setParam("FTITLE", title);
        write.setParam("FPARAMS", std::string());
        write.setParam("FINTOTEXT", childText(item, "IntoText"));
        write.setParam("FTEXT", childText(item, "Text"));
        write.execute();
        // Only inserted items are collected, and only they receive a status below.
        if (!exists) inserted.push_back(*id);
        logLine("Добавлена новость <" + title + ">");
        advance();
    }
    if (inserted.empty()) return;
    newsAdded_ = true;
    // The clear runs once, before all lists. Then each chunk sets the status: for example, 3200
    // new items make three statements with 1500, 1500 and 200 numbers. The closing ")" ends the
    // list that kNewsSetStatusHead opens.
    db::Statement(db_, sql::kNewsClearStatus, tr_.get()).execute();
    // Built from parsed numbers only, in lists the engine accepts.
    for (size_t from = 0; from < inserted.size(); from += kMaxInList) {
        std::string text(sql::kNewsSetStatusHead);
        for (size_t i = from; i < inserted.size() && i < from + kMaxInList; ++i) {
            if (i > from) text += ", ";
            text += std::to_string(inserted[i]);
        }
        text += ")";
        db::Statement(db_, text, tr_.get()).execute();
    }
}

// Upserts each banner by Id. A bad number or date is logged and skips the banner, and progress
// still advances.
void PackageInstaller::loadBanners(const pugi::xml_node& banners) {
    logLine("Загрузка баннеров ...");
    const size_t count = countElements(banners);
    if (count > 0) addToMax(count - 1);
    for (auto b = banners.first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element) continue;
        const std::string name = childText(b, "Name");
        std::string image = childText(b, "ImageName");
        long long id = 0, width = 0, height = 0, linkType = 0, type = 0;
        db::Value start, end;
        try {
            const auto parsed = parsePackageInteger(childText(b, "Id"));
            if (!parsed || *parsed < INT32_MIN || *parsed > INT32_MAX)
                throw std::runtime_error("неверный номер: " + childText(b, "Id"));
            id = *parsed;
            width = intChild(b, "Width", 0);
            height = intChild(b, "Height", 0);
            linkType = intChild(b, "LinkType", 0);
            type = intChild(b, "BannerType", 0);
            start = dateChild(b, "StartDate");
            end = dateChild(b, "EndDate");
        } catch (const std::exception& e) {
            logLine("Ошибка загрузки баннера <" + name + "> " + e.what());
            advance();
            continue;
        }
        // An unsafe image name is logged and stored empty. The picture is saved to the banners
        // folder only when Img_Src and a name are both present.
        if (!image.empty() && !safeRelativeName(image, true)) {
            logLine("Недопустимое имя файла <" + image + ">");
            image.clear();
        } else if (b.child("Img_Src") && !image.empty()) {
            savePicture(childText(b, "Img_Src"), folders_.banners(), image);
        }
        db::Statement& sel = statement(kBannerSelect, sql::qBanners.select);
        sel.setParam("PID", id);
        sel.execute();
        const bool exists = sel.fetch();
        db::Statement& write = exists ? statement(kBannerModify, sql::qBanners.modify)
                                      : statement(kBannerInsert, sql::qBanners.insert);
        // FPUBLIC is read from the lookup before the cursor closes; new banners get null.
        // FLASTSHOW is set to the current time on every write.
        write.setParam("FPUBLIC", exists ? sel.value("FPUBLIC") : db::Value());
        sel.close();
        write.setParam("FID", id);
        write.setParam("FSTARTDATE", start);
        write.setParam("FENDDATE", end);
        write.setParam("FNAME", name);
        write.setParam("FIMAGE", image);
        write.setParam("FWIDTH", width);
        write.setParam("FHEIGHT", height);
        write.setParam("FTYPE", type);
        write.setParam("FLINKTYPE", linkType);
        write.setParam("FLINKDATA", childText(b, "LinkData"));
        write.setParam("FLASTSHOW", db::Value(text::DateTime::now()));
        write.execute();
        logLine("Добавлен баннер <" + name + ">");
        advance();
    }
}

// Writes the listed archive members into folders under home/Files and records each written file in
// unpackedFiles_ with backslashes.
void PackageInstaller::unpackFiles(const pugi::xml_node& files) {
    logLine("Распаковка файлов ...");
    unpackedFiles_.clear();
    const size_t count = countElements(files);
    if (count > 0) addToMax(count - 1);
    for (auto f = files.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element) continue;
        const std::string fileName = childText(f, "FileName");
        const std::string dest = childText(f, "DestinationDir");
        // Progress advances before the checks, so entries skipped below still count.
        advance();
        if (fileName.empty() || dest.empty()) continue;
        // Folders are stripped from FileName, and the member is then looked up in the archive by
        // that bare name.
        const std::string name(lastNamePart(fileName));
        logLine("Распаковка файла <" + name + ">");
        const auto safeDest = safeRelativeName(dest, true);
        if (!safeRelativeName(name, false) || !safeDest) {
            // When the destination passed, the name is what failed, so FileName is logged;
            // otherwise the destination is logged.
            logLine("Недопустимое имя файла <" + (safeDest ? fileName : dest) + ">");
            continue;
        }
        const fs::path folder = folders_.home / "Files" / *safeDest;
        // Only the last level is created; the folders above it must be there already.
        bool inside = true;
        // symlink_status does not follow links, so every level above the last must be a real
        // directory. Example: for "a/b", Files/a must already exist; only Files/a/b may be
        // created.
        for (fs::path p = folders_.home / "Files"; const auto& part : fs::path(*safeDest)) {
            p /= part;
            if (p != folder && !fs::is_directory(fs::symlink_status(p))) inside = false;
        }
        if (!inside || !ensureFolder(folder)) {
            logLine("Ошибка создания папки <" + folder.string() + ">");
            continue;
        }
        const PackageMember* m = reader_.find(name);
        if (!m) {
            logLine("Не найден файл <" + name + "> в архиве");
            continue;
        }
        writeFileInside(folder, name, reader_.readDeciphered(*m));
        std::string listed = *safeDest;
        for (char& c : listed)
            if (c == '/') c = '\\';
        // Example: destination "a/b" and file "x.dll" are recorded as "a\b\x.dll".
        unpackedFiles_.push_back(listed + "\\" + name);
    }
}

// A refused or missing installer fails the installation: the package was made for it.
void PackageInstaller::unpackAppUpdate(const std::string& name) {
    logLine("Распаковка обновления программы ...");
    if (!safeRelativeName(name, false)) {
        logLine("Недопустимое имя файла <" + name + ">");
        throw std::runtime_error("Недопустимое имя файла <" + name + ">");
    }
    // The folder must already exist; it is not created here.
    const fs::path folder = folders_.appUpdates();
    if (!fs::is_directory(fs::symlink_status(folder)))
        throw std::runtime_error("Не найдена папка <" + folder.string() + ">");
    const PackageMember* m = reader_.find(name);
    if (!m) throw std::runtime_error("Не найден файл <" + name + "> в архиве");
    writeFileInside(folder, name, reader_.readDeciphered(*m));
    logLine("Обновление программы успешно распаковано и готово к установке ...");
}

// Runs inside the installation's transaction, before its commit: a failed export fails the
// installation instead of leaving a catalogue that the export file does not match.
void PackageInstaller::exportPrices() {
    // Returns without exporting unless this setting reads as yes. Passing tr_ lets the export see
    // the uncommitted catalogue.
    if (!app::isYes(app::readSetting(db_, -9992))) return;
    const fs::path target = exportPath(app::readSetting(db_, -9991), folders_.home);
    exportPriceList(db_, tr_.get(), target, app::ClientProfile::fromIni(folders_.ini()),
                    exportMethod);
}

// Each line is converted to cp1251, with "?" for characters it lacks, and ends with CR LF. The
// previous log file is replaced as a whole.
void PackageInstaller::saveLog() {
    std::string text;
    for (const auto& line : log_) {
        text += utf8ToCp1251Lossy(line);
        text += "\r\n";
    }
    writeFileReplacing(folders_.lastUpdateLog(), text);
}

}  // namespace zentra::updates

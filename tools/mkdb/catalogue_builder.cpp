/*
 * Creates and fills a catalogue database. buildEmpty runs the schema and procedure scripts, writes
 * one row for every known setting (enciphered where the setting requires it) plus the fixed
 * attribute definitions, and commits once. fillDemo and fillBig then add data to that structure:
 * fillDemo builds a small, lifelike catalogue from the demoSections tree, together with
 * favourites, news, banners, order recipients, an installed-update record and filled-in settings,
 * while fillBig builds a large, uniform catalogue for timing. Both draw their values from Rng with
 * fixed seeds, so the same arguments always give the same rows. describe reports the row count of
 * each table and the stored structure version.
 */
#include "catalogue_builder.h"

#include "crypt.h"
#include "text/cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "database.h"
#include "error.h"
#include "settings_table.h"
#include "sql_script.h"
#include "statement.h"
#include "statements.h"

namespace zentra::mkdb {

// The SQL text that buildEmpty runs, schema first, then procedures.
extern const std::string_view kSchemaSql;
extern const std::string_view kProceduresSql;

namespace {

using db::Statement;
using db::Value;
using text::Date;
namespace sql = catalogue::sql;

// A small deterministic generator (xorshift), so the same arguments give the same catalogue.
class Rng {
public:
    // A zero seed is replaced because an all-zero xorshift state would produce zero forever; every
    // shift and XOR of zero is zero.
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    // Each call updates the state in place and returns it, so a nonzero state never becomes zero.
    uint64_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    // Returns a value in [0, n) by taking the remainder, so n must be positive; below(0) would
    // divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // True for roughly percent out of every hundred draws; chance(0) is never true and chance(100)
    // is always true.
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t s_;
};

// Each field maps onto a TATTRSETUP column in insertAttributes: type goes to FATTRTYPE, listView
// to FLISTVIEW, order to FPARTORDER and visibleEmpty to FVISIBLE_EMPTY.
struct Attribute {
    int id;
    const char* name;
    int type;
    int listView;
    int order;
    const char* prefix;
    const char* suffix;
    int visibleEmpty;
    const char* comments;
};

// Attribute 1 is the code shown in the "х-код" column of order files.
constexpr Attribute kAttributes[] = {
    {1, "Х-код", 10, 0, 1, "", "", 0, "Код товара у поставщика"},
    {2, "Производитель", 10, 1, 2, "", "", 0, "Фирма-производитель"},
    {3, "Страна", 10, 1, 3, "", "", 0, "Страна происхождения"},
    {4, "Гарантия", 0, 0, 4, "", "мес.", 0, "Гарантийный срок"},
    {5, "Розничная цена", 1, 0, 5, "", "", 0, "Рекомендованная розничная цена"},
    {6, "Вес", 0, 0, 6, "", "кг", 1, "Вес в упаковке"},
};

void insertAttributes(db::Database& db) {
    // One prepared statement is reused for every row, and each pass overwrites all of its
    // parameters. FDATATYPE is always 0.
    Statement st(db,
                 "INSERT INTO TATTRSETUP (FID, FNAME, FATTRTYPE, FLISTVIEW, FPARTORDER, FDATATYPE, "
                 "FIMAGEINDEX, FPREFIX, FSUFFIX, FVISIBLE_EMPTY, FCOMMENTS) VALUES (:ID, :NAME, "
                 ":T, :LV, :O, 0, :IMG, :P, :S, :VE, :C)");
    for (const auto& a : kAttributes) {
        st.setParam("ID", a.id);
        st.setParam("NAME", a.name);
        st.setParam("T", a.type);
        st.setParam("LV", a.listView);
        st.setParam("O", a.order);
        // The image index is the attribute id plus one, so attribute 1 gets image 2.
        st.setParam("IMG", a.id + 1);
        st.setParam("P", a.prefix);
        st.setParam("S", a.suffix);
        st.setParam("VE", a.visibleEmpty);
        st.setParam("C", a.comments);
        st.execute();
    }
}

// Binds every parameter of the prepared directory-insert statement, runs it, and reads the new
// group's id from the first column of the row it returns. A parent of 0 makes a top-level group.
int insertGroup(Statement& st, int parent, const std::string& name, int type, Date begin,
                Date end, int order, const std::string& comments) {
    st.setParam("PPARENT", parent);
    st.setParam("PNAME", name);
    st.setParam("PDIRTYPE", type);
    st.setParam("PBEGDATE", begin);
    // An end date that isn't valid is written as NULL, which gives a group with no end.
    st.setParam("PENDDATE", end.isValid() ? Value(end) : Value());
    st.setParam("PVISIBLE", 1);
    st.setParam("PORDER", order);
    st.setParam("PCOMMENTS", comments);
    st.execute();
    // The row must be fetched before its first column can be read as the new id.
    st.fetch();
    return static_cast<int>(st.value(0).toInt());
}

// The demo catalogue: sections, their groups and, as leaves, one kind of product each, named
// in the plural for the group and in the singular for its products, with the brands and the
// price range (roubles) that suit it, so lists and screenshots read like a real catalogue. An
// item "name|size" puts the brand between the two; other items get a model number after it.
struct Leaf {
    std::string_view group;
    std::string_view item;
    // Whole roubles. fillDemo draws each price in kopecks between the two values, inclusive.
    int minPrice, maxPrice;
};
struct Subgroup {
    std::string_view name;
    std::vector<Leaf> leaves;
};
struct Section {
    std::string_view name;
    std::vector<std::string_view> brands;
    std::vector<Subgroup> groups;
};

// The vector is a function-local static, built on the first call and returned by reference.
// fillDemo therefore keeps pointers to its Sections and Leafs, and compares section addresses with
// &demoSections().front(); both depend on every call returning this same object.
const std::vector<Section>& demoSections() {
    static const std::vector<Section> sections = {
        {"Электроинструмент",
         {"Зубр", "Интерскол", "Энкор", "Калибр", "Фиолент"},
         {{"Дрели",
           {{"Дрели ударные", "Дрель ударная", 1900, 9500},
            {"Дрели безударные", "Дрель безударная", 1500, 6000},
            {"Дрели-миксеры", "Дрель-миксер", 4500, 14000}}},
          {"Шуруповёрты",
           {{"Шуруповёрты аккумуляторные", "Шуруповёрт аккумуляторный", 2500, 16000},
            {"Шуруповёрты сетевые", "Шуруповёрт сетевой", 1800, 7000},
            {"Гайковёрты", "Гайковёрт ударный", 5000, 21000}}},
          {"Перфораторы",
           {{"Перфораторы SDS-plus", "Перфоратор SDS-plus", 4000, 18000},
            {"Перфораторы SDS-max", "Перфоратор SDS-max", 15000, 48000}}},
          {"Пилы",
           {{"Лобзики", "Лобзик электрический", 2200, 11000},
            {"Пилы циркулярные", "Пила циркулярная", 3500, 15000},
            {"Пилы сабельные", "Пила сабельная", 4500, 17000}}},
          {"Шлифмашины",
           {{"Угловые шлифмашины", "Угловая шлифмашина", 2000, 12000},
            {"Шлифмашины ленточные", "Шлифмашина ленточная", 4000, 13000}}}}},
        {"Ручной инструмент",
         {"Зубр", "Калибр", "Sparta", "Stayer", "Кобальт"},
         {{"Отвёртки",
           {{"Отвёртки крестовые", "Отвёртка крестовая", 60, 450},
            {"Отвёртки шлицевые", "Отвёртка шлицевая", 50, 400},
            {"Наборы отвёрток", "Набор отвёрток", 400, 2500}}},
          {"Ключи",
           {{"Ключи гаечные", "Ключ гаечный рожковый", 90, 900},
            {"Ключи разводные", "Ключ разводной", 300, 1800},
            {"Наборы головок", "Набор торцевых головок", 900, 9000}}},
          {"Молотки",
           {{"Молотки слесарные", "Молоток слесарный", 200, 1200},
            {"Кувалды", "Кувалда", 600, 2600},
            {"Киянки", "Киянка резиновая", 150, 700}}},
          {"Измерительный инструмент",
           {{"Рулетки", "Рулетка", 120, 1500},
            {"Уровни", "Уровень строительный", 250, 3500},
            {"Угольники", "Угольник столярный", 150, 900}}}}},
        {"Сантехника",
         {"Аквалайн", "Санта", "Водолей", "Росма"},
         {{"Смесители",
           {{"Смесители для кухни", "Смеситель для кухни", 1500, 12000},
            {"Смесители для ванны", "Смеситель для ванны", 1800, 14000},
            {"Смесители для раковины", "Смеситель для раковины", 1200, 9000}}},
          {"Краны и фитинги",
           {{"Краны шаровые", "Кран шаровой", 250, 2200},
            {"Муфты", "Муфта соединительная", 40, 400},
            {"Уголки", "Уголок резьбовой", 50, 450}}},
          {"Трубы",
           {{"Трубы полипропиленовые", "Труба полипропиленовая|20 мм, 2 м", 90, 900},
            {"Трубы металлопластиковые", "Труба металлопластиковая|16 мм, 1 м", 70, 350}}}}},
        {"Электрика",
         {"ЭКФ", "Юниэл", "Элетех", "Кабэкс"},
         {{"Электроустановочные изделия",
           {{"Розетки", "Розетка с заземлением", 90, 900},
            {"Выключатели", "Выключатель одноклавишный", 80, 700},
            {"Рамки", "Рамка двухместная", 60, 500}}},
          {"Кабель и провод",
           {{"Кабель ВВГ", "Кабель ВВГнг|3х2,5, 10 м", 700, 2500},
            {"Провод ПВС", "Провод ПВС|2х0,75, 10 м", 250, 900}}},
          {"Защита цепей",
           {{"Автоматические выключатели", "Автоматический выключатель|16 А", 150, 900},
            {"Устройства защитного отключения", "Устройство защитного отключения|25 А, 30 мА", 900,
             3500}}}}},
        {"Крепёж",
         {"Стройкрепёж", "Крепмаш", "Профикреп"},
         {{"Саморезы",
           {{"Саморезы по дереву", "Саморезы по дереву|3,5х35, 200 шт.", 90, 400},
            {"Саморезы по металлу", "Саморезы по металлу|4,2х16, 200 шт.", 100, 450},
            {"Саморезы кровельные", "Саморезы кровельные|4,8х35, 100 шт.", 250, 900}}},
          {"Дюбели",
           {{"Дюбели распорные", "Дюбели распорные|6х30, 100 шт.", 70, 300},
            {"Дюбель-гвозди", "Дюбель-гвозди|6х40, 100 шт.", 150, 600}}},
          {"Анкеры",
           {{"Анкерные болты", "Анкерный болт|10х100, 10 шт.", 200, 900},
            {"Анкеры химические", "Анкер химический|300 мл", 600, 2400}}},
          {"Болты и гайки",
           {{"Болты", "Болты|М8х40, 50 шт.", 150, 700},
            {"Гайки", "Гайки|М8, 100 шт.", 90, 400},
            {"Шайбы", "Шайбы|М8, 100 шт.", 60, 300}}}}},
        {"Лакокрасочные материалы",
         {"Текс", "Лакра", "Ярославские краски", "Тиккурила"},
         {{"Краски",
           {{"Эмали", "Эмаль алкидная|0,9 кг", 250, 900},
            {"Краски интерьерные", "Краска интерьерная|2,5 л", 600, 3500},
            {"Краски фасадные", "Краска фасадная|9 л", 1800, 7500}}},
          {"Грунтовки",
           {{"Грунтовки глубокого проникновения", "Грунтовка глубокого проникновения|10 л", 350,
             1500},
            {"Грунт-эмали", "Грунт-эмаль по ржавчине|1,9 кг", 450, 1400}}},
          {"Малярный инструмент",
           {{"Кисти", "Кисть плоская", 40, 400},
            {"Валики", "Валик малярный", 120, 800},
            {"Ванночки", "Ванночка малярная", 80, 300}}}}},
        {"Садовый инвентарь",
         {"Сибртех", "Park", "Центроинструмент", "Цикл"},
         {{"Копка и посадка",
           {{"Лопаты", "Лопата штыковая", 400, 2200},
            {"Вилы", "Вилы садовые", 450, 1800},
            {"Грабли", "Грабли веерные", 250, 1200}}},
          {"Полив",
           {{"Шланги", "Шланг поливочный|20 м", 700, 3500},
            {"Ёмкости для воды", "Ёмкость для воды", 900, 9000},
            {"Лейки", "Лейка садовая", 200, 900}}},
          {"Уход за садом",
           {{"Секаторы", "Секатор", 350, 2500}, {"Тачки садовые", "Тачка садовая", 2500, 9000}}}}},
        {"Спецодежда",
         {"Техноавиа", "Восток-Сервис", "Фаворит"},
         {{"Защита рук",
           {{"Перчатки трикотажные", "Перчатки трикотажные|10 пар", 150, 600},
            {"Перчатки нитриловые", "Перчатки с нитриловым покрытием", 60, 350},
            {"Краги сварщика", "Краги сварщика", 300, 1200}}},
          {"Рабочая одежда",
           {{"Куртки рабочие", "Куртка рабочая", 1200, 6500},
            {"Полукомбинезоны", "Полукомбинезон рабочий", 1100, 4500},
            {"Жилеты сигнальные", "Жилет сигнальный", 150, 700}}},
          {"Рабочая обувь",
           {{"Ботинки рабочие", "Ботинки рабочие", 1800, 6000},
            {"Сапоги резиновые", "Сапоги резиновые", 700, 2500}}}}},
    };
    return sections;
}

// The values of attribute 3, drawn uniformly for each product.
constexpr std::string_view kCountries[] = {"Россия", "Беларусь", "Китай", "Германия", "Италия"};

// Keeps two prepared statements alive for the whole fill, one that inserts a product and one that
// writes an attribute value, so each product reuses them instead of preparing new ones.
struct ProductWriter {
    Statement insert;
    Statement attr;
    explicit ProductWriter(db::Database& db)
        : insert(db, sql::qInsertProduct.select), attr(db, sql::kUpdateAttribute) {}

    // Binds the product's fields, runs the insert and returns the new product id from the first
    // column of the returned row. The update date starts out equal to the creation date.
    int add(int group, const std::string& code, const std::string& name, int state, double price,
            Date created, const std::string& analog, int clientGroup, int isNew) {
        insert.setParam("FIDDIRECTORIES", group);
        insert.setParam("FNUMBER", code);
        insert.setParam("FNAME", name);
        insert.setParam("FState", state);
        insert.setParam("FPRICE", price);
        insert.setParam("FCREATEDATE", created);
        insert.setParam("FUPDATEDATE", created);
        insert.setParam("FANALOGGROUP", analog);
        insert.setParam("FCLIENTGROUPID", clientGroup);
        // Only products with a state above zero get certification text; state 0 products get an
        // empty string.
        insert.setParam("FCERTIFICATION", state > 0 ? "Сертификат соответствия РОСС RU" : "");
        insert.setParam("FNEW", isNew);
        insert.execute();
        insert.fetch();
        return static_cast<int>(insert.value(0).toInt());
    }

    // Writes one attribute value for one product; callers pass attribute ids from kAttributes.
    void value(int product, int attribute, const std::string& v) {
        attr.setParam("PFIDPRODUCTS", product);
        attr.setParam("PFIDATTRSETUP", attribute);
        attr.setParam("PFVALUE", v);
        attr.execute();
    }
};

// Converts the text from UTF-8 to CP1251 before ciphering it with the catalogue key. It is used
// both for enciphered settings and for the FTP credentials.
std::string encipher(const std::string& utf8) {
    return app::cryptText(text::utf8ToCp1251(utf8), app::CryptKey::Catalogue, true);
}

// Writes a single setting's value through the write statement; enciphered selects whether the
// stored value goes through encipher first.
void setSetting(db::Database& db, int id, const std::string& value, bool enciphered) {
    Statement st(db, sql::kWriteConst);
    st.setParam("pid", id);
    st.setParam("pvalue", enciphered ? encipher(value) : value);
    st.execute();
}

// Always two decimals with a point, so 1234.5 gives "1234.50".
std::string priceText(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// The steps run in this order: schema, procedures, one row for each setting, the attribute
// definitions, and finally a single commit.
void buildEmpty(db::Database& db) {
    db::runSqlScript(db, kSchemaSql);
    db::runSqlScript(db, kProceduresSql);
    Statement st(db, sql::kInsertConst);
    for (const auto& s : catalogue::settingsTable()) {
        // Every setting gets a row, since the client's writes only update rows. Settings
        // without a default start empty (enciphered empty text for the enciphered ones).
        const std::string value = s.defaultValue ? s.defaultValue : "";
        st.setParam("pID", s.id);
        st.setParam("pNAME", s.description);
        st.setParam("pVALUE", s.enciphered ? encipher(value) : value);
        st.execute();
    }
    insertAttributes(db);
    db.defaultTransaction().commit();
}

void fillDemo(db::Database& db, Date today, int products, const std::filesystem::path& folder,
              const Progress& progress) {
    // Every value below comes from this single generator in call order, so adding, removing or
    // reordering any draw changes every product that follows.
    Rng rng(20261211);
    // Client group ids 1, 2, 3 and 5 are the same set that products draw their client group from
    // further down.
    db.executeImmediate(
        "INSERT INTO TCLIENTGROUPS (FID, FNAME) VALUES (1, 'Розница')");
    db.executeImmediate("INSERT INTO TCLIENTGROUPS (FID, FNAME) VALUES (2, 'Опт')");
    db.executeImmediate("INSERT INTO TCLIENTGROUPS (FID, FNAME) VALUES (3, 'Дилеры')");
    db.executeImmediate(
        "INSERT INTO TCLIENTGROUPS (FID, FNAME) VALUES (5, 'Бюджетные организации')");

    Statement group(db, sql::qInsertDir.select);
    // Groups start long before today so they are already active; only "Новая коллекция" is given a
    // start date in the future.
    const Date longAgo = Date::fromYmd(2020, 1, 1);
    struct LeafGroup {
        int id;
        const Section* section;
        const Leaf* leaf;
    };
    // Each leaf group's id, stored with pointers back to its section and leaf so that products can
    // take their brands, names and prices from them.
    std::vector<LeafGroup> leaves;
    // The order counter is shared by every top-level section and continues for "Новая коллекция",
    // which therefore sorts after them.
    int order = 0;
    for (const Section& section : demoSections()) {
        const std::string name(section.name);
        const int top = insertGroup(group, 0, name, 0, longAgo, Date(), ++order,
                                    "<p>Раздел <b>" + name + "</b></p>");
        int subOrder = 0;
        for (const Subgroup& sub : section.groups) {
            const int mid =
                insertGroup(group, top, std::string(sub.name), 0, longAgo, Date(), ++subOrder, "");
            int leafOrder = 0;
            for (const Leaf& leaf : sub.leaves) {
                leaves.push_back({insertGroup(group, mid, std::string(leaf.group), 0, longAgo,
                                              Date(), ++leafOrder, ""),
                                  &section, &leaf});
            }
        }
    }
    // The groups of the first section: the kinds the future "инструмент" group offers.
    const int toolKinds =
        static_cast<int>(std::count_if(leaves.begin(), leaves.end(), [&](const LeafGroup& g) {
            // Leaves are pushed in section order, so the first section's leaves take indices 0 to
            // toolKinds-1; with its groups of 3, 3, 2, 3 and 2 kinds, toolKinds is 13, and
            // below(toolKinds) can pick only among them.
            return g.section == &demoSections().front();
        }));
    // A group of type 1, active from seven days ago until thirty days ahead, with order 0.
    const int special = insertGroup(group, 0, "Спецпредложение", 1, today.addDays(-7),
                                    today.addDays(30), 0,
                                    "<p>Цены действуют до конца акции</p>");
    // Starts ten days from today. Its child starts long ago, so only the parent's start date lies
    // in the future.
    const int future = insertGroup(group, 0, "Новая коллекция", 0, today.addDays(10), Date(),
                                   ++order, "<p>Скоро в продаже</p>");
    const int futureChild =
        insertGroup(group, future, "Новая коллекция: инструмент", 0, longAgo, Date(), 1, "");
    // Only the first leaf group gets an image in FDATA.
    db.executeImmediate("UPDATE TDIRECTORIES SET FDATA = 'brand.png' WHERE FID = " +
                        std::to_string(leaves.front().id));

    ProductWriter w(db);
    std::vector<int> ids;
    // The kind shared by the current run of three; it is chosen again at every index divisible by
    // 3.
    const LeafGroup* run = nullptr;
    for (int i = 0; i < products; ++i) {
        // Runs of three consecutive products share their kind (and some runs are analogues).
        if (i % 3 == 0)
            run = &leaves[static_cast<size_t>(rng.below(static_cast<int>(leaves.size())))];
        // Every 97th product that isn't also a 50th is given a random tool kind instead of the
        // run's kind. For example, i = 97 gets a tool kind, while i = 4850, a multiple of both,
        // keeps the run's kind.
        const LeafGroup& kind =
            i % 97 == 0 && i % 50 != 0 ? leaves[static_cast<size_t>(rng.below(toolKinds))] : *run;
        // Every 50th product, starting with i = 0, goes into the special-offer group; other 97th
        // products go into the future group's child; all the rest go into their own kind's leaf
        // group.
        int target = kind.id;
        if (i % 50 == 0)
            target = special;
        else if (i % 97 == 0)
            target = futureChild;
        // The brand is drawn from the brands of the kind's section.
        const auto& brands = kind.section->brands;
        const std::string brand(
            brands[static_cast<size_t>(rng.below(static_cast<int>(brands.size())))]);
        const std::string item(kind.leaf->item);
        // "name|size" becomes name, brand, size, such as "Труба полипропиленовая BRAND 20 мм, 2
        // м"; other items get a model number from 100 to 999 after the brand.
        const size_t bar = item.find('|');
        const std::string name =
            bar == std::string::npos
                ? item + " " + brand + " " + std::to_string(100 + rng.below(900))
                : item.substr(0, bar) + " " + brand + " " + item.substr(bar + 1);
        // The price is drawn in kopecks. For 1900 to 9500, span is 760000, the draw lies in 0 to
        // 760000, and the price lies in 1900.00 to 9500.00.
        const int span = (kind.leaf->maxPrice - kind.leaf->minPrice) * 100;
        const double price = (kind.leaf->minPrice * 100 + rng.below(span + 1)) / 100.0;
        char code[32];
        // Zero-padded to six digits, so i = 0 gives "ZT-000001".
        snprintf(code, sizeof code, "ZT-%06d", i + 1);
        // About 8% of products are new, created 0 to 24 days ago; the rest were created 60 to 759
        // days ago.
        const Date created =
            rng.chance(8) ? today.addDays(-rng.below(25)) : today.addDays(-60 - rng.below(700));
        std::string analogGroup;
        // The second run out of every six (i = 3..5, 21..23, and so on) shares one analogue group,
        // such as "AN-1" for i = 3..5. A 97th product whose kind was replaced is left out.
        if ((i / 3) % 6 == 1 && &kind == run) {
            // Runs of three consecutive products are analogues of each other.
            analogGroup = "AN-" + std::to_string(i / 3);
        }
        // About 4% of products get state 0, which also leaves their certification empty.
        const int state = rng.chance(4) ? 0 : 1;
        // About 10% of products are limited to one client group; 0 means no limit.
        const int clientGroup = rng.chance(10) ? std::array{1, 2, 3, 5}[rng.below(4)] : 0;
        const int id = w.add(target, code, name, state, price, created, analogGroup, clientGroup,
                             rng.chance(5) ? 1 : 0);
        ids.push_back(id);
        // code + 3 skips the "ZT-" prefix, so "ZT-000001" gives the attribute value "X000001".
        w.value(id, 1, "X" + std::string(code + 3));
        w.value(id, 2, brand);
        w.value(id, 3, std::string(kCountries[rng.below(std::size(kCountries))]));
        // Warranty, attribute 4, is set only for products of the first section: 12, 24 or 36
        // months.
        if (kind.section == &demoSections().front())
            w.value(id, 4, std::to_string(12 * (1 + rng.below(3))));
        // About 30% of products get a retail price 1.3 times their own price.
        if (rng.chance(30)) w.value(id, 5, priceText(price * 1.3));
        // The weight uses a decimal comma, with a whole part below 1 + maxPrice/1500. A maxPrice
        // of 9500 gives 0 to 6, and a value such as "3,7".
        if (rng.chance(50))
            w.value(id, 6,
                    std::to_string(rng.below(1 + kind.leaf->maxPrice / 1500)) + "," +
                        std::to_string(1 + rng.below(9)));
        // Progress is reported after every 500 products, and only when a callback is set.
        if (i % 500 == 499 && progress) progress("товаров: " + std::to_string(i + 1));
    }

    Statement fav(db, sql::kFavoriteAdd);
    for (int i = 0; i < 12 && i < products; ++i) {
        // Products are picked at indices i*37 modulo products, so small catalogues repeat; with 37
        // products, i = 0 and i = 1 both pick index 0.
        fav.setParam("FIDPRODUCTS", ids[static_cast<size_t>(i * 37 % products)]);
        try {
            fav.execute();
        } catch (const db::DbError&) {
            // The same product drawn twice: one favourite is enough.
        }
    }

    // Six news items with ids 100 to 105, dated 0, 9, 18, ... 45 days back; only the first two get
    // status 1.
    Statement news(db, sql::qNews.insert);
    constexpr std::array<std::string_view, 6> kNewsTitles = {
        "Новый прайс-лист",          "Скидки на электроинструмент", "Изменение графика работы",
        "Поступление садового инвентаря", "Новые бренды в каталоге", "Акция «Ёлка в подарок»"};
    for (size_t i = 0; i < kNewsTitles.size(); ++i) {
        news.setParam("FIDADM_NEWS", static_cast<int>(100 + i));
        news.setParam("FNEWDATE", today.addDays(-static_cast<int>(i) * 9));
        news.setParam("FTITLE", std::string(kNewsTitles[i]));
        news.setParam("FPARAMS", "");
        news.setParam("FINTOTEXT", "<p>" + std::string(kNewsTitles[i]) + ": кратко.</p>");
        news.setParam("FTEXT", "<p>" + std::string(kNewsTitles[i]) +
                                   ".</p><p>Подробности у Вашего менеджера.</p>");
        news.setParam("FSTATUS", i < 2 ? 1 : 0);
        news.execute();
    }

    // Three banners, all started thirty days ago; the third ended yesterday, and the other two
    // have a NULL end.
    Statement banner(db, sql::qBanners.insert);
    for (int i = 1; i <= 3; ++i) {
        banner.setParam("FID", i);
        banner.setParam("FNAME", "Баннер " + std::to_string(i));
        banner.setParam("FIMAGE", "banner" + std::to_string(i) + ".png");
        banner.setParam("FWIDTH", 468);
        banner.setParam("FHEIGHT", 60);
        banner.setParam("FTYPE", 0);
        banner.setParam("FLINKTYPE", 0);
        banner.setParam("FLINKDATA", "http://www.example.ru/promo" + std::to_string(i));
        banner.setParam("FSTARTDATE", today.addDays(-30));
        banner.setParam("FENDDATE", i == 3 ? Value(today.addDays(-1)) : Value());
        banner.setParam("FPUBLIC", 1);
        banner.setParam("FLASTSHOW", Value());
        banner.execute();
    }

    db.executeImmediate(
        "INSERT INTO TORDERRECIP (F_ID, F_NAME, F_RECIPMODE, F_ORDEREMAIL, F_ADDR, F_PHONE) "
        "VALUES (1, 'Отдел продаж (e-mail)', 0, 'orders@example.ru', 'г. Москва, ул. Складская, "
        "1', "
        "'+7 495 000-00-00')");
    // The FTP recipient names the same local server as the update settings (26-28), so a demo
    // order can really be sent once an FTP server listens there.
    Statement ftp(
        db,
        "INSERT INTO TORDERRECIP (F_ID, F_NAME, F_RECIPMODE, F_ORDEREMAIL, F_ADDR, F_PHONE, "
        "F_FTP, F_FTP_USER, F_FTP_PASS) VALUES (2, 'Сервер заказов (FTP)', 1, '', "
        "'г. Москва, ул. Складская, 1', '+7 495 000-00-01', :HOST, :USR, :PASS)");
    // The FTP host, user and password are stored through the same encipher as the enciphered
    // settings.
    ftp.setParam("HOST", encipher("127.0.0.1"));
    ftp.setParam("USR", encipher("zentra"));
    ftp.setParam("PASS", encipher("zentra"));
    ftp.execute();

    // One installed-update record with no data, dated today, so the catalogue shows an initial
    // update.
    Statement upd(db, sql::qInsertINSTALLED_UPDATE.select);
    upd.setParam("FUPDATEID", "1");
    upd.setParam("FUPDATETYPE", 1);
    upd.setParam("FUPDATEDATE", "01.12.2026");
    upd.setParam("FUPDATENAME", "Остатки");
    upd.setParam("FUPDATECOMMENTS", "Начальный каталог");
    upd.setParam("FUPDATESIZE", 0);
    upd.setParam("FSETUPDATE", today);
    upd.setParam("FUPDATEDATA", Value());
    upd.setParam("FUPDATEFILENAME", "price-1.zip");
    upd.setParam("FUPDATECHECKED", 0);
    upd.execute();

    // These ids write over rows that buildEmpty inserted; the ones passed true are stored
    // enciphered.
    setSetting(db, 0, "01.12.2026", false);
    setSetting(db, 1, "ООО «Ромашка»", false);
    setSetting(db, 2, "+7 495 111-22-33", false);
    setSetting(db, 3, "г. Москва, ул. Лесная, 5", false);
    setSetting(db, 4, "zakupki@romashka.example.ru", false);
    setSetting(db, 5, "Иванов Иван", false);
    setSetting(db, 11, "Каталог инструмента и хозтоваров", true);
    setSetting(db, 16, "ООО «Поставщик»", true);
    setSetting(db, 17, "г. Москва, ул. Складская, 1", true);
    setSetting(db, 18, "+7 495 000-00-00", true);
    setSetting(db, 19, "+7 495 000-00-09", true);
    setSetting(db, 22, "Html/map.png", true);
    setSetting(db, 24, "http://127.0.0.1:8080/zentra/update.zip", true);
    setSetting(db, 26, "127.0.0.1", true);
    setSetting(db, 27, "zentra", true);
    setSetting(db, 28, "zentra", true);
    setSetting(db, 29, "update.zip", true);
    setSetting(db, 36, "да", true);
    // The price export file goes beside the catalogue (its folder also takes the basket file).
    setSetting(db, -9991, (folder / "price.txt").string(), true);
    db.defaultTransaction().commit();
}

// Builds 20 sections × 10 groups × 9 subgroups, giving 1800 leaf groups, and spreads the products
// over them in turn by i modulo 1800, so the same count always fills the same groups.
void fillBig(db::Database& db, Date today, int products, const Progress& progress) {
    Rng rng(42);
    Statement group(db, sql::qInsertDir.select);
    std::vector<int> leaves;
    const Date longAgo = Date::fromYmd(2020, 1, 1);
    for (int a = 0; a < 20; ++a) {
        const int top = insertGroup(group, 0, "Раздел " + std::to_string(a + 1), 0, longAgo,
                                    Date(), a, "");
        for (int b = 0; b < 10; ++b) {
            const int mid = insertGroup(group, top,
                                        "Группа " + std::to_string(a + 1) + "." + std::to_string(b + 1),
                                        0, longAgo, Date(), b, "");
            for (int c = 0; c < 9; ++c) {
                leaves.push_back(insertGroup(group, mid,
                                             "Подгруппа " + std::to_string(a + 1) + "." +
                                                 std::to_string(b + 1) + "." + std::to_string(c + 1),
                                             0, longAgo, Date(), c, ""));
            }
        }
    }
    // The big catalogue measures speed, not looks: any brand with any kind of product.
    std::vector<std::string> brands, items;
    for (const Section& section : demoSections()) {
        for (auto b : section.brands)
            brands.emplace_back(b);
        for (const Subgroup& sub : section.groups) {
            for (const Leaf& leaf : sub.leaves)
                items.emplace_back(leaf.item.substr(0, leaf.item.find('|')));
        }
    }
    ProductWriter w(db);
    for (int i = 0; i < products; ++i) {
        char code[32];
        // Zero-padded to seven digits, so i = 0 gives "BG-0000001".
        snprintf(code, sizeof code, "BG-%07d", i + 1);
        const std::string& brand =
            brands[static_cast<size_t>(rng.below(static_cast<int>(brands.size())))];
        const std::string name =
            items[static_cast<size_t>(rng.below(static_cast<int>(items.size())))] + " " + brand +
            " " + std::to_string(i + 1);
        // Prices run from 1.00 to 10000.99 and creation dates from 0 to 399 days back. About 10%
        // of products share an analogue group with their neighbours of the same i/3, and every
        // product has state 1 and no client group.
        const int id =
            w.add(leaves[static_cast<size_t>(i) % leaves.size()], code, name, 1,
                  (100 + rng.below(1000000)) / 100.0, today.addDays(-rng.below(400)),
                  rng.chance(10) ? "BA-" + std::to_string(i / 3) : "", 0, rng.chance(3) ? 1 : 0);
        w.value(id, 1, "X" + std::string(code + 3));
        w.value(id, 2, brand);
        w.value(id, 3, std::string(kCountries[rng.below(std::size(kCountries))]));
        // Warranty is 6 to 36 months in steps of 6, and weight at 716 is a whole number from 1 to
        // 30.
        w.value(id, 4, std::to_string(6 * (1 + rng.below(6))));
        w.value(id, 6, std::to_string(1 + rng.below(30)));
        // Every 10000 products the work done so far is committed while the transaction stays open,
        // and progress is reported then.
        if (i % 10000 == 9999) {
            db.defaultTransaction().commitRetaining();
            if (progress) progress("товаров: " + std::to_string(i + 1));
        }
    }
    db.defaultTransaction().commit();
}

// Counts the rows of each listed table with its own statement, one line per table, then adds the
// stored structure version read from the settings.
std::string describe(db::Database& db) {
    static constexpr std::string_view kTables[] = {
        "TCONST",      "TDIRECTORIES", "TCLIENTGROUPS",  "TPRODUCTS",
        "TATTRSETUP",  "TATTRPRODUCT", "TFAVORITEPRODUCT", "TFINDRESULT",
        "TNEWS",       "TBANNERS",     "TINSTALLED_UPDATE", "TORDERS",
        "TORDERPRODUCTS", "TORDERRECIP"};
    std::string out;
    for (auto t : kTables) {
        Statement st(db, "SELECT COUNT(*) FROM " + std::string(t));
        out += std::string(t) + ": " + st.executeScalar().toText() + "\n";
    }
    Statement ver(db, sql::kReadConst);
    ver.setParam("pid", catalogue::setting::kStructureVersion);
    out += "structure version: " + ver.executeScalar().toText() + "\n";
    return out;
}

}  // namespace zentra::mkdb

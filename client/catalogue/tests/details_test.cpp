// The details panels without a window, over a copy of the demo catalogue: attribute rows with
// reused nodes, price texts, the picture fallback (kept in memory only) and the description page.
#include <gtest/gtest.h>

#include "attribute_rows.h"
#include "details_fixture.h"
#include "product_details.h"

using namespace zentra;
using namespace zentra::catalogue;

namespace {

// Collects the names of the nodes the list does not hide, in node order, so a test can compare
// what the panel would show however many reused nodes stay behind.
std::vector<std::string> shownNames(const AttributeRowList& rows) {
    std::vector<std::string> names;
    for (size_t i = 0; i < rows.nodeCount(); ++i)
        if (!rows.hidden(i)) names.push_back(rows.node(i).name);
    return names;
}

// Hidden nodes are skipped, so a stale value left in a surplus node is never found; returns
// nullptr when no shown row has the name, which the tests check with ASSERT_NE before using it.
const AttributeRow* shownRow(const AttributeRowList& rows, const std::string& name) {
    for (size_t i = 0; i < rows.nodeCount(); ++i)
        if (!rows.hidden(i) && rows.node(i).name == name) return &rows.node(i);
    return nullptr;
}

// Each test gets a fresh copy of the demo catalogue through the fixture base, and the builder and
// rows are members so that several build calls in one test fill the same rows object.
class Details : public ::testing::Test, public catalogue::testing::DetailsFixture {
  protected:
    // Base classes are constructed before members, so db is already open and folders.home is set
    // when the builder takes them; the price rows below are expected to end in у.е., the name this
    // index gives.
    ProductDetailsBuilder builder{db, nullptr, folders, app::currencyName(0)};
    AttributeRowList rows;
};

}  // namespace

// A point or a comma both act as the decimal separator and surrounding spaces are dropped; a
// number is shown with two decimals and a comma. Text that is not one number (letters, empty, two
// commas) shows as a bare 0. For example, -3,005 is shown as -3,01.
TEST(PriceAttribute, ShowsTwoDecimalsOrZeroThenTheCurrency) {
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"12.5", "12,50 у.е."},   {"12,5", "12,50 у.е."}, {"abc", "0 у.е."},
        {"", "0 у.е."},           {" 7 ", "7,00 у.е."},   {"1234567.891", "1234567,89 у.е."},
        {"-3,005", "-3,01 у.е."}, {"1,2,3", "0 у.е."},
    };
    // Streaming the stored text into the failure message names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(priceAttributeText(c.stored, "у.е."), c.shown) << c.stored;
    // The currency is appended as given, so another name changes only the suffix.
    EXPECT_EQ(priceAttributeText("2", "р."), "2,00 р.");
}

// The limit counts characters, not bytes: 300 two-byte letters cut at 200 leave 400 bytes, and a
// text shorter than the limit comes back unchanged.
TEST(AttributeText, IsCutByCharactersNeverInsideOne) {
    std::string cyrillic;
    for (int i = 0; i < 300; ++i)
        cyrillic += "ж";
    EXPECT_EQ(cutCharacters(cyrillic, 200).size(), 400u);  // 200 two-byte characters
    EXPECT_EQ(cutCharacters("абвгдеж", 5), "абвгд");
    EXPECT_EQ(cutCharacters("ab", 5), "ab");
}

// The plain kind gives icon 0 and the price kind icon 1 even though the row carries its own icon
// 7; for the date kind the row's own 7 comes back.
TEST(AttributeIcons, KindDecidesBeforeTheRowsOwnIcon) {
    AttributeRow r;
    r.icon = 7;
    r.kind = kAttributePlain;
    EXPECT_EQ(attributeIcon(r), 0);
    r.kind = kAttributePrice;
    EXPECT_EQ(attributeIcon(r), 1);
    r.kind = kAttributeDate;
    EXPECT_EQ(attributeIcon(r), 7);
}

// Five attributes, then three: the same nodes are filled, the surplus is hidden and kept; the
// two date rows come last with their comments.
TEST_F(Details, RowNodesAreReusedAndTheSurplusHidden) {
    // The first product gets attributes 1 to 5 and the second only 1 to 3, so the second build
    // needs fewer rows than the first one left.
    const long long five = addProduct("DT-5", "Пять");
    const long long three = addProduct("DT-3", "Три");
    for (int a = 1; a <= 5; ++a)
        setAttribute(five, a, "v" + std::to_string(a));
    for (int a = 1; a <= 3; ++a)
        setAttribute(three, a, "w" + std::to_string(a));
    // Opened after both inserts so the list holds both products.
    auto& list = openGroup();

    ASSERT_TRUE(moveToProduct(five));
    builder.build(list, rows);
    // Seven nodes: five attributes plus the two date rows.
    EXPECT_EQ(rows.nodeCount(), 7u);
    EXPECT_EQ(rows.shownCount(), 7u);
    // The address is kept to prove that the second build writes into the same node object.
    const AttributeRow* first = &rows.node(0);

    ASSERT_TRUE(moveToProduct(three));
    builder.build(list, rows);
    EXPECT_EQ(rows.nodeCount(), 7u);  // nothing deleted
    EXPECT_EQ(&rows.node(0), first);  // the same node, filled again
    // Three attributes plus two dates make five shown rows; nodes 5 and 6 stay allocated but
    // hidden.
    EXPECT_EQ(rows.shownCount(), 5u);
    const auto names = shownNames(rows);
    ASSERT_EQ(names.size(), 5u);
    // The date rows follow the attributes directly, so with three attributes they sit at 3 and 4.
    EXPECT_EQ(names[0], "Х-код");
    EXPECT_EQ(names[3], "Добавлен");
    EXPECT_EQ(names[4], "Изменен");
    EXPECT_TRUE(rows.hidden(5));
    EXPECT_TRUE(rows.hidden(6));
    EXPECT_EQ(rows.node(0).value, "w1");
    // These are FCREATEDATE 2026-03-04 and FUPDATEDATE 2026-05-06 from addProduct, shown day first
    // with dots.
    EXPECT_EQ(rows.node(3).value, "04.03.2026");
    EXPECT_EQ(rows.node(3).comments, "Дата появления товара в каталоге");
    EXPECT_EQ(rows.node(4).value, "06.05.2026");
    EXPECT_EQ(rows.node(4).comments, "Дата последнего изменения информации о товаре");
    EXPECT_EQ(rows.node(4).kind, kAttributeDate);

    // A list without rows hides every node.
    run("DELETE FROM TPRODUCTS WHERE FIDDIRECTORIES = " + std::to_string(group));
    auto& empty = openGroup();
    // With no current row the result has hasRow false, and all seven nodes are hidden without
    // being freed.
    const ProductDetails none = builder.build(empty, rows);
    EXPECT_FALSE(none.hasRow);
    EXPECT_EQ(rows.nodeCount(), 7u);
    EXPECT_EQ(rows.shownCount(), 0u);
}

// The price attribute (kind 1) as the panel shows it, and the length limits of the texts.
TEST_F(Details, PriceAttributesAndLongTextsAsShown) {
    // In the demo catalogue, attribute 5 appears as the price row Розничная цена and attribute 2
    // as Производитель, as the checks below expect.
    const long long id = addProduct("DT-P", "Цена");
    setAttribute(id, 5, "12.5");
    std::string longValue;
    // 250 letters, over the 200-character limit applied to the maker row.
    for (int i = 0; i < 250; ++i)
        longValue += "я";
    setAttribute(id, 2, longValue);
    auto& list = openGroup();
    ASSERT_TRUE(moveToProduct(id));
    builder.build(list, rows);
    const AttributeRow* price = shownRow(rows, "Розничная цена");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->value, "12,50 у.е.");
    EXPECT_EQ(price->kind, kAttributePrice);
    EXPECT_EQ(price->comments, "Рекомендованная розничная цена");
    const AttributeRow* maker = shownRow(rows, "Производитель");
    ASSERT_NE(maker, nullptr);
    // Compared with cutCharacters itself, so the check follows the same rule: the first 200 of the
    // 250 letters.
    EXPECT_EQ(maker->value, cutCharacters(longValue, 200));

    // The list is not reopened, yet the new value reaches the row, so build reads attribute values
    // from the database each time.
    setAttribute(id, 5, "abc");
    builder.build(list, rows);
    EXPECT_EQ(shownRow(rows, "Розничная цена")->value, "0 у.е.");
}

// A product without FPICTURE whose code has a picture shows it; the name stays in the open
// list only: the database is not written (no update and commit per product viewed).
TEST_F(Details, PictureFallsBackToTheCodeWithoutADatabaseWrite) {
    // Four products: no FPICTURE but a file named after the code, an own picture, a name whose
    // file does not exist, and a name that climbs above the picture folder.
    const long long byCode = addProduct("DT-100", "По коду");
    const long long named = addProduct("DT-101", "По имени");
    const long long missing = addProduct("DT-102", "Без файла");
    const long long hostile = addProduct("DT-103", "Чужой путь");
    write(folders.productImages() / "DT-100.jpg", "x");
    write(folders.productImages() / "own.jpg", "x");
    // This file exists, so the refusal below comes from the path rule and not from a missing file.
    write(folders.home / "outside.jpg", "x");
    run("UPDATE TPRODUCTS SET FPICTURE = 'own.jpg' WHERE FID = " + std::to_string(named));
    run("UPDATE TPRODUCTS SET FPICTURE = 'gone.jpg' WHERE FID = " + std::to_string(missing));
    run("UPDATE TPRODUCTS SET FPICTURE = '../outside.jpg' WHERE FID = " + std::to_string(hostile));
    auto& list = openGroup();

    ASSERT_TRUE(moveToProduct(byCode));
    ProductDetails d = builder.build(list, rows);
    ASSERT_TRUE(d.picture.file);
    EXPECT_EQ(*d.picture.file, folders.productImages() / "DT-100.jpg");
    EXPECT_TRUE(d.picture.fromCode);
    // The name found by the code is set in the open list's FPICTURE. The list still stays in
    // Browse state, and a second connection still reads NULL from the file, so nothing was posted
    // or committed.
    EXPECT_EQ(list.value("FPICTURE").toText(), "DT-100.jpg");
    EXPECT_EQ(list.state(), data::DataSetState::Browse);
    EXPECT_TRUE(
        stored("SELECT FPICTURE FROM TPRODUCTS WHERE FID = " + std::to_string(byCode)).isNull());

    ASSERT_TRUE(moveToProduct(named));
    d = builder.build(list, rows);
    ASSERT_TRUE(d.picture.file);
    // A stored FPICTURE wins over the code, so fromCode stays false.
    EXPECT_EQ(d.picture.file->filename(), "own.jpg");
    EXPECT_FALSE(d.picture.fromCode);

    ASSERT_TRUE(moveToProduct(missing));
    EXPECT_FALSE(builder.build(list, rows).picture.file);
    ASSERT_TRUE(moveToProduct(hostile));
    EXPECT_FALSE(builder.build(list, rows).picture.file);
    // Backslashes count as path steps too, and a code that climbs out is refused even when no name
    // is stored.
    EXPECT_FALSE(
        choosePicture(folders.productImages(), std::string("a\\..\\..\\outside.jpg"), "x").file);
    EXPECT_FALSE(choosePicture(folders.productImages(), std::nullopt, "../outside").file);
}

// The description file is the supplier's markup in cp1251, wrapped in the page frame; a missing
// or foreign file shows nothing, an oversized one is refused.
TEST_F(Details, DescriptionFileIsWrappedInThePageFrame) {
    const long long id = addProduct("DT-D", "Описание");
    // Written as cp1251 bytes with CRLF; the page is compared in UTF-8, so reading converts from
    // cp1251.
    write(folders.productTexts() / "d.htm",
          text::utf8ToCp1251("<p>Мощность <b>800 Вт</b></p>\r\n<a href=\"http://x.ru\">сайт</a>"));
    run("UPDATE TPRODUCTS SET FANNOTATION = 'd.htm' WHERE FID = " + std::to_string(id));
    auto& list = openGroup();
    ASSERT_TRUE(moveToProduct(id));
    ProductDetails d = builder.build(list, rows);
    ASSERT_TRUE(d.description);
    EXPECT_EQ(d.description->file.filename(), "d.htm");
    const std::string& page = d.description->page;
    // rfind at position 0 checks that the page starts with the frame's head.
    EXPECT_EQ(page.rfind("<html>\r\n<head>\r\n<title>", 0), 0u);
    EXPECT_NE(page.find("template.css"), std::string::npos);
    // The supplier's markup goes into the news_text span unchanged, with its CRLF and its link.
    EXPECT_NE(page.find("<span class=\"news_text\"><p>Мощность <b>800 Вт</b></p>\r\n<a href="),
              std::string::npos);
    EXPECT_NE(page.find("</a></span>\r\n</body>\r\n</html>"), std::string::npos);

    const app::HtmlFrame frame = app::HtmlFrame::forFolder(folders);
    // A missing name, a missing file and a name leading out of the texts folder all give an empty
    // result; a file one byte over kMaxDescriptionBytes throws runtime_error instead.
    EXPECT_FALSE(readDescription(folders, frame, std::nullopt));
    EXPECT_FALSE(readDescription(folders, frame, std::string("none.htm")));
    EXPECT_FALSE(readDescription(folders, frame, std::string("../Zentra.fdb")));
    write(folders.productTexts() / "big.htm", std::string(kMaxDescriptionBytes + 1, 'a'));
    EXPECT_THROW(readDescription(folders, frame, std::string("big.htm")), std::runtime_error);
}

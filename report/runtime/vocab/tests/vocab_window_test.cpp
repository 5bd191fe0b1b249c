// The directory look-up window driven offscreen: the search line, single and multiple choice,
// cancel, the refusal of a choice whose keys do not fit, and the whole road through
// Morvane.dll over the demo catalogue's groups.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "dbgrid_ex.h"
#include "morvane_ui.h"
#include "statement.h"
#include "support/test_support.h"
#include "text/cp1251.h"
#include "vocab_window.h"

namespace {

using kelvo::vocab::TfVocab;

std::string cp(std::string_view utf8) {
    return zentra::text::utf8ToCp1251(utf8);
}

// A look-up table of one column of names, its keys "1", "2", ... (so one byte each up to 9).
struct Table {
    explicit Table(std::vector<std::string> utf8Names, bool multi = false) {
        for (const auto& n : utf8Names)
            names.push_back(cp(n));
        for (const auto& n : names)
            cells.push_back(n.c_str());
        keyBytes.assign(names.size(), 1);
        chosen.assign(names.size(), 0);
        table.caption = caption.c_str();
        table.column_count = 1;
        table.titles = titles;
        table.right_aligned = right;
        table.row_count = static_cast<int32_t>(names.size());
        table.cells = cells.data();
        table.key_bytes = keyBytes.data();
        table.result_capacity = 8191;
        table.multi_select = multi ? 1 : 0;
        table.chosen = chosen.data();
    }
    std::string caption = cp("Группы товаров");
    std::string title = cp("Группа");
    const char* titles[1] = {title.c_str()};
    uint8_t right[1] = {0};
    std::vector<std::string> names;
    std::vector<const char*> cells;
    std::vector<int32_t> keyBytes;
    std::vector<uint8_t> chosen;
    MorvaneVocabTable table{};
};

// Types `text` key by key (QTest::keyClicks takes Latin letters only).
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_A, QString(c), Qt::NoModifier);
}

const std::vector<std::string> kGroups = {"Дрели", "Шуруповёрты", "Перфораторы", "Пилы",
                                          "дрели-миксеры"};

TEST(VocabWindow, SearchLineFiltersWithoutRegardToCaseAndEnterChoosesTheCurrentRow) {
    Table t(kGroups);
    TfVocab w(t.table);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Группы товаров"));
    EXPECT_EQ(w.shownRows().size(), 5u);
    typeText(w.searchLine(), QStringLiteral("ДР"));
    EXPECT_EQ(w.shownRows(), (std::vector<int>{0, 4}));
    EXPECT_EQ(w.findChild<QLabel*>("lCount")->text(), QStringLiteral("Записей: 2 из 5"));
    // Down in the search line moves the grid's cursor; Enter in the grid chooses.
    QTest::keyClick(w.searchLine(), Qt::Key_Down);
    EXPECT_EQ(w.currentRow(), 4);
    QTest::keyClick(w.grid(), Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(t.chosen, (std::vector<uint8_t>{0, 0, 0, 0, 1}));

    // A filter that matches nothing leaves nothing to choose.
    Table none(kGroups);
    TfVocab w2(none.table);
    w2.setFilter(QStringLiteral("zzz"));
    EXPECT_TRUE(w2.shownRows().empty());
    EXPECT_FALSE(w2.okButton()->isEnabled());
}

TEST(VocabWindow, MarksSurviveTheFilterAndAnEarlierChoiceStartsMarked) {
    Table t(kGroups, true);
    t.chosen[3] = 1;  // "Пилы", chosen last time
    TfVocab w(t.table);
    w.show();
    EXPECT_EQ(w.currentRow(), 3);  // the window opens on the earlier choice
    ASSERT_TRUE(w.goToRow(0));
    QTest::keyClick(w.grid(), Qt::Key_Space);  // marks "Дрели" and steps down
    EXPECT_EQ(w.currentRow(), 1);
    typeText(w.searchLine(), QStringLiteral("пер"));
    EXPECT_EQ(w.shownRows(), (std::vector<int>{2}));
    w.toggleCurrentMark();
    EXPECT_EQ(w.findChild<QLabel*>("lCount")->text(),
              QStringLiteral("Записей: 1 из 5; отмечено: 3"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(t.chosen, (std::vector<uint8_t>{1, 0, 1, 1, 0}));

    // Nothing marked: OK takes the current row.
    Table u(kGroups, true);
    TfVocab w2(u.table);
    ASSERT_TRUE(w2.goToRow(1));
    w2.accept();
    EXPECT_EQ(u.chosen, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
}

TEST(VocabWindow, CancelAndARefusedChoiceLeaveTheTableAsItWas) {
    Table t(kGroups, true);
    t.chosen[1] = 1;
    {
        TfVocab w(t.table);
        w.show();
        w.toggleCurrentMark();
        QTest::mouseClick(w.findChild<QPushButton*>("bCancel"), Qt::LeftButton);
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    EXPECT_EQ(t.chosen, (std::vector<uint8_t>{0, 1, 0, 0, 0}));

    // Two keys of one byte and a comma do not fit in two bytes: refused, the window stays.
    t.table.result_capacity = 2;
    TfVocab w(t.table);
    w.show();
    QStringList refusals;
    w.onRefusal = [&](const QString& text) { refusals << text; };
    ASSERT_TRUE(w.goToRow(0));
    w.toggleCurrentMark();
    w.accept();
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Выбрано слишком много записей")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(t.chosen, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Through the driver library, as a report dialog calls it.

using Vocab = uint8_t (*)(const char*, const char*, const char*, const char*, uint8_t, char**,
                          char**);

struct Driver {
    Vocab vocab = nullptr;
    const char* (*lastError)() = nullptr;
    const MorvaneUiApiV1* ui = nullptr;
};

// Morvane.dll from bin/, and the same MorvaneUi.so it loads (one copy per process) for the
// test switch that shows windows on the offscreen platform.
const Driver& driver() {
    static const Driver d = [] {
        Driver d;
        const auto bin = zentra::testing::buildDir() / "bin";
        void* lib = ::dlopen((bin / "Morvane.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        void* ui = ::dlopen((bin / "MorvaneUi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib || !ui) {
            ADD_FAILURE() << ::dlerror();
            return d;
        }
        d.vocab = reinterpret_cast<Vocab>(::dlsym(lib, "DBExecuteVocab"));
        d.lastError = reinterpret_cast<const char* (*)()>(::dlsym(lib, "Kr_LastError"));
        auto getApi = reinterpret_cast<const void* (*)(int32_t)>(::dlsym(ui, "MorvaneUi_GetApi"));
        d.ui = static_cast<const MorvaneUiApiV1*>(getApi(MORVANE_UI_API_VERSION));
        return d;
    }();
    return d;
}

class VocabDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(driver().vocab && driver().lastError && driver().ui);
        path = zentra::testing::copyTemplateDatabase("demo", dir);
        connection = "DBName=" + path;
    }
    void TearDown() override { driver().ui->force_windows(0); }

    // Top-level groups in FID order, as (FID, name) in cp1251.
    std::vector<std::pair<long long, std::string>> topGroups() {
        zentra::db::Database db;
        zentra::db::ConnectParams p;
        p.database = path;
        p.charset = "WIN1251";
        db.open(p);
        zentra::db::Statement st(db,
                                 "select FID, FNAME from TDIRECTORIES where FPARENT = 0 "
                                 "order by FID");
        st.execute();
        std::vector<std::pair<long long, std::string>> out;
        while (st.fetch())
            out.emplace_back(st.value(0).toInt(), st.value(1).toText());
        return out;
    }

    // Calls the driver while `drive` works the modal window from the event loop.
    uint8_t run(bool multi, std::function<void(TfVocab&)> drive) {
        QTimer::singleShot(0, [drive] {
            auto* w = dynamic_cast<TfVocab*>(QApplication::activeModalWidget());
            if (!w) {
                ADD_FAILURE() << "no look-up window";
                return;
            }
            drive(*w);
        });
        const std::string caption = cp("Группы товаров");
        const std::string fields = cp("FNAME=Группа;FID=Код");
        char* r = result.data();
        char* t = text.data();
        return driver().vocab(caption.c_str(), connection.c_str(), fields.c_str(),
                              "select FID, FNAME from TDIRECTORIES where FPARENT = 0 order by FID",
                              multi ? 1 : 0, &r, &t);
    }

    zentra::testing::TempDir dir;
    std::string path, connection;
    std::vector<char> result = std::vector<char>(8192, 0);
    std::vector<char> text = std::vector<char>(10240, 0);
};

TEST_F(VocabDriver, WithoutADisplayItAnswersNothingChosenWithTheReason) {
    result.assign(result.size(), 'r');
    char* r = result.data();
    char* t = text.data();
    EXPECT_EQ(driver().vocab("", connection.c_str(), "", "select FID, FNAME from TDIRECTORIES", 0,
                             &r, &t),
              0);
    EXPECT_NE(zentra::text::cp1251ToUtf8(driver().lastError()).find("нет экрана"),
              std::string::npos);
    EXPECT_EQ(result, std::vector<char>(8192, 'r'));
}

TEST_F(VocabDriver, TheChosenGroupFillsBothBuffers) {
    driver().ui->force_windows(1);
    const auto groups = topGroups();
    ASSERT_GE(groups.size(), 2u);
    const auto& wanted = groups[1];
    const uint8_t answer = run(false, [&](TfVocab& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Группы товаров"));
        EXPECT_EQ(w.shownRows().size(), groups.size());
        // The group's name in other letter case finds it.
        const QString name = QString::fromStdU16String(zentra::text::cp1251ToUtf16(wanted.second));
        typeText(w.searchLine(), name.toLower());
        EXPECT_EQ(w.shownRows().size(), 1u);
        QTest::keyClick(w.searchLine(), Qt::Key_Return);  // the default button, OK
    });
    EXPECT_EQ(answer, 1) << zentra::text::cp1251ToUtf8(driver().lastError());
    EXPECT_STREQ(result.data(), std::to_string(wanted.first).c_str());
    EXPECT_EQ(std::string(text.data()), wanted.second);
}

TEST_F(VocabDriver, SeveralGroupsAndAnEarlierChoiceAndCancel) {
    driver().ui->force_windows(1);
    const auto groups = topGroups();
    ASSERT_GE(groups.size(), 3u);
    // The earlier choice in the result buffer starts marked; one more is added.
    const std::string earlier = std::to_string(groups[2].first);
    std::copy(earlier.begin(), earlier.end(), result.begin());
    const uint8_t answer = run(true, [&](TfVocab& w) {
        ASSERT_TRUE(w.goToRow(0));
        w.toggleCurrentMark();
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
    });
    ASSERT_EQ(answer, 1) << zentra::text::cp1251ToUtf8(driver().lastError());
    EXPECT_EQ(std::string(result.data()),
              std::to_string(groups[0].first) + "," + std::to_string(groups[2].first));
    EXPECT_EQ(std::string(text.data()), groups[0].second + ", " + groups[2].second);

    // Cancel: 0, no error, buffers as they were.
    const std::vector<char> before = result;
    EXPECT_EQ(run(true, [](TfVocab& w) { w.reject(); }), 0);
    EXPECT_STREQ(driver().lastError(), "");
    EXPECT_EQ(result, before);

    // A field the query does not have: 0 and the field's name in the reason, no window.
    char* r = result.data();
    char* t = text.data();
    EXPECT_EQ(
        driver().vocab("", connection.c_str(), "FPRICE", "select FID from TDIRECTORIES", 1, &r, &t),
        0);
    EXPECT_NE(std::string(driver().lastError()).find("FPRICE"), std::string::npos);
}

}  // namespace

// The order windows offscreen on a copy of the demo catalogue, with recorded questions and
// messages: quantity dialog, order window, sending wizard, client data and mail settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <clocale>
#include <fstream>

#include "add_to_basket_dialog.h"
#include "basket.h"
#include "client_info_dialog.h"
#include "db/database.h"
#include "db/statement.h"
#include "dialup.h"
#include "ini_file.h"
#include "mail_settings_dialog.h"
#include "order_actions.h"
#include "order_window.h"
#include "send_master.h"
#include "settings.h"
#include "support/test_support.h"

using namespace zentra;
using namespace zentra::orders;

namespace {

// Answers questions as told and keeps every message and wait.
class RecordingUi : public app::UserInterface {
  public:
    // The caption is dropped; only the text is kept for comparison.
    void message(const std::string& caption, const std::string& text) override {
        messages.push_back(text);
    }
    bool ask(const std::string& text) override {
        questions.push_back(text);
        // Every question gets the same answer, which a test may change between calls.
        return answer;
    }
    // Records the delay instead of sleeping, so waits take no time and can be checked.
    void wait(int ms) override { waits.push_back(ms); }
    std::vector<std::string> messages, questions;
    std::vector<int> waits;
    bool answer = true;
};

// Each test works on its own copy of the demo catalogue, with the temporary folder as the program
// folder.
class OrdersUi : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectParams p;
        p.database = zentra::testing::copyTemplateDatabase("demo", dir);
        database.open(p);
        // The program folder is the temporary folder, so files the windows write, such as the
        // built order file, appear under dir.path().
        folders.home = dir.path();
        // A mail server that refuses connections: the failure road of the wizard.
        app::writeIni(folders.ini(), "Отправка почты", "Отправитель", "shop@romashka.ru");
        app::writeIni(folders.ini(), "Отправка почты", "SMTP сервер", "127.0.0.1");
        app::writeIni(folders.ini(), "Отправка почты", "Порт", "1");
    }
    // Puts quantity 2 of each of the first two products with a positive state and price into the
    // basket at its own price, then turns the basket into an order dated today: two lines, four
    // pieces.
    long long newOrder() {
        db::Statement st(database,
                         "SELECT FIRST 2 FID, FPRICE FROM TPRODUCTS WHERE FSTATE > 0 "
                         "AND FPRICE > 0 ORDER BY FID");
        st.execute();
        std::vector<std::pair<long long, double>> rows;
        while (st.fetch())
            rows.push_back({st.value(0).toInt(), st.value(1).toDouble()});
        for (auto [id, price] : rows)
            setBasketQuantity(database, id, 2, price);
        return *createOrderFromBasket(database, {}, text::Date::today());
    }
    // Reads the status straight from TORDERS, not through loadOrder, so the test sees what was
    // written.
    int status(long long id) {
        db::Statement st(database, "SELECT FSATUS FROM TORDERS WHERE FID = :F");
        st.setParam("F", id);
        return static_cast<int>(st.executeScalar().toInt());
    }
    zentra::testing::TempDir dir;
    db::Database database;
    app::ProgramFolders folders;
    RecordingUi ui;
};

}  // namespace

TEST(QuantityWindow, AmountAndOkFollowTheText) {
    // Add mode with no quantity proposes 1; at price 10 the amount shows 10,00, with a comma as
    // decimal separator.
    TfAddToBasket d(0, true, 10, nullptr);
    EXPECT_EQ(d.quantityEdit()->text(), "1");
    EXPECT_EQ(d.amountLabel()->text(), "10,00");
    // A fraction is not a whole number: it counts as 0, so the amount is 0,00 and OK stays
    // enabled.
    d.quantityEdit()->setText("2.5");
    EXPECT_EQ(d.amountLabel()->text(), "0,00");
    EXPECT_TRUE(d.okButton()->isEnabled());
    // A negative quantity disables OK.
    d.quantityEdit()->setText("-1");
    EXPECT_FALSE(d.okButton()->isEnabled());
    d.quantityEdit()->setText("7");
    // The up button adds one to the typed 7.
    QTest::mouseClick(d.findChild<QToolButton*>("bUp"), Qt::LeftButton);
    EXPECT_EQ(d.quantityEdit()->text(), "8");
    EXPECT_EQ(d.quantity(), 8);
}

TEST_F(OrdersUi, OrderWindowStatusEditSendAndPrint) {
    long long id = newOrder();
    bool sendAnswer = false;
    int sends = 0;
    std::string titleAtPrint;
    std::vector<std::string> informed;
    OrderWindowActions actions;
    // The wizard is replaced: it counts calls and returns sendAnswer, so the window's handling of
    // failure and success runs without a mail server.
    actions.send = [&](const OrderData&) {
        ++sends;
        return sendAnswer;
    };
    actions.print = [&](long long orderId) {
        titleAtPrint = loadOrder(database, orderId)->header.title;
    };
    actions.editQuantity = [](int& q, double) {
        q = 5;
        return true;
    };
    actions.inform = [&](const std::string& t) { informed.push_back(t); };
    TfNewOrder w(database, folders, {}, ui, id, actions);
    w.show();
    EXPECT_EQ(w.statusLabel()->text(), "заказ еще не был отправлен");
    EXPECT_FALSE(w.titleEdit()->isReadOnly());
    EXPECT_EQ(w.lines()->rowCount(), 2);

    w.editLine(0);
    auto order = *loadOrder(database, id);
    EXPECT_DOUBLE_EQ(order.header.quantity, 7);
    EXPECT_DOUBLE_EQ(order.header.amount, 5 * order.lines[0].price + 2 * order.lines[1].price);

    // The typed title is not yet saved; printOrder must store it before calling print, which reads
    // it from the database.
    w.titleEdit()->setText("Набранный заголовок");
    w.printOrder();
    EXPECT_EQ(titleAtPrint, "Набранный заголовок");  // posted before printing

    // A failed send leaves status 0 and informs nobody.
    w.sendOrder();  // the wizard fails
    EXPECT_EQ(status(id), 0);
    EXPECT_TRUE(informed.empty());
    sendAnswer = true;
    // A successful send marks the order sent, informs once, and makes the title and note
    // read-only.
    w.sendOrder();
    EXPECT_EQ(status(id), 1);
    EXPECT_EQ(informed, std::vector<std::string>{"Заказ успешно отправлен."});
    EXPECT_EQ(w.statusLabel()->text(), "заказ отправлен");
    EXPECT_TRUE(w.titleEdit()->isReadOnly());
    EXPECT_TRUE(w.noteEdit()->isReadOnly());
    EXPECT_NE(w.titleEdit()->styleSheet().indexOf("239,239,239"), -1);

    ui.answer = false;  // re-send declined: the wizard is not called
    w.sendOrder();
    EXPECT_EQ(sends, 2);
    // Only the third send asked, since the order was unsent before; it was declined, so sends
    // stays at 2.
    EXPECT_EQ(ui.questions.size(), 1u);
}

TEST_F(OrdersUi, WizardChecksContactDataAndReportsAFailedSend) {
    long long id = newOrder();
    // setCloseWhenDone(false) keeps the wizard open after sending, so its page and status list can
    // still be read.
    TfSendMaster w(database, folders, {}, ui, *loadOrder(database, id));
    w.setCloseWhenDone(false);
    EXPECT_EQ(w.page(), 0);  // two recipients in the demo catalogue
    // The label joins the address and phone that readRecipient returns for id 1 with that
    // recipient's e-mail.
    w.recipientBox()->setCurrentIndex(w.recipientBox()->findText("Отдел продаж (e-mail)"));
    EXPECT_EQ(w.recipientLabel()->text(),
              "Адрес: " + QString::fromStdString(readRecipient(database, 1)->address) +
                  "; Тел: " + QString::fromStdString(readRecipient(database, 1)->phone) +
                  "; E-mail: orders@example.ru");
    w.next();
    EXPECT_EQ(w.page(), 1);
    // An address of only blanks counts as empty: next stays on page 1 and shows one message.
    w.contactField("eAddr")->setText("  ");
    w.next();
    EXPECT_EQ(w.page(), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Введите адрес Вашей организации!");
    w.contactField("eAddr")->setText("Тверь");
    // The key press appends 'a' and marks the contact data as changed, which is why the stored
    // address below is "Тверьa".
    QTest::keyClick(w.contactField("eAddr"), Qt::Key_A);  // typed: the contact data changed
    w.next();
    EXPECT_EQ(w.page(), 2);
    // Local network needs no dialing, so next goes straight to sending, which fails against the
    // refusing server set up in SetUp.
    w.localNetwork()->setChecked(true);
    w.next();
    EXPECT_EQ(w.page(), 3);
    EXPECT_FALSE(w.succeeded());
    QStringList lines;
    for (int i = 0; i < w.statusList()->count(); ++i)
        lines << w.statusList()->item(i)->text();
    EXPECT_EQ(lines.first(), "Режим обмена: E-MAIL");
    EXPECT_EQ(lines.last(), "Ошибка отправки заказа");
    EXPECT_TRUE(lines.contains("Отправка на orders@example.ru"));
    // rfind at position 0 checks that the last message starts with the error text.
    EXPECT_EQ(ui.messages.back().rfind("Ошибка отправки заказа!", 0), 0u);
    EXPECT_EQ(readClientContact(database).address, "Тверьa");
    // Closing writes the chosen connection method to the ini file and "1" to the setting with id
    // 25; the order stays unsent.
    w.reject();
    EXPECT_EQ(app::readSetting(database, 25), "1");
    EXPECT_EQ(app::readIni(folders.ini(), "Соединение", "Способ соединения"), "локальная сеть");
    EXPECT_EQ(status(id), 0);
}

TEST_F(OrdersUi, WizardWithOneRecipientStartsOnTheContactPageAndBuildsTheFileOnRequest) {
    // Keeping a single recipient makes the wizard open on the contact page; the TCONST row 25 is
    // removed so that closing must write it again.
    db::Statement del(database, "DELETE FROM TORDERRECIP WHERE F_ID <> 1");
    del.execute();
    db::Statement drop(database, "DELETE FROM TCONST WHERE FID = 25");
    drop.execute();
    database.defaultTransaction().commitRetaining();
    long long id = newOrder();
    TfSendMaster w(database, folders, {}, ui, *loadOrder(database, id));
    EXPECT_EQ(w.page(), 1);
    // Builds the order file in the program folder without sending anything.
    w.buildOrderFileInProgramFolder();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "заказ.xls"));
    w.reject();
    EXPECT_EQ(app::readSetting(database, 25), "1");
}

TEST_F(OrdersUi, DialUpWithoutAManagerEndsWithAConnectionError) {
    long long id = newOrder();
    TfSendMaster w(database, folders, {}, ui, *loadOrder(database, id));
    w.setCloseWhenDone(false);
    // With no dial-up manager passed, choosing dial-up fails at the connection step, which ends
    // the status list.
    w.recipientBox()->setCurrentIndex(0);
    w.next();
    w.next();
    w.dialUp()->setChecked(true);
    w.next();
    EXPECT_EQ(w.statusList()->item(w.statusList()->count() - 1)->text(), "Ошибка соединения");
    EXPECT_FALSE(w.succeeded());
}

TEST_F(OrdersUi, ScriptedDialUpDialsWaitsSendsAndHangsUp) {
    // A scripted dial-up manager with one entry whose dial step reports state 8192 and which logs
    // its calls to dial.log in the temporary folder.
    const auto script = dir.path() / "dial.json";
    std::ofstream(script)
        << R"({"entries": [{"name": "Модем", "dial": [1, 8192]}], "log": "dial.log"})";
    auto dialup = updates::loadScriptedDialup(script);
    long long id = newOrder();
    TfSendMaster w(database, folders, {}, ui, *loadOrder(database, id), nullptr, dialup.get());
    w.setCloseWhenDone(false);
    // The wait after dialing goes through ui.wait, so the recorder sees 1234 and the test does not
    // sleep.
    w.setDialWaitMs(1234);
    w.recipientBox()->setCurrentIndex(0);
    w.next();
    w.next();
    w.dialUp()->setChecked(true);
    ASSERT_EQ(w.entryBox()->count(), 1);
    w.next();
    QStringList lines;
    for (int i = 0; i < w.statusList()->count(); ++i)
        lines << w.statusList()->item(i)->text();
    EXPECT_TRUE(lines.contains("Соединение: Модем -> " +
                               QString::fromStdString(updates::dialStateText(8192))));
    EXPECT_NE(std::find(ui.waits.begin(), ui.waits.end(), 1234), ui.waits.end());
    // Either exchange mode is accepted; this only shows that sending began after the connection.
    EXPECT_TRUE(lines.contains("Режим обмена: E-MAIL") || lines.contains("Режим обмена: FTP"));
    std::ifstream log(dir.path() / "dial.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("dial Модем"), std::string::npos);
    // The log shows the entry was both dialed and hung up.
    EXPECT_NE(all.find("hangup Модем"), std::string::npos);
}

TEST_F(OrdersUi, ClientDataIsWrittenOnAnyCloseAndTheDiscountCheckedThen) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {{"2,5", "2,5"}, {"2.5", "2.5"}, {"abc", "0"}, {"", "0"}, {" 7 ", "7"}};
    for (const Case& c : cases) {
        // A new dialog for each case, since every one is closed by reject.
        TfClientInfo d(database);
        d.field("eDiscount")->setText(c.typed);
        d.field("eOrg")->setText("  ООО Новое  ");
        d.reject();  // closing without OK still writes
        EXPECT_EQ(app::readSetting(database, 6), c.stored) << c.typed;
        // The organisation name is trimmed before it is stored as setting 1.
        EXPECT_EQ(app::readSetting(database, 1), "ООО Новое");
    }
}

TEST_F(OrdersUi, MailSettingsAreWrittenOnlyByOk) {
    {
        // The dialog shows the sender written to the ini file in SetUp.
        TfSendEmailSetup d(folders.ini());
        EXPECT_EQ(d.field("eSender")->text(), "shop@romashka.ru");
        d.field("eSender")->setText("other@x.ru");
        // Reject discards the edit: the ini file keeps the old sender.
        d.reject();
    }
    EXPECT_EQ(readMailSettings(folders.ini()).sender, "shop@romashka.ru");
    TfSendEmailSetup d(folders.ini());
    d.authBox()->setChecked(true);
    d.field("ePassword")->setText("секрет");
    // save writes the fields; the password reads back through readMailSettings but is not stored
    // under Пароль as the plain text.
    d.save();
    MailSettings s = readMailSettings(folders.ini());
    EXPECT_TRUE(s.authenticate);
    EXPECT_EQ(s.password, "секрет");
    EXPECT_NE(app::readIni(folders.ini(), "Отправка почты", "Пароль"), "секрет");
}

TEST_F(OrdersUi, ListActionsAskFirst) {
    long long id = newOrder();
    // Every answer is no, so delete and copy do nothing and return false, and the basket stays
    // empty.
    ui.answer = false;
    EXPECT_FALSE(DeleteUnsentOrderAsked(database, ui, id));
    EXPECT_FALSE(CopyOrderToBasketAsked(database, ui, {}, id));
    EXPECT_FALSE(readBasketTotals(database).hasRow);
    ui.answer = true;
    EXPECT_TRUE(CopyOrderToBasketAsked(database, ui, {}, id));
    EXPECT_TRUE(readBasketTotals(database).hasRow);
    // Clearing asks too, then empties the basket the copy filled.
    EXPECT_TRUE(ClearBasketAsked(database, ui));
    EXPECT_FALSE(readBasketTotals(database).hasRow);
    // The order is still unsent, so it can be deleted after the copy.
    EXPECT_TRUE(DeleteUnsentOrderAsked(database, ui, id));
    EXPECT_EQ(ui.questions,
              (std::vector<std::string>{
                  "Вы действительно хотите удалить еще не отправленный заказ?",
                  "Скопировать содержимое заказа в корзину?",
                  "Скопировать содержимое заказа в корзину?", "Отчистить содержимое корзины?",
                  "Вы действительно хотите удалить еще не отправленный заказ?"}));
    // Importing looks for zak.txt in the program folder; without it the message names the missing
    // file.
    ImportBasketFromFile(database, folders, {}, ui);
    EXPECT_EQ(ui.messages.back(), "Файл zak.txt отсутствует!");
}

int main(int argc, char** argv) {
    // Test discovery runs this binary without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication may set the C numeric locale from the environment, so it is reset to "C"
    // afterwards to keep number conversion independent of the machine.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

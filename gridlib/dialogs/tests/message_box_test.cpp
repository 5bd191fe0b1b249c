// Message boxes shown for real (offscreen) and answered by pressing their buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "dataset.h"
#include "dbgrid_ex.h"
#include "message_box.h"

using namespace zentra;
using namespace zentra::gridlib;

namespace {

// What the box showed when it was answered; the tests compare it after the modal call returns.
struct SeenBox {
    QString caption, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Once the next modal box is up, records what it shows and presses the button with `press`
// (empty: Esc).
void answerNextBox(SeenBox& seen, const QString& press) {
    // The poll lives on the heap so that it can hand a copy of itself to the next timer. It
    // deletes the holder once a box has been handled; the copy that is running is unaffected.
    auto* pollPtr = new std::function<void()>;
    *pollPtr = [&seen, press, pollPtr] {
        // The timer fires inside the box's modal event loop, so the box is the active modal widget
        // once it is shown; until then the poll repeats every 5 ms.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, *pollPtr);
            return;
        }
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        // An empty press rejects the box, which is the answer Esc gives.
        if (press.isEmpty()) {
            box->reject();
        } else {
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == press) b->click();
            }
        }
        delete pollPtr;
    };
    // With a zero delay, the first poll runs once the modal call under test has started its event
    // loop.
    QTimer::singleShot(0, *pollPtr);
}

}  // namespace

TEST(MessageBox, QuestionsHaveRussianButtonsAndTheExactCaption) {
    struct Case {
        const char* press;
        bool answer;
    } cases[] = {{"Да", true}, {"Нет", false}, {"", false}};
    for (const Case& c : cases) {
        SeenBox seen;
        answerNextBox(seen, QString::fromUtf8(c.press));
        EXPECT_EQ(
            askYesNo(nullptr, QStringLiteral("Внимание !"), QStringLiteral("Удалить?\r\nТочно?")),
            c.answer)
            << c.press;
        EXPECT_EQ(seen.caption, QStringLiteral("Внимание !"));
        // The "\r\n" of the question arrives as a single "\n".
        EXPECT_EQ(seen.text, QStringLiteral("Удалить?\nТочно?"));
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Да")));
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Нет")));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
    }
}

TEST(MessageBox, MessagesHaveOneButtonAndTheirIcon) {
    SeenBox seen;
    answerNextBox(seen, "OK");
    showMessage(nullptr, MessageKind::Error, QStringLiteral("Ошибка"),
                QStringLiteral("Строка 1\rСтрока 2"));
    EXPECT_EQ(seen.caption, QStringLiteral("Ошибка"));
    // A lone "\r" is also turned into "\n".
    EXPECT_EQ(seen.text, QStringLiteral("Строка 1\nСтрока 2"));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(MessageBox, GridDeleteQuestionIsAskedInRussian) {
    data::MemoryDataSet ds({{"FID", "", data::FieldKind::Integer}});
    ds.setInitialRows({{1}, {2}});
    ds.open();
    grid::DBGridEx grid;
    grid.addColumn("FID");
    grid.setDataSet(&ds);
    grid.show();
    // "Нет" first keeps both records, then "Да" deletes the current one.
    for (const char* press : {"Нет", "Да"}) {
        SeenBox seen;
        answerNextBox(seen, QString::fromUtf8(press));
        grid.deleteRecord();
        EXPECT_EQ(seen.caption, QStringLiteral("Внимание !"));
        EXPECT_EQ(seen.text, QStringLiteral("Вы действительно хотите удалить текущую запись ?"));
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Да")))
            << seen.buttons.join(",").toStdString();
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Нет")));
    }
    // Of the two rows, only the "Да" answer removed one.
    EXPECT_EQ(ds.recordCount(), 1);  // only "Да" deleted
}

int main(int argc, char** argv) {
    // The offscreen platform is used unless the environment names one, so the boxes can be shown
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

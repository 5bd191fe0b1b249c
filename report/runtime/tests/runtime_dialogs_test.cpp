// Report dialogs through the exports of Runtime.lib, as a script calls them, in an offscreen Qt
// process: the window's result from its closing buttons and close box, the value table per
// class, the lookup field with a stand-in driver ("FakeVocab.dll"), and the failures a script
// sees through Kr_LastError.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <string>

#include "runtime_loader.h"
#include "runtime_ui.h"
#include "support/test_support.h"

using namespace kelvo::testing;

namespace {

// Created once and never deleted. argc and argv are static because QApplication keeps references
// to them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "runtime_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

const KrUiApiV1& ui() {
    // Loaded once per process. A missing library or function table aborts the run, since no dialog
    // test could work without it.
    static const KrUiApiV1* api = [] {
        const std::string path = (zentra::testing::buildDir() / "bin" / "RuntimeUi.so").string();
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) std::abort();
        auto getApi = reinterpret_cast<const void* (*)(int32_t)>(dlsym(lib, "KrUi_GetApi"));
        return static_cast<const KrUiApiV1*>(getApi ? getApi(KR_UI_API_VERSION) : nullptr);
    }();
    if (!api) std::abort();
    return *api;
}

// Windows forced on for one test (offscreen has no display), everything freed afterwards.
struct Forced {
    // Makes sure a QApplication exists before windows are forced on.
    Forced() {
        app();
        ui().force_windows(1);
    }
    ~Forced() {
        ui().force_windows(0);
        // Kr_EndRun frees every dialog the test left open, so the next test starts with no stray
        // windows.
        RT(Kr_EndRun)();
    }
};

// Closes any modal window left open by a failing test, so that the binary ends.
struct StrayModalGuard {
    QObject context;
    StrayModalGuard() {
        // After 5 seconds, every modal window still open is recorded as a failure and closed. The
        // timer is tied to context, so when the guard is destroyed before then, nothing fires.
        QTimer::singleShot(5000, &context, [] {
            while (QWidget* w = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a modal window stayed open";
                w->close();
            }
        });
    }
};

// The window of a dialog, found by the name of its form.
QWidget* window(const char* name) {
    // Matches the form by its kelvoClass property and object name among the top-level widgets. It
    // returns nullptr once the dialog is freed, which tests use to check DialogFree.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("kelvoClass").toString() == QLatin1String("TGenForm") &&
            w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

template <typename T>
T* child(const char* form, const char* name) {
    QWidget* w = window(form);
    // Gives nullptr when the form is gone, so callers that use the result directly need the form
    // to exist.
    return w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
}

int32_t create(const std::string& utf8Source, const char* caption = "Параметры отчета.") {
    // Both the caption and the form text are passed to the export in cp1251.
    return RT(DialogCreate)(cp(caption).c_str(), cp(utf8Source).c_str());
}

// Runs `steps` once the modal window is up, then shows it and returns its result.
int32_t showAnd(int32_t h, std::function<void()> steps) {
    // The zero-delay timer is queued before the modal call and fires inside DialogShowModal's
    // event loop, so steps act on the open window. Steps must close it, or the call does not
    // return until the guard closes it.
    QTimer::singleShot(0, &app(), std::move(steps));
    return RT(DialogShowModal)(h);
}

const char* kButtons =
    "object Buttons: TGenForm\n"
    "  ClientWidth = 200\n  ClientHeight = 80\n"
    "  object bApply: TEventButton\n    Left = 8\n    Top = 8\n    Width = 80\n    Height = 25\n"
    "    Caption = 'Применить'\n    DoOnClick = doNone\n  end\n"
    "  object bOk: TEventButton\n    Left = 100\n    Top = 8\n    Width = 80\n    Height = 25\n"
    "    Caption = 'OK'\n    DoOnClick = doYes_Close\n  end\n"
    "end\n";

// Per the expectations, bApply (doNone) leaves the window open and bOk (doYes_Close) ends the
// modal call with 2. The window outlives the call, since its title is still read afterwards, and
// it goes only with DialogFree.
TEST(RuntimeDialogs, ADoNoneButtonLeavesTheWindowOpenAndAClosingOneGivesItsResult) {
    Forced forced;
    StrayModalGuard guard;
    const int32_t h = create(kButtons);
    ASSERT_GT(h, 0) << lastError();
    bool openAfterFirst = false;
    const int32_t r = showAnd(h, [&] {
        QTest::mouseClick(child<QAbstractButton>("Buttons", "bApply"), Qt::LeftButton);
        openAfterFirst = window("Buttons") && window("Buttons")->isVisible();
        QTest::mouseClick(child<QAbstractButton>("Buttons", "bOk"), Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(r, 2) << lastError();
    EXPECT_EQ(window("Buttons")->windowTitle(), QStringLiteral("Параметры отчета."));
    RT(DialogFree)(h);
    EXPECT_EQ(window("Buttons"), nullptr);
}

TEST(RuntimeDialogs, TheCloseBoxAfterADoNoneButtonGivesDoNone) {
    Forced forced;
    StrayModalGuard guard;
    const int32_t h = create(kButtons);
    ASSERT_GT(h, 0) << lastError();
    // The close box returns 0, the doNone result, even after the doNone button was pressed.
    EXPECT_EQ(showAnd(h,
                      [&] {
                          QTest::mouseClick(child<QAbstractButton>("Buttons", "bApply"),
                                            Qt::LeftButton);
                          window("Buttons")->close();
                      }),
              0);
    // A second showing keeps the buttons working (their handler is set at every showing).
    EXPECT_EQ(showAnd(h, [&] { child<QAbstractButton>("Buttons", "bOk")->click(); }), 2);
}

const char* kValues =
    "object Values: TGenForm\n"
    "  ClientWidth = 400\n  ClientHeight = 300\n"
    "  object eName: TEdit\n    Text = 'Иванов'\n  end\n"
    "  object eSum: TEdit\n    Text = '1234,5'\n  end\n"
    "  object cbAll: TCheckBox\n    Caption = 'Все'\n    Checked = True\n  end\n"
    "  object rbOne: TRadioButton\n    Caption = 'Один'\n  end\n"
    "  object cmbKind: TComboBox\n    Style = csDropDownList\n"
    "    Items.Strings = (\n      'Приход'\n      'Расход')\n    ItemIndex = 1\n  end\n"
    "  object cmbFree: TComboBox\n    Text = 'своё'\n  end\n"
    "  object rgSort: TRadioGroup\n    Items.Strings = (\n      'Имя'\n      'Цена')\n"
    "    ItemIndex = 0\n  end\n"
    "  object lbList: TListBox\n    Items.Strings = (\n      'a'\n      'b')\n  end\n"
    "  object seCount: TSpinEdit\n    MinValue = 1\n    MaxValue = 99\n    Value = 7\n  end\n"
    "  object dFrom: TDateTimeEdit\n    Date = 38353.000000000000000000\n  end\n"
    "  object tAt: TDateTimeEdit\n    Kind = dtkTime\n    Time = 0.5\n  end\n"
    "  object mNote: TMemo\n    Lines.Strings = (\n      'строка 1'\n      'строка 2')\n  end\n"
    "  object lTitle: TLabel\n    Caption = 'Заголовок'\n  end\n"
    "  object pc: TPageControl\n    ActivePage = ts2\n"
    "    object ts1: TTabSheet\n      Caption = 'Первая'\n    end\n"
    "    object ts2: TTabSheet\n      Caption = 'Вторая'\n    end\n  end\n"
    "  object tmr: TTimer\n  end\n"
    "  object grid: TStringGrid\n  end\n"
    "end\n";

// The sentinels INT32_MIN, NAN and -1 mark reads that are expected to fail rather than give a
// value.
struct ReadCase {
    const char* name;
    const char* asString;  // UTF-8
    int asInteger;         // INT32_MIN: an error is expected
    double asDouble;       // NAN: an error is expected
    int asBoolean;         // -1: an error is expected
};

TEST(RuntimeDialogs, ValuesReadBackPerClass) {
    Forced forced;
    const int32_t h = create(kValues);
    ASSERT_GT(h, 0) << lastError();
    // Expectations to note: "1234,5" reads as a double with a comma decimal but is not an integer.
    // Combo boxes and radio groups give the item text as a string and the index as a number, with
    // -1 and boolean 0 when nothing is selected. A page control gives the active sheet's name and
    // index, and a tab sheet gives its caption. The date 38353 shows as 01.01.2005, and the time
    // 0.5 as 12:00:00.
    const ReadCase cases[] = {
        {"eName", "Иванов", INT32_MIN, NAN, -1},
        {"eSum", "1234,5", INT32_MIN, 1234.5, 1},
        {"cbAll", "1", 1, 1, 1},
        {"rbOne", "0", 0, 0, 0},
        {"cmbKind", "Расход", 1, 1, 1},
        {"cmbFree", "своё", -1, -1, 0},
        {"rgSort", "Имя", 0, 0, 1},
        {"lbList", "", -1, -1, 0},
        {"seCount", "7", 7, 7, 1},
        {"dFrom", "01.01.2005", 38353, 38353, -1},
        {"tAt", "12:00:00", 0, 0.5, -1},
        {"mNote", "строка 1\r\nстрока 2", INT32_MIN, NAN, -1},
        {"lTitle", "Заголовок", INT32_MIN, NAN, -1},
        {"pc", "ts2", 1, 1, 1},
        {"ts1", "Первая", INT32_MIN, NAN, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(RT(DialogParamAsString)(h, c.name)), c.asString);
        // The previous case's failed read left an error, so this shows that each successful call
        // clears the last error.
        EXPECT_EQ(lastError(), "");
        const int32_t i = RT(DialogParamAsInteger)(h, c.name);
        if (c.asInteger == INT32_MIN) {
            // A failed integer read names the component in its message.
            EXPECT_NE(lastError().find(c.name), std::string::npos) << lastError();
        } else {
            EXPECT_EQ(i, c.asInteger) << lastError();
        }
        const double d = RT(DialogParamAsDouble)(h, c.name);
        if (std::isnan(c.asDouble)) {
            EXPECT_NE(lastError(), "");
        } else {
            EXPECT_DOUBLE_EQ(d, c.asDouble) << lastError();
        }
        const uint8_t b = RT(DialogParamAsBoolean)(h, c.name);
        if (c.asBoolean < 0) {
            EXPECT_NE(lastError(), "");
        } else {
            EXPECT_EQ(b, c.asBoolean) << lastError();
        }
    }
    // Inert placeholders and non-visual components accept their properties but have no value.
    for (const char* inert : {"tmr", "grid"}) {
        RT(DialogParamAsString)(h, inert);
        EXPECT_NE(lastError().find("неактивный"), std::string::npos) << inert;
    }
    RT(DialogParamAsString)(h, "eNoSuch");
    EXPECT_NE(lastError().find("нет компонента с именем «eNoSuch»"), std::string::npos)
        << lastError();
}

TEST(RuntimeDialogs, ValuesWrittenAreReadBack) {
    Forced forced;
    const int32_t h = create(kValues);
    ASSERT_GT(h, 0) << lastError();
    // Texts with Cyrillic go through cp() because the exports take cp1251. The ASCII date texts
    // below are passed as they are.
    RT(DialogSetParamAsString)(h, "eName", cp("Петров").c_str());
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "eName")), "Петров");
    RT(DialogSetParamAsDouble)(h, "eSum", 2.5);
    // Numbers are written back with a comma as the decimal separator.
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "eSum")), "2,5");
    RT(DialogSetParamAsBoolean)(h, "cbAll", 0);
    EXPECT_EQ(RT(DialogParamAsBoolean)(h, "cbAll"), 0);
    RT(DialogSetParamAsString)(h, "cmbKind", cp("Приход").c_str());
    EXPECT_EQ(RT(DialogParamAsInteger)(h, "cmbKind"), 0);
    // A text that matches no item is refused.
    RT(DialogSetParamAsString)(h, "cmbKind", cp("Нет такого").c_str());
    EXPECT_NE(lastError().find("не имеет элемента"), std::string::npos);
    RT(DialogSetParamAsInteger)(h, "rgSort", 1);
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "rgSort")), "Цена");
    // rgSort has two items, so index 5 is refused.
    RT(DialogSetParamAsInteger)(h, "rgSort", 5);
    EXPECT_NE(lastError().find("номером 5"), std::string::npos);
    // 100 lies outside MinValue..MaxValue (1..99). The refused write leaves the value at 7.
    RT(DialogSetParamAsInteger)(h, "seCount", 100);
    EXPECT_NE(lastError().find("от 1 до 99"), std::string::npos);
    EXPECT_EQ(RT(DialogParamAsInteger)(h, "seCount"), 7);
    RT(DialogSetParamAsString)(h, "dFrom", "31.12.2026");
    EXPECT_EQ(RT(DialogParamAsString)(h, "dFrom"), std::string("31.12.2026"));
    // 31 February is refused as not a date.
    RT(DialogSetParamAsString)(h, "dFrom", "31.02.2026");
    EXPECT_NE(lastError().find("это не дата"), std::string::npos);
    // A double sets the date by its day number: 36526 is 01.01.2000, the same reading the database
    // driver gives.
    RT(DialogSetParamAsDouble)(h, "dFrom", 36526);
    EXPECT_EQ(RT(DialogParamAsString)(h, "dFrom"), std::string("01.01.2000"));
    // A page control is set by a sheet's name, and its index reads back.
    RT(DialogSetParamAsString)(h, "pc", "ts1");
    EXPECT_EQ(RT(DialogParamAsInteger)(h, "pc"), 0);
    RT(DialogSetParamAsString)(h, "mNote", cp("один\r\nдва").c_str());
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "mNote")), "один\r\nдва");
}

TEST(RuntimeDialogs, ATimePickerReadsAndTakesATimeText) {
    Forced forced;
    const int32_t h =
        create("object T: TGenForm\n object tAt: TDateTimeEdit\n  Kind = dtkTime\n end\nend\n");
    ASSERT_GT(h, 0) << lastError();
    // An unpadded time text is accepted and reads back zero-padded.
    RT(DialogSetParamAsString)(h, "tAt", "7:05:09");
    EXPECT_EQ(lastError(), "");
    EXPECT_STREQ(RT(DialogParamAsString)(h, "tAt"), "07:05:09");
    // As a double, a time is a fraction of a day: 7:05:09 is 25509 seconds, and 25509 / 86400 ≈
    // 0.29524.
    EXPECT_NEAR(RT(DialogParamAsDouble)(h, "tAt"), (7 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
    // A date text given to a time picker is refused as not a time.
    RT(DialogSetParamAsString)(h, "tAt", "01.02.2003");
    EXPECT_NE(lastError().find("это не время"), std::string::npos) << lastError();
}

TEST(RuntimeDialogs, FormTextThatCannotBeReadGivesMinusOneWithItsReason) {
    Forced forced;
    struct Case {
        const char* source;
        // The causes are an unregistered class, nesting past the default depth, an unknown
        // DoOnClick value, a TTabSheet outside a TPageControl, and text that is not a form at all.
        const char* reason;
    } cases[] = {
        {"object F: TGenForm\n object X: TFancyGrid\n end\nend", "TFancyGrid"},
        {"object F: TGenForm\n X = "
         "(((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))\nend",
         "вложенность"},
        {"object F: TGenForm\n object B: TEventButton\n  DoOnClick = doMaybe\n end\nend",
         "doMaybe"},
        {"object F: TGenForm\n object P: TTabSheet\n end\nend", "TPageControl"},
        {"просто текст", "ожидается"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(create(c.source), -1);
        EXPECT_NE(lastError().find(c.reason), std::string::npos) << lastError();
        // Answered being 1 marks a failure the script is expected to check through the -1 return.
        EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 1) << "the script tests the -1 itself";
    }
}

TEST(RuntimeDialogs, StaleAndInventedHandlesFailWithoutTouchingAnything) {
    Forced forced;
    const int32_t h = create(kButtons);
    ASSERT_GT(h, 0);
    RT(DialogFree)(h);
    // A freed handle makes DialogShowModal return 0 with the message about an invalid handle. A
    // number that was never issued is treated the same way.
    EXPECT_EQ(RT(DialogShowModal)(h), 0);
    EXPECT_NE(lastError().find("Неверный дескриптор"), std::string::npos);
    RT(DialogParamAsString)(123456789, "x");
    EXPECT_NE(lastError().find("Неверный дескриптор"), std::string::npos);
    // The end of a run frees what the script left open.
    const int32_t left = create(kButtons);
    ASSERT_GT(left, 0);
    // Freeing here ends the handle too: the later DialogFree of it reports an invalid handle.
    RT(Kr_EndRun)();
    EXPECT_EQ(window("Buttons"), nullptr);
    RT(DialogFree)(left);
    EXPECT_NE(lastError().find("Неверный дескриптор"), std::string::npos);
}

TEST(RuntimeDialogs, WithoutADisplayShowingFailsInsteadOfWaitingForNobody) {
    // No Forced here, so windows are not forced on and the offscreen platform stays in effect. The
    // dialog is freed by hand because no Kr_EndRun follows.
    app();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const int32_t h = create(kButtons);
    ASSERT_GT(h, 0) << "made offscreen too: only showing needs a display";
    // Building the dialog works without a display. Only showing it fails, returning 0.
    EXPECT_EQ(RT(DialogShowModal)(h), 0);
    EXPECT_NE(lastError().find("Нет экрана"), std::string::npos) << lastError();
    // Answered 0 marks this as a run-time error, as opposed to a creation failure that the script
    // checks itself.
    EXPECT_EQ(RT(Kr_LastErrorAnswered)(), 0) << "a run-time error: nobody gave the parameters";
    RT(DialogFree)(h);
}

// driver and sql are placed between single quotes as they are, so callers pass text without
// quotes. extra goes in before the field's "end", so it adds properties to the field.
std::string lookupForm(const char* driver, const char* sql, const char* extra = "") {
    return std::string(
               "object Look: TGenForm\n  ClientWidth = 300\n  ClientHeight = 100\n"
               "  object dsGroup: TDataSelectDialog\n    Left = 10\n    Top = 10\n"
               "    Width = 200\n    Height = 21\n    DBDriver = '") +
           driver + "'\n    SQL = '" + sql + "'\n    Fields = 'FNAME'\n    Caption = 'Группы'\n" +
           extra + "  end\nend\n";
}

TEST(RuntimeDialogs, TheLookupFieldCallsTheDriverAndShowsWhatWasChosen) {
    Forced forced;
    // The third argument is the connection text handed to the driver when the field names none of
    // its own.
    const int32_t h = RT(DialogCreateEx)(
        cp("Выбор").c_str(),
        cp(lookupForm("FakeVocab.dll", "choose", "    MultiSelect = True\n")).c_str(),
        "DBName=/x.fdb");
    ASSERT_GT(h, 0) << lastError();
    EXPECT_EQ(RT(DialogParamAsBoolean)(h, "dsGroup"), 0) << "nothing chosen yet";
    // The click runs the lookup before returning, so the value can be read straight afterwards.
    child<QToolButton>("Look", "button")->click();
    // For SQL "choose", the driver's text names what it received: the caption, the fields, the
    // connection and "multi" from MultiSelect.
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "dsGroup")), "Группы|FNAME|DBName=/x.fdb|multi");
    EXPECT_EQ(RT(DialogParamAsBoolean)(h, "dsGroup"), 1);
    // The result buffer holds "42;7", and the integer read gives its first part, 42.
    EXPECT_EQ(RT(DialogParamAsInteger)(h, "dsGroup"), 42) << "the key from the result buffer";
    RT(DialogFree)(h);

    // A field that names its own connection keeps it.
    const int32_t own = RT(DialogCreateEx)(
        "",
        cp(lookupForm("FakeVocab.dll", "choose", "    DBConnection = 'DBName=own.fdb'\n")).c_str(),
        "DBName=/x.fdb");
    ASSERT_GT(own, 0) << lastError();
    child<QToolButton>("Look", "button")->click();
    EXPECT_EQ(utf8(RT(DialogParamAsString)(own, "dsGroup")), "Группы|FNAME|DBName=own.fdb|single");
}

TEST(RuntimeDialogs, ADriverAnsweringNothingLeavesTheTextAndTheFlag) {
    Forced forced;
    // For any SQL other than "choose" or "flood", the driver returns 0 and leaves its buffers
    // untouched.
    const int32_t h = create(lookupForm("FakeVocab.dll", "nothing"));
    ASSERT_GT(h, 0) << lastError();
    RT(DialogSetParamAsString)(h, "dsGroup", cp("прежнее").c_str());
    // F2 in the edit runs the lookup as the button does.
    QTest::keyClick(child<QLineEdit>("Look", "edit"), Qt::Key_F2);
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "dsGroup")), "прежнее");
    // Setting a text does not count as a choice, and the failed lookup does not set one either, so
    // the flag and the key stay 0.
    EXPECT_EQ(RT(DialogParamAsBoolean)(h, "dsGroup"), 0);
    EXPECT_EQ(RT(DialogParamAsInteger)(h, "dsGroup"), 0);
}

TEST(RuntimeDialogs, TheDriversTextIsBoundAndTerminated) {
    Forced forced;
    const int32_t h = create(lookupForm("FakeVocab.dll", "flood"));
    ASSERT_GT(h, 0) << lastError();
    // Alt+Down runs the lookup just as F2 and the button do.
    QTest::keyClick(child<QLineEdit>("Look", "edit"), Qt::Key_Down, Qt::AltModifier);
    // The driver fills 10240 bytes of text with no terminating NUL. The text read back is one byte
    // shorter, so the runtime ends it within the buffer itself.
    EXPECT_EQ(std::string(RT(DialogParamAsString)(h, "dsGroup")), std::string(10239, 'x'));
    EXPECT_EQ(RT(DialogParamAsBoolean)(h, "dsGroup"), 1);
}

// The text of the error box the lookup shows, closing it.
std::string lookupError(const std::string& source) {
    const int32_t h = create(source);
    EXPECT_GT(h, 0) << lastError();
    QString text;
    QTimer::singleShot(0, &app(), [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->close();
        }
    });
    child<QToolButton>("Look", "button")->click();
    // An error from the lookup must leave nothing chosen.
    const bool chosen = RT(DialogParamAsBoolean)(h, "dsGroup");
    EXPECT_FALSE(chosen);
    RT(DialogFree)(h);
    return text.toStdString();
}

// The driver file exists in bin, yet an absolute path, a relative path and a Windows path are all
// reported as not found: only a bare name is looked for. Runtime.lib loads but lacks the export,
// which gives the second kind of message.
TEST(RuntimeDialogs, OnlyBareDriverNamesFromTheProgramFoldersAreLoaded) {
    Forced forced;
    StrayModalGuard guard;
    const std::string bin = (zentra::testing::buildDir() / "bin").string();
    const std::string path = bin + "/FakeVocab.dll";
    ASSERT_EQ(access(path.c_str(), R_OK), 0);
    struct Case {
        std::string driver, message;
    } cases[] = {
        {path, "Библиотека " + path + " не найдена!"},
        {"../bin/FakeVocab.dll", "Библиотека ../bin/FakeVocab.dll не найдена!"},
        {"C:\\Zentra\\FakeVocab.dll", "Библиотека C:\\Zentra\\FakeVocab.dll не найдена!"},
        {"NoSuchDriver.dll", "Библиотека NoSuchDriver.dll не найдена!"},
        {"Runtime.lib", "Функция DBExecuteVocab не найдена!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        EXPECT_EQ(lookupError(lookupForm(c.driver.c_str(), "choose")), c.message);
    }
    // Letter case of a bare name does not matter, as for the Query routines.
    const int32_t h = create(lookupForm("fakevocab.DLL", "choose"));
    child<QToolButton>("Look", "button")->click();
    EXPECT_EQ(RT(DialogParamAsBoolean)(h, "dsGroup"), 1);
}

TEST(RuntimeDialogs, TheLookupFieldIsLaidOutAndColouredAsItsParts) {
    Forced forced;
    const int32_t h = create(lookupForm("FakeVocab.dll", "choose"));
    ASSERT_GT(h, 0) << lastError();
    auto* field = child<QWidget>("Look", "dsGroup");
    ASSERT_NE(field, nullptr);
    window("Look")->show();  // a hidden widget gets its resize when shown
    EXPECT_EQ(field->size(), QSize(200, 21));
    auto* button = child<QToolButton>("Look", "button");
    auto* edit = child<QLineEdit>("Look", "edit");
    // The button sits 19 pixels from the right edge, 1 pixel down, 18 wide and 2 shorter than the
    // field. The edit is inset by 2 and is 23 narrower and 4 shorter. For 200×21 that gives the
    // button at x 181, and the same rule is applied again after the resize to 150×30.
    EXPECT_EQ(button->geometry(), QRect(200 - 19, 1, 18, 21 - 2));
    EXPECT_EQ(edit->geometry(), QRect(2, 2, 200 - 23, 21 - 4));
    field->resize(150, 30);
    EXPECT_EQ(button->geometry(), QRect(150 - 19, 1, 18, 30 - 2));
    EXPECT_EQ(edit->geometry(), QRect(2, 2, 150 - 23, 30 - 4));
    window("Look")->hide();
    // Per these checks, the edit is read-only, so a value comes only from the lookup. It gets its
    // own base colour and a tooltip naming both keys.
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(213, 255, 255));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Выбрать из справочника (F2, Alt+Down)"));
}

}  // namespace

namespace {

TEST(RuntimeDialogs, MasksAlignAndPlaceholdersHoldingRealChildren) {
    Forced forced;
    // The caption is passed as "", so the window gets no title.
    const int32_t h = create(
        "object Lay: TGenForm\n  ClientWidth = 300\n  ClientHeight = 200\n"
        "  object pBottom: TPanel\n    Align = alBottom\n    Height = 41\n"
        "    object bOk: TEventButton\n      Left = 210\n      Top = 8\n      Width = 80\n"
        "      Height = 25\n      DoOnClick = doYes_Close\n    end\n  end\n"
        "  object tb: TToolBar\n    Align = alTop\n    Height = 29\n"
        "    object eInside: TEdit\n      Text = 'внутри'\n    end\n  end\n"
        "  object meDate: TMaskEdit\n    Top = 60\n    EditMask = '!99/99/9999;1;_'\n  end\n"
        "  object mePhone: TMaskEdit\n    Top = 90\n    EditMask = '(999) 000-00\\A;0;*'\n  end\n"
        "end\n",
        "");
    ASSERT_GT(h, 0) << lastError();
    QWidget* form = window("Lay");
    form->show();
    EXPECT_EQ(form->windowTitle(), QString()) << "no caption anywhere";
    // The alBottom panel takes the full width at the bottom edge, at y = 200 − 41 = 159. The alTop
    // toolbar takes the full width from y 0.
    EXPECT_EQ(child<QWidget>("Lay", "pBottom")->geometry(), QRect(0, 200 - 41, 300, 41));
    EXPECT_EQ(child<QWidget>("Lay", "tb")->geometry(), QRect(0, 0, 300, 29));
    // An edit inside the toolbar still reads its value, even though the toolbar itself is inert.
    EXPECT_EQ(utf8(RT(DialogParamAsString)(h, "eInside")), "внутри");
    RT(DialogParamAsString)(h, "tb");
    EXPECT_NE(lastError().find("неактивный"), std::string::npos);
    // Required and optional digits swap letters between the two mask languages; "/" is the
    // date separator, "\" keeps a literal.
    EXPECT_EQ(child<QLineEdit>("Lay", "meDate")->inputMask(), QStringLiteral("00.00.0000;_"));
    EXPECT_EQ(child<QLineEdit>("Lay", "mePhone")->inputMask(), QStringLiteral("(000) 999-99\\A;*"));
    form->hide();
}

}  // namespace

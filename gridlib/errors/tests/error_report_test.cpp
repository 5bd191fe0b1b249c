/*
 * Tests error classification, the reporter and the XML log. Database errors are checked against a
 * table of SQL codes, other errors against sample messages, and the reporter against a Recorder
 * that stores what would be shown instead of opening dialogs. The log tests each write into a
 * fresh temporary directory, read the file back as raw bytes and call xmllint to check that the
 * result is well-formed XML. Recorder's duringWindow hook runs inside showWindow, which is how a
 * report made while the error window is open is simulated.
 */
#include "error_report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "error.h"
#include "text/cp1251.h"

using namespace zentra;
using namespace zentra::gridlib;
namespace fs = std::filesystem;

namespace {

struct Recorder : ErrorUi {
    std::vector<std::string> plain;
    std::vector<std::pair<std::string, std::vector<ErrorWindowRow>>> windows;
    // Called from within showWindow, before it returns, to act as code that runs while the window
    // is open.
    std::function<void()> duringWindow;
    void showPlain(const std::string& text) override { plain.push_back(text); }
    void showWindow(const std::string& header, const std::vector<ErrorWindowRow>& rows) override {
        windows.push_back({header, rows});
        if (duringWindow) duringWindow();
    }
};

// Reads in binary mode, so CR LF pairs and cp1251 bytes come back unchanged.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path tempLog() {
    // The process id plus rand() names a directory per call, so tests do not share a log file;
    // each test removes its directory at the end.
    const fs::path dir = fs::temp_directory_path() / ("zentra-errlog-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    return dir / "error_log.xml";
}

}  // namespace

TEST(TranslateError, DatabaseErrorsBySqlCode) {
    struct Case {
        int sqlCode;
        long engineCode;
        const char* text;
        bool plain;
        // Marks translations that keep the engine text with the SQL code added; the others replace
        // the message with the user-error marker.
        bool codeAppended;
    } cases[] = {
        {-913, 0,
         "Запись занята другим пользователем!\r\nПодождите пока она освободится и попробуйте еще "
         "раз.",
         true, true},
        {-901, 0,
         "Невозможно соединениться с сервером Базы данных.\r\nОбратитесь к системному "
         "администратору.",
         false, true},
        {-902, 0,
         "Невозможно соединениться с сервером Базы данных.\r\nОбратитесь к системному "
         "администратору.",
         false, true},
        {-816, 0, "Внешний файл не открыт для вывода.", false, true},
        {-803, 0, "Не удается вставить запись.", false, true},
        {-803, 335544349, "Запись с такими данными уже существует!", true, false},
        {-803, 335544665, "Запись с такими данными уже существует!", true, false},
        {-691, 0, "Размер новой записи очень большой.", false, true},
        {-551, 0, "Ошибка доступа !\r\nУ Вас недостаточно прав для этого.", false, true},
        {-251, 0, "Буферы WAL не могут быть увеличены. Смотрите InterBase log-файл.", false, true},
        {-250, 0, "Ошибка в журнале коммуникаций сервера. Смотрите InterBase log-файл.", false, true},
        {-249, 0, "Ошибка ввода/вывода WAL. Смотрите InterBase log-файл.", false, true},
        {-232, 0, "Неверная версия log-файла.", false, true},
        {-104, 0,
         "Внутренняя ошибка приложения.\r\n\r\nЕсли эта ошибка будет повторяться обратитесь к "
         "разработчику.",
         false, true},
    };
    for (const auto& c : cases) {
        const Translation t = translateDatabaseError("engine text", c.sqlCode, c.engineCode);
        EXPECT_EQ(t.text, c.text) << c.sqlCode;
        EXPECT_EQ(t.plain, c.plain) << c.sqlCode;
        if (c.codeAppended) {
            // For -913 this expects "engine text\r\nSQL код: -913".
            EXPECT_EQ(t.message, "engine text\r\nSQL код: " + std::to_string(c.sqlCode));
        } else {
            EXPECT_EQ(t.message, "Ошибка пользователя");
        }
    }
    // An exception raised by a stored procedure is shown as its own text.
    const Translation proc = translateDatabaseError("Корзина пуста", -836, 335544517);
    // Code -836 with this engine code is shown plainly, with the procedure's own message as the
    // text.
    EXPECT_EQ(proc.text, "Корзина пуста");
    EXPECT_TRUE(proc.plain);
    // With DEADLOCK in the engine text, the -913 message becomes a conflict notice instead of the
    // engine text plus code.
    const Translation dead = translateDatabaseError("lock conflict: DEADLOCK", -913, 0);
    EXPECT_EQ(dead.message, "Конфликт доступа к данным!");
}

TEST(TranslateError, OtherErrorsAndUserErrors) {
    // An EUserException passes through translateError as is: its message becomes the text, and it
    // is shown plainly.
    const Translation u = translateError(EUserException("Укажите количество"));
    EXPECT_EQ(u.text, "Укажите количество");
    EXPECT_TRUE(u.plain);
    // The invalid value is quoted back inside the Russian text.
    const Translation d = translateOtherError("'32.13.2026' is not a valid date and time");
    EXPECT_EQ(d.text, "Введенное значение '32.13.2026' не является датой.");
    EXPECT_TRUE(d.plain);
    // A bad number is not quoted back, and the message is replaced by the user-error marker.
    const Translation f = translateOtherError("'x' is not a valid floating point value for field 'FQTY'");
    EXPECT_EQ(f.text, "Введенное значение не является числом.");
    EXPECT_EQ(f.message, "Ошибка пользователя");
    // An unrecognised error goes to the error window with its message unchanged.
    const Translation o = translateError(std::runtime_error("boom"));
    EXPECT_FALSE(o.plain);
    EXPECT_EQ(o.message, "boom");
    // translateError takes the database path for db::DbError and appends its SQL code.
    const Translation db = translateError(db::DbError("connection lost", -901, 335544721));
    EXPECT_EQ(db.message, "connection lost\r\nSQL код: -901");
}

TEST(ErrorReporter, ShowsAndLogsByKind) {
    const fs::path log = tempLog();
    Recorder ui;
    ErrorReporter reporter(log, &ui);
    // EAbort shows nothing at all.
    reporter.report(EAbort());
    EXPECT_TRUE(ui.plain.empty());
    EXPECT_TRUE(ui.windows.empty());
    // A duplicate key with this engine code is a user error: a plain box and no window.
    reporter.report(db::DbError("violation of PRIMARY or UNIQUE KEY", -803, 335544665));
    ASSERT_EQ(ui.plain.size(), 1u);
    EXPECT_EQ(ui.plain[0], "Запись с такими данными уже существует!");
    EXPECT_FALSE(fs::exists(log));  // user errors are not logged
    reporter.report(EUserException("Только своё сообщение"));
    EXPECT_EQ(ui.plain.back(), "Только своё сообщение");

    // The class name is passed as the third argument; module and method stay empty.
    reporter.report(db::DbError("Unable to complete network request", -901, 335544721), {}, "TfMain");
    ASSERT_EQ(ui.windows.size(), 1u);
    const auto& [header, rows] = ui.windows[0];
    EXPECT_EQ(header,
              "Невозможно соединениться с сервером Базы данных.\r\nОбратитесь к системному "
              "администратору.");
    // With module and method empty, the window has three rows: date, class and the message.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Дата ошибки");
    EXPECT_EQ(rows[1].name, "Класс");
    EXPECT_EQ(rows[1].value, "TfMain");
    EXPECT_EQ(rows[2].value, "Unable to complete network request\r\nSQL код: -901");
    // The message row is flagged multi-line, so the dialog sizes it to its wrapped text.
    EXPECT_TRUE(rows[2].multiLine);

    // An error while the window is open is logged but not shown a second time.
    ui.duringWindow = [&] { reporter.report(std::runtime_error("nested <&> \"q\"")); };
    // The nested report fires inside this call's window; a count of two windows shows that it was
    // not shown again.
    reporter.report(std::runtime_error("второй"), "module.cpp", "", "aFindExecute");
    EXPECT_EQ(ui.windows.size(), 2u);

    const std::string xml = slurp(log);
    // rfind from position 0 can match only at the start, so this checks that the file begins with
    // the declaration and the two opening elements.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<XML>\r\n<errors_log>\r\n", 0), 0u);
    // 21 is the length of "</errors_log></XML>\r\n", the closing line that each append writes
    // over.
    EXPECT_EQ(xml.substr(xml.size() - 21), "</errors_log></XML>\r\n");
    EXPECT_NE(xml.find("nested &lt;&amp;&gt; &quot;q&quot;"), std::string::npos);
    // The file is in cp1251, so the expected UTF-8 text is converted before searching.
    EXPECT_NE(xml.find(text::utf8ToCp1251("    <message>второй</message>")), std::string::npos);
    EXPECT_NE(xml.find("    <method>aFindExecute</method>"), std::string::npos);
    size_t entries = 0;
    // Three entries: the -901 error, "второй" and the nested error. The abort and the two user
    // errors left no entry.
    for (size_t at = xml.find("<error date="); at != std::string::npos; at = xml.find("<error date=", at + 1)) ++entries;
    EXPECT_EQ(entries, 3u);
    // A real XML reader accepts it.
    EXPECT_EQ(std::system(("xmllint --noout " + log.string()).c_str()), 0);
    // Removes the whole temporary directory, not only the log.
    fs::remove_all(log.parent_path());
}

TEST(ErrorReporter, DamagedLogIsStartedAfresh) {
    // Each input is a log that is not ours: an empty file, text without the XML head, and a head
    // that stops inside an entry.
    for (const std::string& damaged :
         {std::string(), std::string("garbage"),
          std::string("<?xml version=\"1.0\" "
                      "encoding=\"windows-1251\"?>\r\n<XML>\r\n<errors_log>\r\n  <error")}) {
        const fs::path log = tempLog();
        std::ofstream(log, std::ios::binary) << damaged;
        // Damage is not a failure for the caller: the append succeeds on a log begun anew.
        ASSERT_TRUE(appendErrorLog(log, "11.12.2026 10:00:00", "", "", "", "text"));
        EXPECT_EQ(std::system(("xmllint --noout " + log.string()).c_str()), 0) << damaged;
        fs::remove_all(log.parent_path());
    }
}

TEST(ErrorLog, TextsAreWrittenAsWellFormedCp1251Lines) {
    struct Case {
        std::string message;
        std::string written;  // UTF-8 of what the message line holds
    } cases[] = {
        {"Сбой ☃ при записи", "Сбой ? при записи"},  // only the character cp1251 lacks
        {"😀 и ещё", "? и ещё"},
        {std::string("a\x01"
                     "b\0c\x1F"
                     "d",
                     7),
         "abcd"},  // control characters and NUL
        {"строка 1\nстрока 2", "строка 1\r\nстрока 2"},
        {"строка 1\rстрока 2", "строка 1\r\nстрока 2"},
        {"строка 1\r\nSQL код: -902", "строка 1\r\nSQL код: -902"},
        {"таб\tулятор", "таб\tулятор"},
        {"a < b & \"c\"", "a &lt; b &amp; &quot;c&quot;"},
    };
    for (const Case& c : cases) {
        const fs::path log = tempLog();
        // The class name carries a control character, which the log drops; the check below expects
        // plain "Класс".
        ASSERT_TRUE(appendErrorLog(log, "11.12.2026 10:00:00", "", "Класс\x02", "", c.message));
        // A second append writes over the first entry's closing line, so the checks also cover the
        // first entry surviving an in-place append.
        ASSERT_TRUE(appendErrorLog(log, "11.12.2026 10:00:01", "", "", "", "second"));
        const std::string xml = slurp(log);
        EXPECT_NE(xml.find(text::utf8ToCp1251("    <message>" + c.written + "</message>\r\n")),
                  std::string::npos)
            << c.written;
        EXPECT_NE(xml.find(text::utf8ToCp1251("<class>Класс</class>")), std::string::npos);
        // Every LF must follow a CR, and every CR must precede an LF, so no bare line break from a
        // message reaches the file.
        for (size_t i = 0; i < xml.size(); ++i) {
            if (xml[i] == '\n') {
                EXPECT_TRUE(i > 0 && xml[i - 1] == '\r') << c.written << " at " << i;
            }
            if (xml[i] == '\r') {
                EXPECT_TRUE(i + 1 < xml.size() && xml[i + 1] == '\n') << c.written;
            }
        }
        EXPECT_EQ(std::system(("xmllint --noout " + log.string()).c_str()), 0) << c.written;
        fs::remove_all(log.parent_path());
    }
}

TEST(ErrorLog, EntriesAreAppendedInPlaceOverTheClosingLine) {
    const fs::path log = tempLog();
    ASSERT_TRUE(appendErrorLog(log, "d1", "", "", "", "first"));
    const std::string before = slurp(log);
    struct stat st1 {};
    // Records the inode before the second append, to compare it with the one after.
    ASSERT_EQ(::stat(log.c_str(), &st1), 0);
    ASSERT_TRUE(appendErrorLog(log, "d2", "", "", "", "second"));
    struct stat st2 {};
    ASSERT_EQ(::stat(log.c_str(), &st2), 0);
    // The same file, its earlier bytes untouched: the log is not read and written anew.
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    const std::string after = slurp(log);
    // All bytes except the 21 of the closing line must be unchanged by the second append.
    EXPECT_EQ(after.compare(0, before.size() - 21, before, 0, before.size() - 21), 0);
    EXPECT_EQ(after.substr(after.size() - 21), "</errors_log></XML>\r\n");
    EXPECT_EQ(std::system(("xmllint --noout " + log.string()).c_str()), 0);
    fs::remove_all(log.parent_path());
}

TEST(ErrorLog, ReadOnlyLogIsLeftAlone) {
    const fs::path log = tempLog();
    ASSERT_TRUE(appendErrorLog(log, "d1", "", "", "", "first"));
    const std::string before = slurp(log);
    // Owner and group may only read, so the append cannot open the file for writing.
    fs::permissions(log, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(appendErrorLog(log, "d2", "", "", "", "second"));
    EXPECT_EQ(slurp(log), before);
    // The permissions stay as they were.
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::group_read);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(log.parent_path()))
        ++files;
    // A single file in the directory means that no damaged copy and no other file was made beside
    // the log.
    EXPECT_EQ(files, 1u);
    // The reporter itself stays silent about it.
    Recorder ui;
    ErrorReporter reporter(log, &ui);
    reporter.report(std::runtime_error("boom"));
    // The reporter still shows the window, although its log entry could not be written.
    EXPECT_EQ(ui.windows.size(), 1u);
    EXPECT_EQ(slurp(log), before);
    fs::remove_all(log.parent_path());
}

TEST(ErrorLog, EveryDamagedLogIsKeptUnderItsOwnNumber) {
    const fs::path log = tempLog();
    std::ofstream(log, std::ios::binary) << "garbage one";
    // Owner read and write only; the check below expects the fresh log to get the same
    // permissions.
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(appendErrorLog(log, "d1", "", "", "", "first"));
    // The new log keeps the permissions its owner gave the old one.
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Text after the closing line makes the tail not ours, so the next append sets aside a second
    // damaged copy.
    std::ofstream(log, std::ios::binary | std::ios::app) << "cut off";
    ASSERT_TRUE(appendErrorLog(log, "d2", "", "", "", "second"));
    // Damaged copies are numbered in order: the first garbage becomes .1 and the cut-off log
    // becomes .2.
    EXPECT_EQ(slurp(log.string() + ".1.damaged"), "garbage one");
    const std::string second = slurp(log.string() + ".2.damaged");
    EXPECT_NE(second.find("first"), std::string::npos);
    // The damaged copy keeps the bytes exactly as they were, trailing text included.
    EXPECT_EQ(second.substr(second.size() - 7), "cut off");
    const std::string fresh = slurp(log);
    EXPECT_NE(fresh.find("second"), std::string::npos);
    // The fresh log holds none of the earlier entries.
    EXPECT_EQ(fresh.find("first"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --noout " + log.string()).c_str()), 0);
    fs::remove_all(log.parent_path());
}

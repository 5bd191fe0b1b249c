/*
 * Turns exceptions into messages for the user and keeps an XML log of errors. translateError sorts
 * an exception by type: user exceptions keep their text, database errors are read by SQL code and
 * engine code, and the rest by English phrases in their message. ErrorReporter::report drops
 * aborted operations, shows plain and user errors as a simple message, and sends the rest to
 * showErrorWindow, which appends to the log and then opens a window unless one is already open.
 * appendErrorLog keeps the log as windows-1251 XML by rewriting only its closing line.
 */
#include "error_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error.h"
#include "text/cp1251.h"
#include "text/format_settings.h"
#include "text/markup.h"

namespace fs = std::filesystem;

namespace zentra::gridlib {
namespace {

constexpr const char* kInternal =
    "Внутренняя ошибка приложения.\r\n\r\nЕсли эта ошибка будет повторяться обратитесь к "
    "разработчику.";
constexpr const char* kBusy =
    "Запись занята другим пользователем!\r\nПодождите пока она освободится и попробуйте еще раз.";
// Also a marker: report sends any translation whose message equals this to the plain message, even
// when plain is false.
constexpr const char* kUserError = "Ошибка пользователя";

std::string lower(std::string s) {
    return text::lowerUtf8(s);
}

// Searches again from the start after each removal, so pieces joined by a removal go too: removing
// "ab" from "aabb" leaves nothing.
void eraseAll(std::string& s, const std::string& what) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what))
        s.erase(at, what.size());
}

// One text of the log: UTF-8 in, cp1251 XML text out. A character the code page cannot hold
// becomes '?' on its own; line breaks of any kind become CR LF, as every line of the file ends;
// control characters that XML 1.0 cannot carry (even as references) are dropped, and so is
// byte 0x98, which has no character in windows-1251 that an XML reader would accept.
std::string logText(const std::string& utf8) {
    // Converting first lets the filter below work on single code-page bytes.
    const std::string bytes = text::utf8ToCp1251Replacing(utf8);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        switch (c) {
            case '\t':
                out += c;
                break;
            case '\r':
                // A CR LF pair is taken as one break so that it does not become two; a lone CR
                // also becomes CR LF.
                if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                out += "\r\n";
                break;
            case '\n':
                out += "\r\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x98)
                    break;
                out += c;
        }
    }
    return text::escapeMarkup(out);
}

}  // namespace

// The deadlock test runs before the SQL code and returns early, so that message never gets the
// code line. Otherwise the original message is kept and gets the code appended unless a case marks
// it a user error. For example, code -551 with message M gives the text about missing rights and
// the message "M\r\nSQL код: -551" with plain false, which leads to a window.
Translation translateDatabaseError(std::string message, int sqlCode, long engineCode) {
    Translation t;
    t.message = std::move(message);
    if (lower(t.message).find("deadlock") != std::string::npos) {
        t.message = "Конфликт доступа к данным!";
        t.text = kBusy;
        t.plain = true;
        return t;
    }
    bool skipCode = false;
    switch (sqlCode) {
        case -913:
            t.text = kBusy;
            t.plain = true;
            break;
        case -902:
        case -901:
            t.text =
                "Невозможно соединениться с сервером Базы данных.\r\nОбратитесь к системному "
                "администратору.";
            break;
        case -836:
            // The server's own message becomes the shown text; with engine code 335544517 it is
            // treated as a user error and shown plain, without the code.
            t.text = t.message;
            if (engineCode == 335544517) {
                t.message = kUserError;
                t.plain = true;
                skipCode = true;
            }
            break;
        case -816:
            t.text = "Внешний файл не открыт для вывода.";
            break;
        case -803:
            t.text = "Не удается вставить запись.";
            // Firebird 3 reports a duplicate key as 335544665, older servers as 335544349.
            if (engineCode == 335544349 || engineCode == db::DbError::kUniqueKeyViolation) {
                t.text = "Запись с такими данными уже существует!";
                t.message = kUserError;
                t.plain = true;
                skipCode = true;
            }
            break;
        case -691:
            t.text = "Размер новой записи очень большой.";
            break;
        case -551:
            t.text = "Ошибка доступа !\r\nУ Вас недостаточно прав для этого.";
            break;
        case -251:
            t.text = "Буферы WAL не могут быть увеличены. Смотрите InterBase log-файл.";
            break;
        case -250:
            t.text = "Ошибка в журнале коммуникаций сервера. Смотрите InterBase log-файл.";
            break;
        case -249:
            t.text = "Ошибка ввода/вывода WAL. Смотрите InterBase log-файл.";
            break;
        case -232:
            t.text = "Неверная версия log-файла.";
            break;
        default:
            t.text = kInternal;
    }
    if (!skipCode) t.message += "\r\nSQL код: " + std::to_string(sqlCode);
    return t;
}

// The phrases are checked one after another, and a later match overwrites an earlier one. For a
// date, the phrase is cut from the message and what remains is quoted back, so "'31.02' is not a
// valid date and time" puts "'31.02' " before "не является датой.".
Translation translateOtherError(std::string message) {
    Translation t;
    t.message = std::move(message);
    t.text = kInternal;
    const std::string notDate = "is not a valid date and time";
    if (t.message.find(notDate) != std::string::npos) {
        std::string rest = t.message;
        eraseAll(rest, notDate);
        t.text = "Введенное значение " + rest + "не является датой.";
        t.message = kUserError;
        t.plain = true;
    }
    if (t.message.find("Invalid input value.  Use escape key to abandon changes") !=
        std::string::npos) {
        t.text = "Введено неверное значение.";
        t.message = kUserError;
        t.plain = true;
    }
    if (t.message.find("is not a valid floating point value for field") != std::string::npos) {
        // plain stays false here, but because the message equals kUserError, report still routes
        // this to the plain message.
        t.text = "Введенное значение не является числом.";
        t.message = kUserError;
    }
    return t;
}

Translation translateError(const std::exception& e) {
    // User exceptions are tested first, so one never reaches the database or phrase checks.
    if (const auto* user = dynamic_cast<const EUserException*>(&e)) {
        return Translation{user->what(), kUserError, true};
    }
    if (const auto* dbe = dynamic_cast<const db::DbError*>(&e)) {
        return translateDatabaseError(dbe->what(), dbe->sqlCode(), dbe->engineCode());
    }
    return translateOtherError(e.what());
}

void ErrorReporter::report(const std::exception& e, const std::string& module,
                           const std::string& className, const std::string& method) {
    try {
        // An aborted operation is dropped with neither a message nor a log entry.
        if (std::string(e.what()).find("Operation aborted") != std::string::npos) return;
        const Translation t = translateError(e);
        if (t.plain || t.message == kUserError) {
            // A plain message is not shown while an error window is open, and it is never logged.
            if (ui_ && !windowOpen_) ui_->showPlain(t.text);
            return;
        }
        showErrorWindow(t.text, t.message, module, method, className);
    } catch (...) {
        // Reporting an error must never raise another.
    }
}

void ErrorReporter::reportUnknown(const std::string& className) {
    // The empty module and method leave those rows out; the text matches no phrase, so it ends as
    // the internal-error window.
    report(std::runtime_error("Неизвестная ошибка"), {}, className, {});
}

void ErrorReporter::showErrorWindow(const std::string& text, const std::string& message,
                                    const std::string& module, const std::string& method,
                                    const std::string& className) {
    const auto now = text::DateTime::now();
    const std::string when = text::FormatSettings::russian().formatDateTime(now);
    std::vector<ErrorWindowRow> rows;
    rows.push_back({"Дата ошибки", when, 0, false});
    if (!module.empty()) rows.push_back({"Модуль", module, 1, false});
    if (!className.empty()) rows.push_back({"Класс", className, 1, false});
    if (!method.empty()) rows.push_back({"Метод", method, 1, false});
    rows.push_back({"Текст ошибки", message, 2, true});
    // The log is written before the UI checks, so an error is logged even with no UI or while
    // another window is open.
    appendErrorLog(log_, when, module, className, method, message);
    if (!ui_ || windowOpen_) return;
    // windowOpen_ is set around the window so that errors raised meanwhile do not open a second
    // one; the catch makes sure it is cleared again.
    windowOpen_ = true;
    try {
        ui_->showWindow(text, rows);
    } catch (...) {
    }
    windowOpen_ = false;
}

namespace {

// appendErrorLog compares these bytes exactly at both ends of the file, so changing either one
// makes every existing log look damaged.
const std::string kLogHead =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<XML>\r\n<errors_log>\r\n";
const std::string kLogTail = "</errors_log></XML>\r\n";

// Loops over partial writes and retries on EINTR; a zero-byte write or any other error fails.
// pwrite leaves the file offset alone.
bool writeAllAt(int fd, const std::string& data, off_t at) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readAt(int fd, std::string& out, size_t size, off_t at) {
    out.assign(size, '\0');
    // Only a full read counts, so a file shorter than expected at that offset fails the check.
    return ::pread(fd, out.data(), size, at) == static_cast<ssize_t>(size);
}

// Starts a new log holding one entry; fails when a file of that name appeared meanwhile.
bool writeNewLog(const fs::path& file, const std::string& entry, mode_t mode) {
    // O_EXCL makes creation fail if the file now exists, so two writers cannot both start a log
    // over each other.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool ok = writeAllAt(fd, kLogHead + entry + kLogTail, 0);
    ::close(fd);
    return ok;
}

// The first free name of the numbered copies "error_log.xml.1.damaged", ".2.damaged", ...
fs::path damagedCopyName(const fs::path& file) {
    std::error_code ec;
    for (int n = 1;; ++n) {
        fs::path candidate = file.string() + "." + std::to_string(n) + ".damaged";
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

}  // namespace

bool appendErrorLog(const fs::path& file, const std::string& dateTime, const std::string& module,
                    const std::string& className, const std::string& method,
                    const std::string& message) {
    std::string entry = "  <error date=\"" + logText(dateTime) + "\">\r\n";
    if (!module.empty()) entry += "    <module>" + logText(module) + "</module>\r\n";
    if (!className.empty()) entry += "    <class>" + logText(className) + "</class>\r\n";
    if (!method.empty()) entry += "    <method>" + logText(method) + "</method>\r\n";
    entry += "    <message>" + logText(message) + "</message>\r\n";
    entry += "  </error>\r\n";

    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    // Only a missing file starts a new log, with mode 0644; any other open failure returns false.
    if (fd < 0) return errno == ENOENT && writeNewLog(file, entry, 0644);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) {
        // A log its owner made read-only stays as it is (also for root, who could write it).
        ::close(fd);
        return false;
    }
    const auto size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        const bool ok = writeAllAt(fd, kLogHead + entry + kLogTail, 0);
        ::close(fd);
        return ok;
    }
    // The entry goes over the closing line, which it then writes again: only the tail of the
    // file is touched, however long the log has grown. A file that does not begin and end as
    // ours would turn into broken XML, so it is kept aside under a numbered name (earlier
    // copies stay) and a new log with the same permissions is begun.
    std::string head, tail;
    // The size test keeps head and tail from overlapping, and the reads run only if it passes.
    const bool intact =
        size >= kLogHead.size() + kLogTail.size() && readAt(fd, head, kLogHead.size(), 0) &&
        head == kLogHead &&
        readAt(fd, tail, kLogTail.size(), static_cast<off_t>(size - kLogTail.size())) &&
        tail == kLogTail;
    if (intact) {
        // The tail is 21 bytes, so in a 1000-byte log the entry and a new tail are written from
        // offset 979.
        const bool ok =
            writeAllAt(fd, entry + kLogTail, static_cast<off_t>(size - kLogTail.size()));
        ::close(fd);
        return ok;
    }
    ::close(fd);
    std::error_code ec;
    // If the damaged file cannot be moved aside, the entry is lost and false is returned;
    // otherwise the new log keeps the old file's permission bits.
    fs::rename(file, damagedCopyName(file), ec);
    if (ec) return false;
    return writeNewLog(file, entry, st.st_mode & 07777);
}

}  // namespace zentra::gridlib

// The driver library "Morvane.dll" over the Firebird layer. Each exported routine catches every
// exception at its edge: a C caller has no way to handle a C++ exception, and one escaping
// through dlsym'd code would end the process.
#include "morvane.h"
#include "morvane_errors.h"
#include "param_scanner.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"
#include "error.h"
#include "statement.h"

namespace {

using zentra::db::Database;
using zentra::db::Statement;
using zentra::db::Value;

// Per-statement record, keyed by its handle in State::statements; `connection` is the owning
// connection's handle, which mvDisconnect uses to drop the statement before closing that
// connection.
struct StatementEntry {
    int32_t connection = 0;
    std::unique_ptr<Statement> stmt;
    // Number of marker occurrences that numberMarkers found at prepare time. bindValue accepts
    // only indexes 0 through paramCount-1.
    int32_t paramCount = 0;
    bool hasRow = false;   // a fetch has delivered a row that is still current
    // Kept in the entry so the pointer returned by mvColumnText still points at live bytes after
    // the call returns. The next column_text call on the same statement replaces it.
    std::string textCopy;  // the last text handed out by column_text
};

struct ConnectionEntry {
    std::unique_ptr<Database> db;
};

// Handles count up and are never reused, so a handle kept after close stays invalid.
struct State {
    // Guards nextHandle and both maps. Every routine that reads or changes them takes it for its
    // whole body.
    std::mutex mutex;
    // A single counter serves both connections and statements.
    int32_t nextHandle = 1;
    std::map<int32_t, ConnectionEntry> connections;
    std::map<int32_t, StatementEntry> statements;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
State& state() {
    static State s;
    return s;
}

// Thread-local, so each calling thread reads only the failure text of its own last call.
// Kr_LastError and mvLastError both return this same buffer.
thread_local std::string lastError;
// Set only through markLastErrorAnswered. clearLastError resets it at the start of each guarded
// call.
thread_local bool lastErrorAnswered = false;

void setError(std::string text) {
    lastError = std::move(text);
}

int32_t newHandle(State& s) {
    if (s.nextHandle == INT32_MAX) s.nextHandle = 1;
    return s.nextHandle++;
}

// Runs `f`, turning any exception into last_error and `failed`.
template <typename R, typename F>
R guarded(R failed, F&& f) {
    // Clearing first makes a successful call leave "" in last_error and reset the answered flag,
    // as the header promises.
    try {
        kelvo::morvane::clearLastError();
        return f();
    } catch (const std::exception& e) {
        setError(e.what());
    } catch (...) {
        // Non-std exceptions get a fixed message, so the caller still sees a non-empty error.
        setError("Неизвестная ошибка драйвера базы данных");
    }
    // Reached only after a catch. Callers pass -1, nullptr or 0 as the failure value, to suit the
    // return type.
    return failed;
}

// Used for bad handles and also for missing arguments and out-of-range indexes. guarded's
// std::exception branch turns its text into last_error.
struct BadHandle : std::runtime_error {
    using std::runtime_error::runtime_error;
};

StatementEntry& statementOf(State& s, int32_t h) {
    auto it = s.statements.find(h);
    if (it == s.statements.end()) {
        throw BadHandle("Неверный дескриптор запроса " + std::to_string(h));
    }
    return it->second;
}

// Gives every ":name" occurrence its own marker ":P_<k>", so that the layer, which binds by
// name, binds each occurrence separately: the script compiler numbers occurrences, not names.
std::string numberMarkers(std::string_view sql, int32_t& count) {
    // Ends as one past the index of the last rewritten marker, so the count stays 0 for text
    // without markers. For ":a ... :b ... :a" the text becomes ":P_0 ... :P_1 ... :P_2" and the
    // count 3.
    size_t n = 0;
    std::string out =
        zentra::db::rewriteNamedParameters(sql, [&n](const std::string&, size_t index) {
            n = index + 1;
            return ":P_" + std::to_string(index);
        });
    count = static_cast<int32_t>(n);
    return out;
}

void bindValue(int32_t h, int32_t index, Value v) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    StatementEntry& e = statementOf(s, h);
    // The range comes from the marker count fixed at prepare. With paramCount 3, index 3 fails
    // here instead of reaching the layer.
    if (index < 0 || index >= e.paramCount) {
        throw BadHandle("Параметр с номером " + std::to_string(index) +
                        " отсутствует в запросе (параметров: " + std::to_string(e.paramCount) +
                        ")");
    }
    // The name matches numberMarkers' rewrite, so index 2 binds ":P_2".
    e.stmt->setParam("P_" + std::to_string(index), std::move(v));
}

const Value& currentValue(State& s, int32_t h, int32_t index) {
    StatementEntry& e = statementOf(s, h);
    // The index is checked before the row. A bad index is reported as such even when no row is
    // current.
    if (index < 0 || index >= e.stmt->columnCount()) {
        throw BadHandle("Поле с номером " + std::to_string(index) + " отсутствует в запросе");
    }
    // hasRow is false before any fetch, after execute, and after a fetch that found no row or
    // failed.
    if (!e.hasRow) {
        throw BadHandle("Нет текущей записи запроса");
    }
    return e.stmt->value(index);
}

int32_t mvConnect(const char* database, const char* user, const char* password,
                  const char* charset) {
    return guarded<int32_t>(-1, [&] {
        // BadHandle is thrown here only to carry the message through guarded.
        if (!database || !*database) throw BadHandle("Не задан путь к базе данных");
        zentra::db::ConnectParams p;
        p.database = database;
        if (user && *user) p.user = user;
        if (password && *password) p.password = password;
        // A null or empty charset falls back to WIN1251. An empty user or password leaves the
        // ConnectParams default.
        p.charset = charset && *charset ? charset : "WIN1251";
        // The database is opened before the lock is taken, so a slow open does not block other
        // calls. A handle is spent only once the open succeeds.
        auto db = std::make_unique<Database>();
        db->open(p);
        State& s = state();
        std::lock_guard lock(s.mutex);
        const int32_t h = newHandle(s);
        s.connections[h].db = std::move(db);
        return h;
    });
}

int32_t mvDisconnect(int32_t connection) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.connections.find(connection);
        if (it == s.connections.end()) {
            throw BadHandle("Неверный дескриптор соединения " + std::to_string(connection));
        }
        // Statements first: they free their engine handles through the open connection.
        for (auto st = s.statements.begin(); st != s.statements.end();) {
            if (st->second.connection == connection) {
                st = s.statements.erase(st);
            } else {
                ++st;
            }
        }
        it->second.db->close();
        s.connections.erase(it);
        return 0;
    });
}

int32_t mvPrepare(int32_t connection, const char* sql) {
    return guarded<int32_t>(-1, [&] {
        if (!sql) throw BadHandle("Не задан текст запроса");
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto it = s.connections.find(connection);
        if (it == s.connections.end()) {
            throw BadHandle("Неверный дескриптор соединения " + std::to_string(connection));
        }
        StatementEntry e;
        e.connection = connection;
        // The rewritten text, not the caller's, is prepared. Its marker names are the ones
        // bindValue uses.
        const std::string text = numberMarkers(sql, e.paramCount);
        e.stmt = std::make_unique<Statement>(*it->second.db);
        e.stmt->prepare(text);
        // The handle is taken after prepare. A failed prepare consumes none and stores no entry.
        const int32_t h = newHandle(s);
        s.statements[h] = std::move(e);
        return h;
    });
}

int32_t mvParamCount(int32_t h) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        return statementOf(s, h).paramCount;
    });
}

int32_t mvBindNull(int32_t h, int32_t i) {
    return guarded<int32_t>(-1, [&] {
        bindValue(h, i, Value());
        return 0;
    });
}
int32_t mvBindInt64(int32_t h, int32_t i, int64_t v) {
    return guarded<int32_t>(-1, [&] {
        bindValue(h, i, Value(v));
        return 0;
    });
}
int32_t mvBindDouble(int32_t h, int32_t i, double v) {
    return guarded<int32_t>(-1, [&] {
        bindValue(h, i, Value(v));
        return 0;
    });
}
int32_t mvBindText(int32_t h, int32_t i, const char* v) {
    return guarded<int32_t>(-1, [&] {
        bindValue(h, i, v ? Value(std::string(v)) : Value());
        return 0;
    });
}

int32_t mvExecute(int32_t h) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        StatementEntry& e = statementOf(s, h);
        // Cleared first, so a re-execute or a failed execute leaves no stale current row for the
        // column routines.
        e.hasRow = false;
        e.stmt->execute();
        if (!e.stmt->isSelect()) {
            // The owning connection is present here, because mvDisconnect erases a connection's
            // statements before the connection itself.
            s.connections.at(e.connection).db->defaultTransaction().commitRetaining();
        }
        return 0;
    });
}

int32_t mvFetch(int32_t h) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        StatementEntry& e = statementOf(s, h);
        // If fetch throws, the statement stays without a current row rather than keeping the
        // previous one.
        e.hasRow = false;
        e.hasRow = e.stmt->fetch();
        return e.hasRow ? 1 : 0;
    });
}

int32_t mvIsSelect(int32_t h) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        return statementOf(s, h).stmt->isSelect() ? 1 : 0;
    });
}

int64_t mvRowsAffected(int32_t h) {
    return guarded<int64_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // On failure the caller gets -1 as an int64.
        return static_cast<int64_t>(statementOf(s, h).stmt->rowsAffected());
    });
}

int32_t mvColumnCount(int32_t h) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        return statementOf(s, h).stmt->columnCount();
    });
}

const char* mvColumnName(int32_t h, int32_t index) {
    return guarded<const char*>(nullptr, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        StatementEntry& e = statementOf(s, h);
        if (index < 0 || index >= e.stmt->columnCount()) {
            throw BadHandle("Поле с номером " + std::to_string(index) + " отсутствует в запросе");
        }
        // The returned pointer refers to the statement's column name, not to a copy.
        return e.stmt->column(index).name.c_str();
    });
}

int32_t mvColumnKind(int32_t h, int32_t index) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        const Value& v = currentValue(s, h, index);
        // Date and DateTime both map to MORVANE_DATE. mvColumnDouble then turns either one into a
        // day count.
        switch (v.kind()) {
            case Value::Kind::Null:
                return int32_t{MORVANE_NULL};
            case Value::Kind::Integer:
                return int32_t{MORVANE_INTEGER};
            case Value::Kind::Double:
                return int32_t{MORVANE_DOUBLE};
            case Value::Kind::Text:
                return int32_t{MORVANE_TEXT};
            case Value::Kind::Date:
            case Value::Kind::DateTime:
                return int32_t{MORVANE_DATE};
            case Value::Kind::Boolean:
                return int32_t{MORVANE_BOOLEAN};
        }
        // Reached only for a kind the switch does not list, which is reported as NULL.
        return int32_t{MORVANE_NULL};
    });
}

int64_t mvColumnInt64(int32_t h, int32_t index) {
    return guarded<int64_t>(0, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        return currentValue(s, h, index).toInt();
    });
}

double mvColumnDouble(int32_t h, int32_t index) {
    return guarded<double>(0.0, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        const Value& v = currentValue(s, h, index);
        if (v.kind() == Value::Kind::Date) return static_cast<double>(v.toDate().serial());
        if (v.kind() == Value::Kind::DateTime) return v.toDateTime().toDays();
        return v.toDouble();
    });
}

const char* mvColumnText(int32_t h, int32_t index, int32_t* length) {
    return guarded<const char*>(nullptr, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        StatementEntry& e = statementOf(s, h);
        const Value& v = currentValue(s, h, index);
        // NULL gives an empty copy, so the result is a non-null "" with length 0. A text "abc"
        // gives length 3.
        e.textCopy = v.isNull() ? std::string() : v.toText();
        // A null length pointer is allowed; only the bytes are returned then.
        if (length) *length = static_cast<int32_t>(e.textCopy.size());
        return e.textCopy.c_str();
    });
}

int32_t mvCloseStatement(int32_t h) {
    return guarded<int32_t>(-1, [&] {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Called only to throw BadHandle for an unknown handle, since erase alone would silently
        // do nothing.
        statementOf(s, h);
        s.statements.erase(h);
        return 0;
    });
}

const char* mvLastError() {
    return lastError.c_str();
}

// Aggregate initialisation is positional, so these entries must keep the member order of
// MorvaneApiV1.
const MorvaneApiV1 kApiV1 = {
    MORVANE_API_VERSION, sizeof(MorvaneApiV1), mvConnect,      mvDisconnect,
    mvPrepare,           mvParamCount,         mvBindNull,     mvBindInt64,
    mvBindDouble,        mvBindText,           mvExecute,      mvFetch,
    mvIsSelect,          mvRowsAffected,       mvColumnCount,  mvColumnName,
    mvColumnKind,        mvColumnInt64,        mvColumnDouble, mvColumnText,
    mvCloseStatement,    mvLastError,
};

}  // namespace

namespace kelvo::morvane {

void clearLastError() {
    lastError.clear();
    lastErrorAnswered = false;
}

void setLastError(std::string text) {
    lastError = std::move(text);
}

void markLastErrorAnswered() {
    lastErrorAnswered = true;
}

}  // namespace kelvo::morvane

extern "C" {

__attribute__((visibility("default"))) const void* Morvane_GetApi(int32_t version) {
    // Any version other than 1, including 0 and negatives, gets a null pointer.
    return version == 1 ? &kApiV1 : nullptr;
}

// The error channel of the script machine (as in Runtime.lib): the text of the last failure on
// this thread, and whether the failing routine answered it with its documented failure value.
__attribute__((visibility("default"))) const char* Kr_LastError(void) {
    return lastError.c_str();
}

__attribute__((visibility("default"))) uint8_t Kr_LastErrorAnswered(void) {
    // Reports 1 only after markLastErrorAnswered ran on this thread since the last guarded call.
    return lastErrorAnswered ? 1 : 0;
}

}  // extern "C"

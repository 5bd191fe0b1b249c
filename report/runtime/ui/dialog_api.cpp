// The dialogs of Runtime.lib's handles, and the answering hook for unattended runs.
//
// KELVO_DIALOG_ANSWERS=FILE lets a run without a user (tests, `kelvo-report build` offscreen)
// answer its dialogs: FILE is UTF-8, one command a line, blocks separated by a line "---" for
// the first, second ... dialog shown in the process:
//   set NAME=VALUE     writes VALUE as DialogSetParamAsString would
//   click NAME         clicks a button (a lookup field's: runs its lookup)
//   screenshot FILE    saves a picture of the window
//   close              closes the window with its close box
// Whatever is left open after the last command is closed like that. Errors go to standard error.
#include "dialog_api.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "component_values.h"
#include "data_select.h"
#include "form_builder.h"
#include "forms/form_classes.h"
#include "text/cp1251.h"

namespace kelvo::dialogs {
namespace {

// Each thread keeps its own last error. dialogError hands out a pointer into it, which stays valid
// until the next call on that thread.
thread_local std::string errorText;  // cp1251
// This keeps the text alive, so KrUiValue::text stays valid until the next dialogGet on the same
// thread.
thread_local std::string readText;   // the last text dialog_get handed out
std::atomic<bool> forced{false};
// Counts dialogShow calls in the process. A call counts even when it fails later, and the count
// picks the block of the answers file.
int shownCount = 0;

// QPointer turns null when a form is deleted elsewhere; formOf treats that like an unknown handle.
std::map<int32_t, QPointer<TGenForm>>& forms() {
    static std::map<int32_t, QPointer<TGenForm>> f;
    return f;
}

QString fromCp(const char* text) {
    // A null pointer gives an empty string.
    return text ? QString::fromStdU16String(zentra::text::cp1251ToUtf16(text)) : QString();
}

// Runs one member of the table: 0, or -1 with the error text set from the exception.
template <typename F>
int32_t run(F&& body) noexcept {
    // The error is cleared first, so a call that succeeds leaves an empty error text.
    errorText.clear();
    try {
        body();
        return 0;
    } catch (const std::exception& e) {
        errorText = zentra::text::utf8ToCp1251Replacing(e.what());
    } catch (...) {
        errorText = zentra::text::utf8ToCp1251Replacing("Неизвестная ошибка диалогового окна");
    }
    return -1;
}

bool onAppThread() {
    // Requires a QApplication, not just a core application, and the calling thread must be its
    // thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

TGenForm& formOf(int32_t handle) {
    auto it = forms().find(handle);
    if (it == forms().end() || !it->second)
        throw std::runtime_error("Неверный дескриптор диалогового окна: " + std::to_string(handle));
    return *it->second;
}

Component& componentOf(int32_t handle, const char* name) {
    TGenForm& form = formOf(handle);
    // A null name is looked up as the empty name.
    const std::string n = name ? name : "";
    Component* c = form.find(n);
    if (!c)
        throw std::runtime_error("В диалоговом окне «" + form.windowTitle().toStdString() +
                                 "» нет компонента с именем «" + zentra::text::cp1251ToUtf8(n) +
                                 "»");
    return *c;
}

std::string toCp(const Component& c, const QString& text) {
    try {
        // The conversion is strict: a character outside cp1251 fails with the component's name.
        // run, by contrast, replaces such characters in error texts.
        return zentra::text::utf16ToCp1251(text.toStdU16String());
    } catch (const zentra::text::EncodingError&) {
        throw std::runtime_error("Значение компонента " + c.name +
                                 " содержит символы вне кодовой страницы 1251");
    }
}

// The block of the answers file for the n-th dialog shown (from 0); empty when none.
QStringList answersFor(int n) {
    // The file is read again on each show. Example: "set A=1", "---", "close" gives ["set A=1"]
    // for dialog 0 and ["close"] for dialog 1.
    const char* path = std::getenv("KELVO_DIALOG_ANSWERS");
    if (!path || !*path) return {};
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "KELVO_DIALOG_ANSWERS: cannot read %s\n", path);
        return {};
    }
    // trimmed later removes the \r of CR LF lines, and lines that are blank or start with # are
    // skipped.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QStringList block;
    int index = 0;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("---")) {
            ++index;
            continue;
        }
        if (index == n && !line.isEmpty() && !line.startsWith(QLatin1Char('#'))) block << line;
    }
    return block;
}

void hookError(const QString& message) {
    std::fprintf(stderr, "KELVO_DIALOG_ANSWERS: %s\n", message.toUtf8().constData());
}

// Carries out the answers on the shown window, then closes what is still open.
void answer(TGenForm* form, const QStringList& commands) {
    for (const QString& command : commands) {
        // Stops as soon as the window is closed or deleted. The remaining commands are dropped.
        if (!form || !form->isVisible()) return;
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const QString rest = command.section(QLatin1Char(' '), 1).trimmed();
        try {
            if (verb == QLatin1String("set")) {
                // The line is split at the first '=', so the value may contain '='. Only the name
                // is trimmed: "set A = x" writes " x" to A.
                const int eq = rest.indexOf(QLatin1Char('='));
                if (eq < 0) throw std::runtime_error("set NAME=VALUE expected");
                Component* c = form->find(rest.left(eq).trimmed().toStdString());
                if (!c) throw std::runtime_error("no component " + rest.left(eq).toStdString());
                writeString(*c, rest.mid(eq + 1));
            } else if (verb == QLatin1String("click")) {
                Component* c = form->find(rest.toStdString());
                if (!c || !c->object)
                    throw std::runtime_error("no component " + rest.toStdString());
                // A lookup field's inner button is clicked, so the lookup runs and its errors go
                // to errorSink.
                if (c->kind == Kind::Lookup)
                    static_cast<TDataSelectDialog*>(c->object.data())->button()->click();
                else if (auto* b = qobject_cast<QAbstractButton*>(c->object))
                    b->click();
                else
                    throw std::runtime_error(rest.toStdString() + " is not a button");
            } else if (verb == QLatin1String("screenshot")) {
                // Pending events are processed so the picture shows the state after the earlier
                // commands.
                QApplication::processEvents();
                if (!form->grab().save(rest))
                    throw std::runtime_error("cannot save " + rest.toStdString());
            } else if (verb == QLatin1String("close")) {
                form->close();
            } else {
                throw std::runtime_error("unknown command " + verb.toStdString());
            }
        } catch (const std::exception& e) {
            // A failed command is reported, and the next one still runs.
            hookError(QString::fromUtf8(e.what()));
        }
    }
    if (form && form->isVisible()) form->close();
}

bool hasDisplay() {
    // The offscreen and minimal platforms are treated as having no screen.
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

}  // namespace

void setWindowsForced(bool on) {
    forced = on;
}

int32_t dialogsAvailable() {
    try {
        // Dialogs are available only on the thread of a QApplication.
        return onAppThread() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t dialogCreate(int32_t handle, const char* caption, const char* source,
                     const char* connection) {
    return run([&] {
        if (!onAppThread())
            throw std::runtime_error("Диалоговое окно создаётся только в потоке окон");
        // An empty source is parsed when none is given. The form is checked before anything is
        // built.
        const forms::FormObject root = forms::parseFormText(source ? source : "");
        forms::checkFormComponents(root);
        std::unique_ptr<TGenForm> form =
            buildDialog(root, fromCp(caption), connection ? connection : "");
        // The map holds a QPointer to the released form, keyed by the caller's handle.
        forms()[handle] = form.release();
    });
}

int32_t dialogShow(int32_t handle) {
    // Stays -1 unless exec returns and the form survives.
    int32_t result = -1;
    const int32_t rc = run([&] {
        TGenForm& form = formOf(handle);
        const int n = shownCount++;
        const QStringList commands = answersFor(n);
        const char* answers = std::getenv("KELVO_DIALOG_ANSWERS");
        const bool answering = answers && *answers;
        // Without answers, forcing or a screen, the call fails instead of waiting for a user who
        // cannot see the window.
        if (!answering && !forced && !hasDisplay())
            throw std::runtime_error(
                "Нет экрана: диалоговое окно «" + form.windowTitle().toStdString() +
                "» некому показать (ответы для запуска без пользователя: KELVO_DIALOG_ANSWERS)");
        // The guard notices a form deleted while exec runs.
        QPointer<TGenForm> guard(&form);
        if (answering) {
            // From this point on in the process, lookup errors are written to standard error
            // instead of a message box.
            TDataSelectDialog::errorSink = [](QWidget*, const QString& m) { hookError(m); };
            // A zero timer fires once exec's event loop runs, so the answers act on the shown
            // window. The guard hands answer a null form if the window was deleted.
            QTimer::singleShot(0, &form, [guard, commands] { answer(guard.data(), commands); });
        }
        form.exec();
        if (!guard) throw std::runtime_error("Диалоговое окно закрыто и удалено владельцем");
        result = form.result();
    });
    return rc == 0 ? result : -1;
}

void dialogFree(int32_t handle) {
    // An unknown handle is ignored. The entry is erased before deletion, and a form already
    // deleted gives a null pointer, so delete does nothing.
    run([&] {
        auto it = forms().find(handle);
        if (it == forms().end()) return;
        QPointer<TGenForm> form = it->second;
        forms().erase(it);
        delete form.data();
    });
}

// The whole value is reset first, so only the field for kind is set.
int32_t dialogGet(int32_t handle, const char* name, int32_t kind, KrUiValue* value) {
    return run([&] {
        const Component& c = componentOf(handle, name);
        *value = KrUiValue{};
        switch (kind) {
            case KR_UI_STRING:
                readText = toCp(c, readString(c));
                value->text = readText.c_str();
                break;
            case KR_UI_BOOLEAN:
                value->boolean = readBoolean(c) ? 1 : 0;
                break;
            case KR_UI_INTEGER:
                value->integer = readInteger(c);
                break;
            case KR_UI_DOUBLE:
                value->number = readDouble(c);
                break;
            default:
                throw std::runtime_error("unknown value kind");
        }
    });
}

int32_t dialogSet(int32_t handle, const char* name, int32_t kind, const KrUiValue* value) {
    // The text arrives in cp1251 and is converted before writing.
    return run([&] {
        Component& c = componentOf(handle, name);
        switch (kind) {
            case KR_UI_STRING:
                writeString(c, fromCp(value->text));
                break;
            case KR_UI_BOOLEAN:
                writeBoolean(c, value->boolean != 0);
                break;
            case KR_UI_INTEGER:
                writeInteger(c, value->integer);
                break;
            case KR_UI_DOUBLE:
                writeDouble(c, value->number);
                break;
            default:
                throw std::runtime_error("unknown value kind");
        }
    });
}

const char* dialogError() {
    // Empty after a call that succeeded on this thread.
    return errorText.c_str();
}

}  // namespace kelvo::dialogs

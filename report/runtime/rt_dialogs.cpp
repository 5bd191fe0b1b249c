// The dialog routines of the script runtime. The form text is read here first, so that a text
// that cannot be read answers -1 with its reason in every process; the window itself is built
// and shown by "RuntimeUi.so" (runtime_ui.h), which exists only in Qt hosts. Handles are this
// library's own numbers, looked up in a table: a script never holds a pointer.
#include <mutex>
#include <set>

#include "forms/form_classes.h"
#include "forms/form_text.h"
#include "rt_support.h"
#include "runtime_abi.h"
#include "runtime_ui.h"

namespace kelvo::runtime {
namespace {

// Handles of the dialogs made and not yet freed.
struct Dialogs {
    std::mutex mutex;
    std::set<int32_t> open;
};
Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

// The window table when dialogs can be made on this thread now, else the reason as an error.
const KrUiApiV1& dialogUi() {
    const KrUiApiV1* api = runtimeUi();
    if (!api || api->dialogs_available() != 1) {
        throw RtError(
            cp("Диалоговые окна отчёта открываются только в программе с окнами: "
               "окно не создано"));
    }
    return *api;
}

// The reason RuntimeUi.so gave for its last failure, as this library's error.
[[noreturn]] void uiFailure(const KrUiApiV1& api) {
    const char* text = api.dialog_error();
    throw RtError(text && *text ? std::string(text) : cp("Ошибка диалогового окна отчёта"));
}

// A handle of an open dialog; anything else fails before the window library is asked.
void checkHandle(int32_t handle) {
    Dialogs& d = dialogs();
    std::lock_guard lock(d.mutex);
    if (!d.open.count(handle))
        throw RtError(cp("Неверный дескриптор диалогового окна: ") + std::to_string(handle));
}

int32_t create(const char* caption, const char* source, const char* connection) {
    try {
        const forms::FormObject root = forms::parseFormText(arg(source));
        forms::checkFormComponents(root);
    } catch (const forms::FormTextError& e) {
        throw RtError(cp(e.what()));
    }
    const KrUiApiV1& api = dialogUi();
    const int32_t h = newHandle();
    if (api.dialog_create(h, caption ? caption : "", source ? source : "", connection) != 0)
        uiFailure(api);
    Dialogs& d = dialogs();
    std::lock_guard lock(d.mutex);
    d.open.insert(h);
    return h;
}

KrUiValue get(int32_t handle, const char* name, int32_t kind) {
    checkHandle(handle);
    const KrUiApiV1& api = dialogUi();
    KrUiValue v{};
    if (api.dialog_get(handle, name ? name : "", kind, &v) != 0) uiFailure(api);
    return v;
}

void set(int32_t handle, const char* name, int32_t kind, const KrUiValue& v) {
    checkHandle(handle);
    const KrUiApiV1& api = dialogUi();
    if (api.dialog_set(handle, name ? name : "", kind, &v) != 0) uiFailure(api);
}

}  // namespace

// Frees every dialog the script left open.
void endRunDialogs() {
    std::set<int32_t> left;
    {
        Dialogs& d = dialogs();
        std::lock_guard lock(d.mutex);
        left.swap(d.open);
    }
    if (left.empty()) return;
    if (const KrUiApiV1* api = runtimeUi()) {
        for (int32_t h : left)
            api->dialog_free(h);
    }
}

}  // namespace kelvo::runtime

using namespace kelvo::runtime;

KR_EXPORT int32_t DialogCreate(const char* Caption, const char* Source) {
    return answered<int32_t>(-1, [&] { return create(Caption, Source, nullptr); });
}

// Connection becomes the connection of every lookup field that names none of its own.
KR_EXPORT int32_t DialogCreateEx(const char* Caption, const char* Source, const char* Connection) {
    return answered<int32_t>(-1, [&] { return create(Caption, Source, Connection); });
}

KR_EXPORT int32_t DialogShowModal(int32_t Handle) {
    return guarded<int32_t>(0, [&] {
        checkHandle(Handle);
        const KrUiApiV1& api = dialogUi();
        const int32_t r = api.dialog_show(Handle);
        if (r < 0) uiFailure(api);
        return r;
    });
}

KR_EXPORT void DialogFree(int32_t Handle) {
    guardedVoid([&] {
        checkHandle(Handle);
        {
            Dialogs& d = dialogs();
            std::lock_guard lock(d.mutex);
            d.open.erase(Handle);
        }
        if (const KrUiApiV1* api = runtimeUi()) api->dialog_free(Handle);
    });
}

KR_EXPORT const char* DialogParamAsString(int32_t Handle, const char* Name) {
    return guarded<const char*>("", [&] {
        const KrUiValue v = get(Handle, Name, KR_UI_STRING);
        KR_TEXT_RESULT(v.text ? v.text : "");
    });
}

KR_EXPORT uint8_t DialogParamAsBoolean(int32_t Handle, const char* Name) {
    return guarded<uint8_t>(0, [&] { return get(Handle, Name, KR_UI_BOOLEAN).boolean ? 1 : 0; });
}

KR_EXPORT int32_t DialogParamAsInteger(int32_t Handle, const char* Name) {
    return guarded<int32_t>(0, [&] { return get(Handle, Name, KR_UI_INTEGER).integer; });
}

KR_EXPORT double DialogParamAsDouble(int32_t Handle, const char* Name) {
    return guarded<double>(0.0, [&] { return get(Handle, Name, KR_UI_DOUBLE).number; });
}

KR_EXPORT void DialogSetParamAsDouble(int32_t Handle, const char* Name, double Value) {
    guardedVoid([&] {
        KrUiValue v{};
        v.number = Value;
        set(Handle, Name, KR_UI_DOUBLE, v);
    });
}

KR_EXPORT void DialogSetParamAsString(int32_t Handle, const char* Name, const char* Value) {
    guardedVoid([&] {
        KrUiValue v{};
        v.text = Value ? Value : "";
        set(Handle, Name, KR_UI_STRING, v);
    });
}

KR_EXPORT void DialogSetParamAsInteger(int32_t Handle, const char* Name, int32_t Value) {
    guardedVoid([&] {
        KrUiValue v{};
        v.integer = Value;
        set(Handle, Name, KR_UI_INTEGER, v);
    });
}

KR_EXPORT void DialogSetParamAsBoolean(int32_t Handle, const char* Name, uint8_t Value) {
    guardedVoid([&] {
        KrUiValue v{};
        v.boolean = Value ? 1 : 0;
        set(Handle, Name, KR_UI_BOOLEAN, v);
    });
}

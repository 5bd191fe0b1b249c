/* The window side of "Runtime.lib": message boxes, progress windows and report dialogs in a Qt
 * host.
 *
 * Runtime.lib itself never links Qt, so that it loads in processes without it (the report
 * tools, the sanitizer builds). When a routine wants a window and the process already has the Qt
 * widgets library loaded, Runtime.lib loads "RuntimeUi.so" from its own folder and asks this
 * table whether windows can be shown now; when they cannot (no QApplication, another thread than
 * the application's, or a platform without a display) it keeps the standard-error forms.
 *
 * Every routine is extern "C", never throws, and is called on the thread that `available`
 * accepted. Texts are NUL-terminated cp1251. Later versions only append members.
 */
#ifndef ZENTRA_RUNTIME_UI_H
#define ZENTRA_RUNTIME_UI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KR_UI_API_VERSION 1

/* Kinds of a dialog component's value (dialog_get, dialog_set). */
#define KR_UI_STRING 0
#define KR_UI_BOOLEAN 1
#define KR_UI_INTEGER 2
#define KR_UI_DOUBLE 3

/* One value read from or written to a dialog component; only the member of the kind counts. A
 * text read back stays valid until the next dialog_get on the same thread. */
typedef struct KrUiValue {
    const char* text;
    double number;
    int32_t integer;
    uint8_t boolean;
} KrUiValue;

typedef struct KrUiApiV1 {
    uint32_t version; /* KR_UI_API_VERSION of the table handed out */
    uint32_t size;    /* sizeof the table */

    /* 1 when windows can be shown now: a QApplication exists, the caller is on its thread, and
     * the platform has a display (not "offscreen" or "minimal") or windows are forced. */
    int32_t (*available)(void);
    /* A modal message box with caption `title` and text `text`; returns when it is closed:
     * 0, or -1 when no box could be shown (the caller then writes the message elsewhere). */
    int32_t (*show_message)(const char* text, const char* title);
    /* Shows a progress window with `message` under `handle` (Runtime.lib's handle). 0 or -1. */
    int32_t (*start_visual)(int32_t handle, const char* message);
    /* Closes the progress window of `handle`; nothing when there is none. */
    void (*stop_visual)(int32_t handle);
    /* Closes every progress window still open (the end of a run). */
    void (*close_all)(void);
    /* For tests only: with `on` nonzero, windows are shown also on platforms without a display,
     * so that offscreen tests can drive the windowed forms. */
    void (*force_windows)(int32_t on);

    /* Report dialogs. Every call that fails returns -1 and leaves its reason (cp1251) in
     * dialog_error(), per thread. */
    /* 1 when dialog windows can be made now: a QApplication exists and the caller is on its
     * thread. A display is needed only to show one (dialog_show). */
    int32_t (*dialogs_available)(void);
    /* Builds the window `handle` (Runtime.lib's handle) from form text; 0 or -1. `connection`
     * may be null. */
    int32_t (*dialog_create)(int32_t handle, const char* caption, const char* source,
                             const char* connection);
    /* Shows it modally; the window's result (0 doNone .. 4 doCancel_Close) or -1. */
    int32_t (*dialog_show)(int32_t handle);
    void (*dialog_free)(int32_t handle);
    int32_t (*dialog_get)(int32_t handle, const char* name, int32_t kind, KrUiValue* value);
    int32_t (*dialog_set)(int32_t handle, const char* name, int32_t kind, const KrUiValue* value);
    const char* (*dialog_error)(void);
} KrUiApiV1;

/* The interface table of `version`, or a null pointer when the library does not offer it. */
const void* KrUi_GetApi(int32_t version);

#ifdef __cplusplus
}
#endif

#endif

/* The window side of "Morvane.dll": the directory look-up window in a Qt host.
 *
 * Morvane.dll never links Qt, so that it loads in processes without it (the report tools, the
 * sanitizer builds, the client's own database code). When DBExecuteVocab is called and the
 * process already has the Qt widgets library loaded, Morvane.dll loads "MorvaneUi.so" from its
 * own folder and asks this table whether a window can be shown now.
 *
 * Every routine is extern "C", never throws, and is called on the thread that `available`
 * accepted. Texts are NUL-terminated cp1251. Later versions only append members.
 */
#ifndef ZENTRA_MORVANE_UI_H
#define ZENTRA_MORVANE_UI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MORVANE_UI_API_VERSION 1

/* What the look-up window shows and where it puts the user's choice. */
typedef struct MorvaneVocabTable {
    const char* caption;          /* window title; empty: "Справочник" */
    int32_t column_count;         /* shown columns, >= 1 */
    const char* const* titles;    /* column_count column titles */
    const uint8_t* right_aligned; /* column_count flags: numbers are aligned right */
    int32_t row_count;
    const char* const* cells; /* row_count * column_count display texts, row by row */
    const int32_t* key_bytes; /* row_count: bytes of each row's key in the result */
    int32_t result_capacity;  /* bytes the chosen keys may take, commas included */
    uint8_t multi_select;     /* several rows may be chosen */
    uint8_t* chosen;          /* row_count flags: in, rows chosen before; out, the choice */
} MorvaneVocabTable;

typedef struct MorvaneUiApiV1 {
    uint32_t version; /* MORVANE_UI_API_VERSION of the table handed out */
    uint32_t size;    /* sizeof the table */

    /* 1 when a window can be shown now: a QApplication exists, the caller is on its thread,
     * and the platform has a display (not "offscreen" or "minimal") or windows are forced. */
    int32_t (*available)(void);
    /* Shows the look-up window modally. 1: the user chose (table->chosen holds the rows);
     * 0: cancelled (table->chosen unchanged); -1: no window could be shown. */
    int32_t (*execute_vocab)(MorvaneVocabTable* table);
    /* For tests only: with `on` nonzero, windows are shown also on platforms without a display,
     * so that offscreen tests can drive the window. */
    void (*force_windows)(int32_t on);
} MorvaneUiApiV1;

/* The interface table of `version`, or a null pointer when the library does not offer it. */
const void* MorvaneUi_GetApi(int32_t version);

#ifdef __cplusplus
}
#endif

#endif

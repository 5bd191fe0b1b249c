// The record the server and its Qt half exchange for the report properties dialog. Texts are
// UTF-8 and zero-terminated; the Qt half writes the user's choice back into it.
#pragma once

#include <cstddef>

extern "C" {

struct KelvoQuickDialogData {
    char title[4096];
    char fontName[256];
    char fontSize[32];  // the size combo box's text
    int frames;
    int totals;
    int tree;
};

// 1 "Сформировать", 0 "Отмена", -1 failure (message filled). With a screenshot path the
// dialog is pictured into that PNG file and taken as accepted without waiting for a user.
typedef int (*KelvoQuickDialogFn)(KelvoQuickDialogData* data, const char* screenshot, char* message,
                                  size_t size);
// The error box; 0 when no box could be shown.
typedef int (*KelvoMessageBoxFn)(const char* caption, const char* text);
}

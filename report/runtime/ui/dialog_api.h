// The report dialog members of the RuntimeUi.so table (runtime_ui.h).
#pragma once

#include "runtime_ui.h"

namespace kelvo::dialogs {

int32_t dialogsAvailable();
int32_t dialogCreate(int32_t handle, const char* caption, const char* source,
                     const char* connection);
int32_t dialogShow(int32_t handle);
void dialogFree(int32_t handle);
int32_t dialogGet(int32_t handle, const char* name, int32_t kind, KrUiValue* value);
int32_t dialogSet(int32_t handle, const char* name, int32_t kind, const KrUiValue* value);
const char* dialogError();

// Whether the test switch of the table forces windows on platforms without a display.
void setWindowsForced(bool on);

}  // namespace kelvo::dialogs

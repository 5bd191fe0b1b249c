// Reading and writing the value of a dialog component by its kind: the table behind the
// DialogParamAs* and DialogSetParamAs* routines (see the README of report/runtime).
#pragma once

#include <QString>

#include "dialog_window.h"

namespace kelvo::dialogs {

// Each throws std::runtime_error (UTF-8) naming the component when its kind has no value of
// that sort or a text is not one.
QString readString(const Component& c);
bool readBoolean(const Component& c);
int readInteger(const Component& c);
double readDouble(const Component& c);

void writeString(Component& c, const QString& value);
void writeBoolean(Component& c, bool value);
void writeInteger(Component& c, int value);
void writeDouble(Component& c, double value);

}  // namespace kelvo::dialogs

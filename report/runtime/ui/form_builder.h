// Builds a report dialog window from its parsed form text.
#pragma once

#include <memory>
#include <string>

#include "dialog_window.h"
#include "forms/form_text.h"

namespace kelvo::dialogs {

// The window for `root` (its classes already checked). `caption` (UTF-8) replaces the form's
// own caption when not empty; `connection` (cp1251) becomes the DBConnection of every lookup
// field that names none. Throws std::runtime_error (UTF-8) for a value no widget can take.
std::unique_ptr<TGenForm> buildDialog(const forms::FormObject& root, const QString& caption,
                                      const std::string& connection);

// A mask of the form text ("!99/99/9999;1;_") as a Qt input mask ("99.99.9999;_").
QString translateEditMask(const QString& delphiMask);

}  // namespace kelvo::dialogs

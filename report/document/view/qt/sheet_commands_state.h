// State the sheet view keeps between its find dialogs.
#pragma once

#include <QString>

#include "document/view/sheet_commands.h"

namespace zentra::report {

struct TFindState {
    TFindSession session;
    QString text;
    TFindOptions options;
};

}  // namespace zentra::report

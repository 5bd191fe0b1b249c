// "MorvaneUi.so": the directory look-up window of Morvane.dll in a Qt host. Loaded by
// Morvane.dll only into processes that already run the Qt widgets library (morvane_ui.h), and
// called only on the application's thread, which `available` checks on every call.
#include <QApplication>
#include <QThread>
#include <atomic>

#include "morvane_ui.h"
#include "vocab_window.h"

namespace {

std::atomic<bool> forced{false};

// MorvaneUiApiV1::available: an application, its thread, and a display (or the test switch).
int32_t uiAvailable() {
    try {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread()) return 0;
        if (forced) return 1;
        const QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    } catch (...) {
        return 0;
    }
}

// MorvaneUiApiV1::execute_vocab: the window, modal over the host's active window.
int32_t uiExecuteVocab(MorvaneVocabTable* table) {
    try {
        if (!table || table->column_count < 1 || table->row_count < 0) return -1;
        kelvo::vocab::TfVocab window(*table, QApplication::activeWindow());
        return window.exec() == QDialog::Accepted ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

// MorvaneUiApiV1::force_windows (tests only).
void uiForceWindows(int32_t on) {
    forced = on != 0;
}

const MorvaneUiApiV1 kApiV1 = {
    MORVANE_UI_API_VERSION, sizeof(MorvaneUiApiV1), uiAvailable, uiExecuteVocab, uiForceWindows,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* MorvaneUi_GetApi(int32_t version) {
    return version == MORVANE_UI_API_VERSION ? &kApiV1 : nullptr;
}

// KelvoReportQt.so: lets a Qt host's window messages through while a report script runs.
// KelvoReport.ocx loads it only when the host process already has Qt loaded, so headless
// clients (kvauto, batch jobs) never pay for loading Qt.
#include <QCoreApplication>
#include <QThread>

#include "kvauto.h"

extern "C" {

// 1 when a Qt application object exists and this is its thread.
KV_EXPORT int kelvo_qt_pump_ready(void) {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() ? 1 : 0;
}

KV_EXPORT void kelvo_qt_pump(void) {
    QCoreApplication::processEvents();
}

}  // extern "C"

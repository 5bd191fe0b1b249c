// KelvoReportQt.so, quick-report half: the report properties dialog and the error box. The
// first call makes the Qt application when the host has none (offscreen without a display) and
// leaves the host's C locale as it found it.
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <clocale>
#include <cstring>
#include <exception>
#include <string>

#include "document/view/qt/print_output.h"
#include "kvauto.h"
#include "qt_message.h"
#include "qt_quick_abi.h"
#include "quick_dialog.h"

using kelvo::automation::Tell;

namespace {

// A widget application, made here when the host has none; a host with a Qt application that
// cannot show widgets is told so.
bool ReadyForWidgets(std::string& why) {
    if (QCoreApplication::instance()) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
        why = "the host's Qt application cannot show widgets (it is no QApplication)";
        return false;
    }
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    zentra::report::EnsurePrintApplication();
    std::setlocale(LC_ALL, locale.c_str());
    return true;
}

}  // namespace

extern "C" {

KV_EXPORT int kelvo_qt_quick_dialog(KelvoQuickDialogData* data, const char* screenshot,
                                    char* message, size_t size) {
    try {
        std::string why;
        if (!data || !ReadyForWidgets(why)) {
            Tell(why.empty() ? "no dialog data" : why, message, size);
            return -1;
        }
        kelvo::automation::TfQuickReportOptions dlg(*data);
        if (screenshot) {
            dlg.adjustSize();
            if (!dlg.grab().save(QString::fromUtf8(screenshot), "PNG")) {
                Tell(std::string("cannot write the picture ") + screenshot, message, size);
                return -1;
            }
            dlg.TakeOver(*data);
            return 1;
        }
        if (dlg.exec() != QDialog::Accepted) return 0;
        dlg.TakeOver(*data);
        return 1;
    } catch (const std::exception& e) {
        Tell(e.what(), message, size);
    } catch (...) {
        Tell("unexpected failure in the report properties dialog", message, size);
    }
    return -1;
}

KV_EXPORT int kelvo_qt_message_box(const char* caption, const char* text) {
    try {
        std::string why;
        if (!ReadyForWidgets(why)) return 0;
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption), QString::fromUtf8(text),
                        QMessageBox::Ok);
        box.exec();
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"

/*
 * Shows grid-service errors in a warning box over the parent's window and long work as a progress
 * window with the wait cursor; nested ShowProgress and CloseProgress pairs are counted, so only
 * the outermost pair opens and closes the window.
 */
#include "qt_service_ui.h"

#include <QApplication>

#include "message_box.h"

namespace zentra::grid {

QtServiceUi::~QtServiceUi() {
    popups::closeProgress(progress_);
}

void QtServiceUi::ShowError(const std::string& text) {
    gridlib::showMessage(parent_ ? parent_->window() : nullptr, gridlib::MessageKind::Warning,
                         QStringLiteral("Ошибка"), QString::fromStdString(text));
}

void QtServiceUi::ShowProgress(const std::string& message) {
    if (depth_++ > 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress_ = popups::showProgress(QString::fromStdString(message),
                                     parent_ ? parent_->window() : nullptr);
}

void QtServiceUi::CloseProgress() {
    // A close without a matching show is ignored, so the override cursor is never restored
    // unbalanced.
    if (depth_ == 0 || --depth_ > 0) return;
    popups::closeProgress(progress_);
    progress_ = nullptr;
    QApplication::restoreOverrideCursor();
}

}  // namespace zentra::grid

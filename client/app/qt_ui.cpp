/*
 * Provides the program's user interface through Qt: messages and yes/no questions open a box over
 * whichever window is active, and a wait keeps handling events until the time has passed.
 */
#include "qt_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "message_box.h"

namespace zentra::app {

namespace {
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
}  // namespace

void QtUserInterface::message(const std::string& caption, const std::string& text) {
    gridlib::showMessage(QApplication::activeWindow(), gridlib::MessageKind::Error, q(caption),
                         q(text));
}

bool QtUserInterface::ask(const std::string& text) {
    return gridlib::askYesNo(QApplication::activeWindow(), QStringLiteral("Подтверждение"),
                             q(text));
}

void QtUserInterface::wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // Each pass handles pending events and then sleeps up to 20 ms, so the windows keep repainting
    // for the whole wait instead of freezing.
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(20, milliseconds - timer.elapsed())));
    }
}

}  // namespace zentra::app

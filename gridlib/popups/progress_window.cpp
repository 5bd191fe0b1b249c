/*
 * Shows a modal progress window: a ring of dots animated beside a message and an elapsed-time
 * line. ProgressAnimation works out its frame from its own clock, so paint timing only decides how
 * often a frame is drawn. The window's half-second timer refreshes the time text. showProgress
 * builds and shows the window and forces a first paint; closeProgress hides and deletes it.
 * ProgressScope pairs the two with a wait cursor for the length of a block.
 */
#include "progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

namespace zentra::popups {

ProgressAnimation::ProgressAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    clock_.start();
    timer_ = new QTimer(this);
    timer_->setInterval(kFrameMs);
    // Each tick only schedules a repaint. The frame comes from the clock, so late or dropped ticks
    // skip frames instead of slowing the ring.
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

int ProgressAnimation::frameAt(qint64 elapsedMs) {
    if (elapsedMs < 0) return 0;
    // Counts whole kFrameMs steps since the clock started and wraps at kFrames. A negative time
    // gives frame 0.
    return static_cast<int>((elapsedMs / kFrameMs) % kFrames);
}

void ProgressAnimation::paintFrame(QPainter& p, const QRect& area, int frame) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre = QRectF(area).center();
    const qreal radius = std::min(area.width(), area.height()) * 0.36;
    const qreal dot = std::min(area.width(), area.height()) * 0.08;
    for (int i = 0; i < kFrames; ++i) {
        // Dots behind the head fade out over a third of the ring; the rest stay pale.
        const int behind = (frame - i + kFrames) % kFrames;
        // behind is how many steps dot i trails the head, counted around the ring. The head and
        // the three dots behind it get alpha 255, 205, 155 and 105; every other dot gets 40.
        const int alpha = behind < 4 ? 255 - behind * 50 : 40;
        // Dot 0 sits at the top, a quarter turn back from angle zero. Because the y axis points
        // down, later dots follow clockwise.
        const qreal angle = 2 * M_PI * i / kFrames - M_PI / 2;
        const QPointF at(centre.x() + radius * std::cos(angle),
                         centre.y() + radius * std::sin(angle));
        p.setBrush(QColor(0, 84, 166, alpha));
        // The head is drawn at 1.3 times the normal dot radius. dot is passed as the ellipse's
        // radii, not as its diameter.
        p.drawEllipse(at, behind == 0 ? dot * 1.3 : dot, behind == 0 ? dot * 1.3 : dot);
    }
    p.restore();
}

int ProgressAnimation::frame() const {
    return frameAt(clock_.elapsed());
}

bool ProgressAnimation::running() const {
    return timer_->isActive();
}

void ProgressAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, rect(), frame());
}

void ProgressAnimation::showEvent(QShowEvent*) {
    timer_->start();
}

void ProgressAnimation::hideEvent(QHideEvent*) {
    // A hidden window stops its timer, and showEvent starts it again.
    timer_->stop();  // nothing to animate while nobody sees it
}

ProgressWindow::ProgressWindow(const QString& message, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowModality(Qt::ApplicationModal);
    auto* lay = new QHBoxLayout(this);
    animation_ = new ProgressAnimation(this);
    auto* texts = new QVBoxLayout;
    message_ = new QLabel(message, this);
    message_->setWordWrap(true);
    elapsed_ = new QLabel(this);
    texts->addWidget(message_);
    texts->addWidget(elapsed_);
    lay->addWidget(animation_, 0, Qt::AlignTop);
    lay->addLayout(texts, 1);
    clock_.start();
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, &ProgressWindow::tick);
    t->start(500);
    // Called once here so the time line is already filled when the window first shows.
    tick();
    setFixedWidth(320);
}

QString ProgressWindow::message() const {
    return message_->text();
}

void ProgressWindow::tick() {
    const qint64 s = clock_.elapsed() / 1000;
    // Minutes and seconds are each padded to two digits, so 125 seconds shows 02:05. Beyond 99
    // minutes the minute field simply grows.
    elapsed_->setText(QStringLiteral("Прошло времени: %1:%2")
                          .arg(s / 60, 2, 10, QLatin1Char('0'))
                          .arg(s % 60, 2, 10, QLatin1Char('0')));
}

void ProgressWindow::closeEvent(QCloseEvent* e) {
    // Every close request is refused, so only closeProgress removes the window.
    e->ignore();
}

ProgressWindow* showProgress(const QString& message, QWidget* parent) {
    auto* w = new ProgressWindow(message, parent);
    w->show();
    // The window system maps a new window in its own time, and the work that follows lets no
    // messages through for a while: wait (briefly) until the window is exposed, then paint it
    // at once, so the user reads the message while the work runs instead of a blank frame.
    QElapsedTimer waited;
    waited.start();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (w->windowHandle() && !w->windowHandle()->isExposed() && waited.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(1);
    }
    w->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return w;
}

void closeProgress(ProgressWindow* w) {
    // A null window is accepted and does nothing.
    if (!w) return;
    w->hide();
    delete w;
}

ProgressScope::ProgressScope(const QString& message, QWidget* parent)
    : w_(showProgress(message, parent)) {
    // The wait cursor is pushed only after the window is up. The destructor pops it before the
    // window is deleted.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

ProgressScope::~ProgressScope() {
    QApplication::restoreOverrideCursor();
    closeProgress(w_);
}

}  // namespace zentra::popups

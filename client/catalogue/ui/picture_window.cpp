/*
 * Shows a product image at its natural size in a dialog: a fixed-size label sits in a centred,
 * frameless scroll area above a status bar. On the first show the dialog loads its stored
 * settings. It then resizes to the picture plus the status bar, bounded by the screen, so a large
 * picture scrolls instead of growing the window. Closing through done saves the settings, and a
 * double click on the picture accepts the dialog.
 */
#include "picture_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include "form_setup.h"

namespace zentra::catalogue {

namespace {
// This is zero, so the layout's top margin adds nothing. wantedClientSize adds the same constant
// to the height, which keeps the two in step.
constexpr int kPictureTop = 0;  // the picture's offset from the top of the client area
}

TfProductPicture::TfProductPicture(const QImage& image, const QString& caption,
                                   const QString& status, formsetup::TNxFormSetup* settings,
                                   QWidget* parent)
    : QDialog(parent), pictureSize_(image.size()), settings_(settings) {
    setObjectName("TfProductPicture");
    setWindowTitle(caption);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, kPictureTop, 0, 0);
    lay->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("sbPicture");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignCenter);
    iPicture_ = new QLabel;
    iPicture_->setObjectName("iPicture");
    iPicture_->setPixmap(QPixmap::fromImage(image));
    // The fixed size stops the scroll area from shrinking the label, so the parts of the picture
    // that don't fit are reached by scrolling.
    iPicture_->setFixedSize(image.size());
    iPicture_->installEventFilter(this);
    scroll->setWidget(iPicture_);
    lay->addWidget(scroll, 1);
    status_ = new QStatusBar(this);
    status_->setObjectName("StatusBar");
    status_->setSizeGripEnabled(false);
    status_->showMessage(status);
    lay->addWidget(status_);
}

TfProductPicture::~TfProductPicture() = default;

QSize TfProductPicture::wantedClientSize() const {
    // Example: an 800x600 picture with a 22-pixel status bar hint asks for 800x622.
    return {pictureSize_.width(),
            pictureSize_.height() + kPictureTop + status_->sizeHint().height()};
}

bool TfProductPicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == iPicture_ && event->type() == QEvent::MouseButtonDblClick) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfProductPicture::showEvent(QShowEvent* e) {
    // Only the first show loads the settings and sizes the window, so a dialog shown again keeps
    // its current size.
    if (!loaded_) {
        loaded_ = true;
        // The stored place first, then the size the picture asks for, within the screen.
        if (settings_) settings_->load(*this);
        QSize want = wantedClientSize();
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            want = want.boundedTo(s->availableGeometry().size() - QSize(16, 48));
        resize(want);
    }
    QDialog::showEvent(e);
}

void TfProductPicture::done(int r) {
    // done is reached by accept, reject and the double click, so each of these closes saves the
    // settings.
    if (settings_) settings_->save(*this);
    QDialog::done(r);
}

}  // namespace zentra::catalogue

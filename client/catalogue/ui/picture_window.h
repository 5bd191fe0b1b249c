// TfProductPicture: the product picture at full size. The client area is as wide as the
// picture and as high as the picture plus its top offset plus the status bar (at most the
// screen; a larger picture scrolls). Caption FNUMBER + " - " + FNAME, status "Дата появления в
// каталоге " + FCREATEDATE. A double click on the picture, Escape or the close action closes
// it; its place is kept in the form settings file.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QStatusBar;

namespace zentra::formsetup {
class TNxFormSetup;
}

namespace zentra::catalogue {

class TfProductPicture : public QDialog {
    Q_OBJECT
  public:
    TfProductPicture(const QImage& image, const QString& caption, const QString& status,
                     formsetup::TNxFormSetup* settings, QWidget* parent = nullptr);
    ~TfProductPicture() override;

    QLabel* pictureLabel() const { return iPicture_; }
    QStatusBar* statusBar() const { return status_; }
    // The client area the picture asks for (before the screen bounds it).
    QSize wantedClientSize() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

  private:
    QLabel* iPicture_;
    QStatusBar* status_;
    QSize pictureSize_;
    formsetup::TNxFormSetup* settings_;
    bool loaded_ = false;
};

}  // namespace zentra::catalogue

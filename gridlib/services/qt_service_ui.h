// The grid services' user interface in a window: errors in a warning box, long work with the
// progress window and the hourglass.
#pragma once

#include <QPointer>

#include "progress_window.h"
#include "sort_filter.h"

class QWidget;

namespace zentra::grid {

class QtServiceUi : public ServiceUi {
  public:
    explicit QtServiceUi(QWidget* parent) : parent_(parent) {}
    ~QtServiceUi() override;
    void ShowError(const std::string& text) override;
    void ShowProgress(const std::string& message) override;
    void CloseProgress() override;

  private:
    QPointer<QWidget> parent_;
    QPointer<popups::ProgressWindow> progress_;
    int depth_ = 0;  // nested work shows one window
};

}  // namespace zentra::grid

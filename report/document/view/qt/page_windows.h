// The page settings dialog ("Параметры страницы") and the page preview window ("Предварительный
// просмотр документа"), thin Qt views over the grid's page settings, paging and page painter.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "document/view/paging.h"
#include "qt_canvas.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;

namespace zentra::report {

class TKelvoGrid;

class TPageSetupDialog : public QDialog {
  public:
    TPageSetupDialog(TKelvoGrid& grid, QWidget* parent = nullptr);
    // Reads the fields and stores them in the grid; false (with a message) when they cannot
    // make a page or a title holds a character the document cannot store.
    bool Apply();
    void accept() override;

    std::function<void(const QString&)> Warn;
    QRadioButton *Portrait, *Landscape;
    QSpinBox* Scale;
    QComboBox* Paper;
    QLineEdit *Top, *Left, *Right, *Bottom;
    QComboBox *TopTitle, *BottomTitle;

  private:
    TKelvoGrid& grid_;
};

// The preset running titles offered by the dialog.
std::vector<QString> TitlePresets();

class TPreviewWindow : public QDialog {
  public:
    TPreviewWindow(TKelvoGrid& grid, QWidget* parent = nullptr);
    int Page() const { return page_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int Zoom() const { return zoom_; }
    void SetZoom(int percent);  // 0: fit the page
    void ShowPage(int index);
    QString StatusText() const;
    void Recompute();

    std::function<void(const QString&)> Warn;

  private:
    class PaperWidget;
    void updateStatus();
    TKelvoGrid& grid_;
    std::vector<TPrintPageData> pages_;
    TPageGeometry geo_;
    int page_ = 0;
    int zoom_ = 100;
    bool fit_ = false;
    bool margins_ = false;
    QScrollArea* scroll_;
    PaperWidget* paper_;
    QLabel* status_;
    QAction *first_, *prev_, *next_, *last_;
    TQtTextMeasurer measurer_;
};

}  // namespace zentra::report

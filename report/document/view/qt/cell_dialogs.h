// The cell format dialog ("Формат ячеек") and the cell size dialog ("Размер ячеек"): thin Qt
// views that read the current cell and hand what the user changed to the model's edits.
#pragma once

#include <QDialog>
#include <functional>

#include "document/view/cell_edits.h"

class QCheckBox;
class QDial;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace zentra::report {

class TKelvoGrid;

class TFormatCellsDialog : public QDialog {
  public:
    TFormatCellsDialog(TKelvoGrid& grid, QWidget* parent = nullptr);
    // What differs from the current cell's values as the dialog opened; nothing (with a
    // message) when the data format holds a character the document cannot store.
    std::optional<TFormatChanges> Changes();
    // Applies the changes to the selected cells; false when nothing could be applied.
    bool Apply();
    void accept() override;
    void SetFillColor(TColor c);
    TColor FillColor() const { return fill_; }

    std::function<void(const QString&)> Warn;
    QTabWidget* Tabs;
    QLineEdit* DataFormat;
    QListWidget* Catalogue;
    QPushButton* FillButton;
    QCheckBox *WordWrap, *Join;
    QSpinBox* Angle;
    QDial* AngleDial;
    QRadioButton* Vert[3];  // top, bottom, middle
    QRadioButton* Horz[4];  // left, right, centre, justified

  private:
    TKelvoGrid& grid_;
    TColor fill_, initialFill_;
    QString initialFormat_;
    bool initialWrap_, initialJoin_;
    int initialAngle_, initialVert_, initialHorz_;
};

class TCellSizeDialog : public QDialog {
  public:
    TCellSizeDialog(TKelvoGrid& grid, QWidget* parent = nullptr);
    void Apply();
    void accept() override;

    QDoubleSpinBox *Width, *Height;
    QRadioButton *WholeDocument, *Selection;

  private:
    TKelvoGrid& grid_;
};

}  // namespace zentra::report

// TfVocab: the directory look-up window of the driver library. A search line over a data grid
// of the look-up's rows, OK and Cancel. The rows come as texts from the driver (morvane_ui.h);
// the window only shows, filters and lets the user choose, and writes the choice back into
// the table's flags when the user confirms.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "morvane_ui.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zentra::data {
class MemoryDataSet;
}
namespace zentra::grid {
class DBGridEx;
}

namespace kelvo::vocab {

class TfVocab : public QDialog {
  public:
    // `table` must outlive the window; its `chosen` flags are read now and written on OK.
    explicit TfVocab(MorvaneVocabTable& table, QWidget* parent = nullptr);
    ~TfVocab() override;

    // Shows only the rows with `text` in one of their columns (letter case ignored); the rows
    // chosen so far stay chosen, also those the filter hides.
    void setFilter(const QString& text);
    // Original row numbers of the rows now shown, in order.
    const std::vector<int>& shownRows() const { return shown_; }
    // The row the grid's cursor is on (original number), or -1.
    int currentRow() const;
    // Makes the original row `row` current when it is shown.
    bool goToRow(int row);
    // Marks or unmarks the current row (several rows only).
    void toggleCurrentMark();
    // The rows that OK would choose now: the marked ones, else the current one.
    std::vector<uint8_t> pendingChoice();

    QLineEdit* searchLine() const { return search_; }
    zentra::grid::DBGridEx* grid() const { return grid_; }
    QPushButton* okButton() const { return ok_; }
    // Where the window's refusals go (default: a warning box); tests record them.
    std::function<void(const QString&)> onRefusal;

    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildWidgets();
    void fillData();
    void syncMarksToChoice();
    void updateButtons();

    MorvaneVocabTable& table_;
    std::vector<QStringList> rows_;  // display texts per original row
    std::vector<uint8_t> chosen_;    // chosen flags per original row (kept across filters)
    std::vector<int> shown_;         // original row of each data set row
    std::unique_ptr<zentra::data::MemoryDataSet> ds_;
    zentra::grid::DBGridEx* grid_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace kelvo::vocab

// TfGridSort: the grid's sort window. A list of the sortable columns with their sort position
// and direction; a click or Space puts a column into the sort or takes it out (the positions
// stay 1..n), a click on the glyph or Enter flips the direction, and the actions switch the
// SQL sort on and off.
#pragma once

#include <QDialog>
#include <vector>

class QAction;
class QCheckBox;
class QPushButton;

namespace zentra::grid {

class GridServices;
class SortList;

class TfGridSort : public QDialog {
    Q_OBJECT

  public:
    explicit TfGridSort(GridServices& services, QWidget* parent = nullptr);

    SortList* list() const { return list_; }
    QPushButton* onButton() const { return on_; }
    QPushButton* offButton() const { return off_; }
    QCheckBox* closeOnRun() const { return closeOnRun_; }
    // The listed columns (grid indexes, those with activeSort, in column order).
    const std::vector<int>& listed() const { return listed_; }
    GridServices& services() const { return svc_; }

    void toggleRow(int row);
    void flipRow(int row);
    void aOnExecute();
    void aOffExecute();
    void updateActions();

  private:
    GridServices& svc_;
    std::vector<int> listed_;
    SortList* list_;
    QPushButton *on_, *off_, *close_;
    QCheckBox* closeOnRun_;
    QAction *f5On_, *f5Off_;
};

}  // namespace zentra::grid

// TfSinglFind: the grid's find window. One input per searchable column (a drop-down of the pick
// list's items, else a masked edit), three options, and "Искать", which finds the next record
// matching every filled input and keeps going from a found record on the next press. Made once
// per grid and kept; closing only hides it.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zentra::grid {

class GridServices;

class TfSinglFind : public QDialog {
    Q_OBJECT

  public:
    // Shows the "Запись не найдена" box; tests record it instead.
    using NotFoundBox = std::function<void()>;

    explicit TfSinglFind(GridServices& services, QWidget* parent = nullptr);

    struct Input {
        int column;       // grid column index
        QComboBox* list;  // pick-list columns
        QLineEdit* edit;  // the others
    };
    const std::vector<Input>& inputs() const { return inputs_; }
    QCheckBox* wholeValue() const { return whole_; }
    QCheckBox* caseSensitive() const { return case_; }
    QCheckBox* fromFirst() const { return first_; }
    QPushButton* findButton() const { return find_; }
    bool foundBefore() const { return foundBefore_; }
    void setNotFoundBox(NotFoundBox b) { notFound_ = std::move(b); }

    // "Искать": returns whether a record was found.
    bool aFindExecute();
    void updateActions();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void changed();

    GridServices& svc_;
    std::vector<Input> inputs_;
    QCheckBox *whole_, *case_, *first_;
    QPushButton *find_, *close_;
    bool foundBefore_ = false;
    NotFoundBox notFound_;
};

}  // namespace zentra::grid

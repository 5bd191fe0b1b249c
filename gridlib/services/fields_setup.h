// The column settings windows: TfDBGridFieldsSetup (every column's field, caption, width and
// visibility, with "Up"/"Down" to move a column) and the caption dialog of ChangeColumnTitle.
#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace zentra::grid {

class DBGridEx;

// The caption dialog "Изменить заголовок столбца": the field's name (read-only) and the caption
// lines to edit. accept() (OK, modal result 1) writes the lines into the column.
class TfChangeTitle : public QDialog {
    Q_OBJECT

  public:
    TfChangeTitle(DBGridEx& grid, int column, QWidget* parent = nullptr);
    QPlainTextEdit* fieldMemo() const { return field_; }
    QPlainTextEdit* captionMemo() const { return caption_; }
    void accept() override;

  private:
    DBGridEx& grid_;
    int column_;
    QPlainTextEdit *field_, *caption_;
};

// How a dialog runs modally (exec() unless a test drives it).
using DialogRunner = std::function<int(QDialog&)>;

// The caption dialog for the column (-1: the current one); true when OK changed it.
bool ChangeColumnTitle(DBGridEx& grid, int index, const DialogRunner& run);

class TfDBGridFieldsSetup : public QDialog {
    Q_OBJECT

  public:
    enum Col { FieldCol, CaptionCol, WidthCol, VisibleCol };
    TfDBGridFieldsSetup(DBGridEx& grid, DialogRunner runTitle, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QPushButton* upButton() const { return up_; }
    QPushButton* downButton() const { return down_; }
    // The row's actions as Space, Enter or a double click run them.
    void activateCell(int row, int col);
    void moveRow(int row, int delta);
    void setWidthText(int row, const QString& text);

  private:
    void fillRow(int row);
    void updateButtons();

    DBGridEx& grid_;
    DialogRunner runTitle_;
    QTableWidget* table_;
    QPushButton *up_, *down_;
    bool filling_ = false;
};

}  // namespace zentra::grid

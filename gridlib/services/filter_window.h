// TfMultiFilter: the grid's filter window. One row per filterable column with its condition and
// values, edited in place (a drop-down for the condition and for pick-list values, a masked edit
// otherwise); "Включить"/"Выключить" build the condition and switch the filter. Made once per
// grid and kept; closing only hides it.
#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QPushButton;

namespace zentra::grid {

class GridServices;
class FilterList;

class TfMultiFilter : public QDialog {
    Q_OBJECT

  public:
    explicit TfMultiFilter(GridServices& services, QWidget* parent = nullptr);

    GridServices& services() const { return svc_; }
    FilterList* list() const { return list_; }
    QPushButton* onButton() const { return on_; }
    QPushButton* offButton() const { return off_; }
    QPushButton* closeButton() const { return close_; }
    QCheckBox* closeOnRun() const { return closeOnRun_; }

    // The handler of both actions: build the condition, switch the filter.
    void aSwitchExecute();
    void updateActions();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    GridServices& svc_;
    FilterList* list_;
    QPushButton *on_, *off_, *close_;
    QCheckBox* closeOnRun_;
};

// The five-column list: caption, condition, first value, "до", second value.
class FilterList : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kCaptionWidth = 170, kConditionWidth = 78, kValueWidth = 125,
                         kToWidth = 30;
    enum Column { CaptionCol, ConditionCol, Value1Col, ToCol, Value2Col };

    explicit FilterList(TfMultiFilter& window);
    // The condition column is at least 78 pixels and as wide as its longest word in this font.
    int conditionWidth() const;
    int totalWidth() const;
    int rowHeight() const;
    int rowCount() const;
    int currentRow() const { return row_; }
    int currentColumn() const { return col_; }
    void setCurrent(int row, int col);
    // Whether the cell can be edited now (filter off; values by the row's condition).
    bool editable(int row, int col) const;
    // Opens the editor on the current cell; nothing when it cannot be edited.
    void openEditor();
    // Stores the open editor's value and closes it.
    void closeEditor();
    QWidget* editor() const { return editor_; }
    // The text a cell shows (pick-list values by the chosen item's shown text).
    QString cellText(int row, int col) const;

  signals:
    void editorChanged();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    QRect cellRect(int row, int col) const;
    int columnAt(int x) const;
    void storeCondition(int row, int index);

    TfMultiFilter& w_;
    int row_ = 0, col_ = ConditionCol;
    QPointer<QWidget> editor_;
    int editRow_ = -1, editCol_ = -1;
    bool closing_ = false;
};

}  // namespace zentra::grid

// The sheet view: a scroll area over a print grid with column and row headers, the current
// cell, block and row selections, keyboard and mouse navigation, header resizing and the
// in-place editor. Drawing goes through the one cell painter; the content is kept as an image
// and redrawn only after changes, the current-cell frame and the selection are an overlay.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "document/kelvo_grid.h"
#include "document/view/data_format.h"
#include "document/view/paging.h"
#include "qt_canvas.h"

class QLineEdit;
class QMenu;

namespace zentra::report {

class TSheetWidget : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit TSheetWidget(TKelvoGrid& grid, QWidget* parent = nullptr);
    ~TSheetWidget() override;

    TKelvoGrid& Grid() { return grid_; }
    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    // Scrolls so that the column and row are the first visible ones.
    void ScrollTo(int col, int row);
    // Makes the cell current (ending any block selection) and scrolls it into view.
    void SetCurrent(int col, int row);
    void SetGridLines(bool on);
    bool GridLines() const { return gridLines_; }
    void SetRawData(bool on);
    // Pages whose edges are shown as red dotted lines (none: no edges).
    void SetPages(std::vector<TPrintPageData> pages);
    // The grid changed behind the view's back: recompute scroll ranges and redraw.
    void Invalidate();

    bool IsEditing() const { return editor_ != nullptr; }
    QLineEdit* Editor() const { return editor_; }
    void StartEditing(const QString& firstChar = {});
    // Ends editing; restore puts the text back that the cell had when editing started.
    void EndEditing(bool restore);

    // Raised when the current cell changes, and when a cell or a size is changed.
    std::function<void()> OnCellEnter;
    std::function<void()> OnChange;
    // Shows a warning to the user (replaced by tests).
    std::function<void(const QString&)> Warn;

    // Sheet commands (the popup menu and its short cuts).
    void CopyToClipboard(bool cut);
    bool CanPaste() const;
    void PasteFromClipboard();
    void FindDialog();
    void HideRows();
    void ShowRows();
    void InsertRowAt(int row);
    void DeleteCellsDialog();
    // The popup menu of the sheet in its order, enabled and visible as the selection allows.
    QMenu* BuildPopupMenu(QWidget* parent);
    static const char* ClipboardMimeType() { return "application/x-kelvogrid"; }
    // The function editor over the current cell ("Редактор функций").
    void FunctionEditor();

    // The position under a viewport point (clamped to the sheet).
    TCellPos CellAt(QPoint p) const;
    // The viewport rectangle of a cell (the whole join for a joined cell).
    QRect CellRect(int col, int row) const;

    static constexpr int kColumnHeaderHeight = 20;
    static constexpr int kRowHeaderWidth = 40;

  public slots:
    // The cell format dialog: changed attributes go to every selected cell.
    void formatCells();
    // The cell size dialog: column widths and row heights in centimetres.
    void cellSizes();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Header;
    friend class Header;
    void updateScrollRanges();
    void contentChanged();
    void moveBy(int dCol, int dRow, bool extend);
    void ensureVisible(int col, int row);
    void cellEntered();
    void placeEditor();
    void editorTextEdited(const QString& text);
    void deleteSelection();
    double colX(int col) const;  // viewport x of a column's left edge
    double rowY(int row) const;

    TKelvoGrid& grid_;
    int leftCol_ = 0, topRow_ = 0;
    bool gridLines_ = true, rawData_ = false;
    std::vector<TPrintPageData> pages_;
    bool hasPages_ = false;
    QImage content_;
    bool contentDirty_ = true;
    QLineEdit* editor_ = nullptr;
    std::string savedText_;
    QString lastGoodEditorText_;
    Header* colHeader_;
    Header* rowHeader_;
    TQtTextMeasurer measurer_;
    TDisplayTextCache displayTexts_;
    uint32_t windowId_;  // tells the clipboard record whether it came from this view
    std::unique_ptr<struct TFindState> find_;
};

}  // namespace zentra::report

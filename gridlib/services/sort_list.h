// The list of the sort window: position, caption and direction glyph per sortable column.
#pragma once

#include <QWidget>

namespace zentra::grid {

class TfGridSort;

class SortList : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 16;
    static constexpr int kRowStep = kRowHeight + 1;  // with the grid line
    static constexpr int kPosWidth = 16, kCaptionWidth = 250, kGlyphWidth = 18;
    static constexpr int kWidth = kPosWidth + kCaptionWidth + kGlyphWidth + 3;
    // Clicks left of this toggle the column in the sort; at or right of it flip the direction.
    static constexpr int kGlyphX = 267;

    explicit SortList(TfGridSort& window);
    int selectedRow() const { return selected_; }
    void setSelectedRow(int row);
    int rowAt(int y) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    TfGridSort& w_;
    int selected_ = 0;
};

}  // namespace zentra::grid

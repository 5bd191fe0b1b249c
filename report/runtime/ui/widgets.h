// The small widgets of the dialog kit that Qt has no exact match for.
#pragma once

#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>

#include <vector>

class QLabel;
class QRadioButton;

namespace kelvo::dialogs {

// TDateTimeEdit and TDateTimePicker: a date picker, or a time picker when TimeKind.
class TDateTimeEdit : public QDateTimeEdit {
  public:
    explicit TDateTimeEdit(QWidget* parent = nullptr);
    bool timeKind() const { return timeKind_; }
    void setTimeKind(bool time);
    // The time text (hh:mm:ss) for a time picker, else the date text (dd.mm.yyyy).
    QString text() const;
    // Reads a time or a date text accordingly; false (nothing changes) when it is neither.
    bool setText(const QString& text);

  private:
    bool timeKind_ = false;
};

// TRadioGroup: a group box of radio buttons in columns; the index is that of the checked one.
class RadioGroupBox : public QGroupBox {
  public:
    explicit RadioGroupBox(QWidget* parent = nullptr);
    void setItems(const QStringList& items, int columns);
    int count() const { return static_cast<int>(buttons_.size()); }
    int itemIndex() const;
    void setItemIndex(int index);  // -1 clears
    QString itemText(int index) const;

  private:
    std::vector<QRadioButton*> buttons_;
};

// TPanel: a frame with a centred caption below its children.
class PanelFrame : public QFrame {
  public:
    explicit PanelFrame(QWidget* parent = nullptr);
    QLabel* caption() const { return caption_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* caption_;
};

}  // namespace kelvo::dialogs

// "Параметры отчета": the title, frames, totals and font of a quick report. A thin view: it
// is filled from and read back into the plain exchange record of the Qt half.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
struct KelvoQuickDialogData;

namespace kelvo::automation {

class TfQuickReportOptions : public QDialog {
  public:
    // Pre-filled from data: the title, FontName or "Times New Roman", FontSize or "10".
    explicit TfQuickReportOptions(const KelvoQuickDialogData& data, QWidget* parent = nullptr);
    // Writes the user's choice into data (the size combo's text as typed).
    void TakeOver(KelvoQuickDialogData& data) const;

    QLineEdit* TitleEdit() const { return eTitle_; }
    QCheckBox* FramesBox() const { return cbFrames_; }
    QCheckBox* TotalsBox() const { return cbTotals_; }
    QComboBox* FontBox() const { return cbFont_; }
    QComboBox* SizeBox() const { return cbSize_; }

  private:
    QLineEdit* eTitle_;
    QCheckBox *cbFrames_, *cbTotals_;
    QComboBox *cbFont_, *cbSize_;
};

}  // namespace kelvo::automation

// TfSendEmailSetup: the mail keys of "Zentra.ini", written only by OK.
#pragma once

#include <QDialog>
#include <filesystem>

class QCheckBox;
class QLineEdit;

namespace zentra::orders {

class TfSendEmailSetup : public QDialog {
    Q_OBJECT
  public:
    TfSendEmailSetup(std::filesystem::path ini, QWidget* parent = nullptr);
    QLineEdit* field(const char* name) const;
    QCheckBox* authBox() const { return cbAuth_; }
    void save();  // the OK action

  private:
    std::filesystem::path ini_;
    QCheckBox* cbAuth_;
    QLineEdit *eSender_, *eServer_, *ePort_, *eUser_, *ePassword_;
};

void ShowMailSettings(const std::filesystem::path& ini, QWidget* parent = nullptr);

}  // namespace zentra::orders

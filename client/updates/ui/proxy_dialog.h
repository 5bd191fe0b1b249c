// The proxy dialog: the "Прокси-сервер" values of the ini file, written back only by OK.
// Shared by the update wizard and the order sending wizard.
#pragma once

#include <QDialog>
#include <filesystem>

class QCheckBox;
class QLineEdit;

namespace zentra::updates {

class TfProxySettings : public QDialog {
    Q_OBJECT
  public:
    explicit TfProxySettings(std::filesystem::path ini, QWidget* parent = nullptr);
    // The OK action: writes every value (the password enciphered) and closes. A character the
    // ini file cannot hold is reported and nothing is written.
    void aOkExecute();

  private:
    std::filesystem::path ini_;
    QCheckBox* cbUseProxy_;
    QLineEdit* eHost_;
    QLineEdit* ePort_;
    QCheckBox* cbNeedLogin_;
    QLineEdit* eLogin_;
    QLineEdit* ePassword_;
};

// Opens the dialog modally on the workstation's ini file.
void ShowProxySettings(const std::filesystem::path& ini, QWidget* parent = nullptr);

}  // namespace zentra::updates

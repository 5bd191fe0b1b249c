// The product search window: modeless beside the main window, created once and shown again.
// Name, price comparison with a price, attributes; "Найти" runs the search of
// client/catalogue/search and reports the count; the main window lists the results in its
// "Результаты поиска" folder.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QAction;
class QLabel;

namespace zentra::db {
class Database;
}
namespace zentra::formsetup {
class TNxFormSetup;
}

namespace zentra::catalogue {

class TfFindProducts : public QWidget {
    Q_OBJECT
  public:
    // `programFolder` and `user` name the form settings file.
    TfFindProducts(db::Database& db, const QString& programFolder, const QString& user,
                   QWidget* parent);
    ~TfFindProducts() override;

    // Messages (nothing found, a bad price); a message box unless a test answers.
    std::function<void(const std::string& text)> showMessage;
    // After each search that ran, with the number found.
    std::function<void(long long found)> onSearched;

    QLineEdit* eName = nullptr;
    QComboBox* cbPrice = nullptr;
    QLineEdit* ePrice = nullptr;
    QLineEdit* eAttributes = nullptr;
    QPushButton* bFind = nullptr;
    QAction* aFind = nullptr;
    QLabel* lFound = nullptr;

  public slots:
    void aFindExecute();
    void aFindUpdate();

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    db::Database& db_;
    std::unique_ptr<formsetup::TNxFormSetup> setup_;
    bool loaded_ = false;
};

}  // namespace zentra::catalogue

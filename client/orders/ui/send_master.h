// TfSendMaster: the sending wizard. Pages 0 recipient, 1 contact data, 2 connection, 3 sending;
// the sending itself is OrderDispatcher, this window only shows its status lines.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "app_services.h"
#include "order_dispatch.h"
#include "qt_ui.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace zentra::orders {

class TfSendMaster : public QDialog, public IDispatchUi {
    Q_OBJECT
  public:
    // `dialup` lists the phone book and dials (the "none" manager when null).
    TfSendMaster(db::Database& db, app::ProgramFolders folders, app::ClientProfile profile,
                 app::UserInterface& ui, OrderData order, QWidget* parent = nullptr,
                 updates::IDialupManager* dialup = nullptr);
    // Shown pages and the wait after dialling; tests shorten it.
    int page() const;
    bool succeeded() const { return result_; }
    void next();  // the "Далее" button
    void setDialWaitMs(int ms) { dialWaitMs_ = ms; }
    void setCloseWhenDone(bool close) { closeWhenDone_ = close; }
    void buildOrderFileInProgramFolder();  // the double click on Panel2

    QComboBox* recipientBox() const { return cbRecipient_; }
    QLabel* recipientLabel() const { return lOrderRecip_; }
    QLineEdit* contactField(const char* name) const;
    QListWidget* statusList() const { return lboxStatus_; }
    QRadioButton* localNetwork() const { return rbLocal_; }
    QRadioButton* dialUp() const { return rbDialup_; }
    QComboBox* entryBox() const { return cbEntry_; }

    // IDispatchUi
    void addStatus(const std::string& line) override;
    void appendStatus(const std::string& suffix) override;
    void showMessage(const std::string& text) override;
    void wait(int milliseconds) override;
    void pump() override;

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void recipientChanged();
    void showPage(int page, const char* header);
    void sendNow();
    ClientContact typedContact() const;

    db::Database& db_;
    app::ProgramFolders folders_;
    app::ClientProfile profile_;
    app::UserInterface& ui_;
    OrderData order_;
    std::optional<Recipient> recipient_;
    bool contactChanged_ = false;
    bool result_ = false;
    bool closed_ = false;
    bool closeWhenDone_ = true;
    int dialWaitMs_ = 4000;
    std::unique_ptr<updates::IDialupManager> noDialup_;
    updates::IDialupManager* dialup_;

    QLabel* lHeader_;
    QStackedWidget* pages_;
    QComboBox* cbRecipient_;
    QLabel* lOrderRecip_;
    QPushButton* bMailSetup_;
    QLineEdit *eOrg_, *eAddr_, *ePerson_, *ePhone_, *eEmail_;
    QRadioButton *rbLocal_, *rbDialup_;
    QComboBox* cbEntry_;
    QListWidget* lboxStatus_;
    QPushButton* bNext_;
    QWidget* panel2_;
};

// Shows the wizard modally; true when the order was sent.
bool SendOrder(QWidget* parent, db::Database& db, const app::ProgramFolders& folders,
               const app::ClientProfile& profile, app::UserInterface& ui, const OrderData& order);

}  // namespace zentra::orders

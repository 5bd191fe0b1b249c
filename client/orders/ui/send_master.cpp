/*
 * A four-page modal wizard that collects an order's recipient, the client's contact data and the
 * connection kind, then hands the order to OrderDispatcher and shows its progress. next moves
 * through the pages in order 0, 1, 2, 3 and checks each page before leaving it. The dispatcher
 * reports back through this window's IDispatchUi methods: addStatus, appendStatus, showMessage,
 * wait and pump. The constructor reads contacts and the last recipient from the database, and the
 * connection kind and dial-up entry from the INI file. done writes them back once, however the
 * dialog closes, and a double click on the header panel writes the order file beside the program
 * instead of sending.
 */
#include "send_master.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ini_file.h"
#include "mail_settings_dialog.h"
#include "order_workbook.h"
#include "safe_files.h"
#include "settings.h"
#include "text/format_settings.h"

namespace zentra::orders {

namespace {
// The constructor reads the INI section and keys below, and done writes them, so both must use the
// same strings or the saved connection choice is lost.
constexpr std::string_view kConnectionSection = "Соединение";
constexpr std::string_view kConnectionKind = "Способ соединения";
constexpr std::string_view kConnectionEntry = "Наименоание Dial up соединения";
constexpr const char* kContactHeader = "Укажите свои контактные данные и нажмите на кнопку [Далее]";
}  // namespace

// Pages, contact data, connection kind and the recipients; one recipient skips page 0.
TfSendMaster::TfSendMaster(db::Database& db, app::ProgramFolders folders,
                           app::ClientProfile profile, app::UserInterface& ui, OrderData order,
                           QWidget* parent, updates::IDialupManager* dialup)
    : QDialog(parent),
      db_(db),
      folders_(std::move(folders)),
      profile_(std::move(profile)),
      ui_(ui),
      order_(std::move(order)),
      noDialup_(dialup ? nullptr : updates::makeNoDialup()),
      dialup_(dialup ? dialup : noDialup_.get()) {
    // dialup_ points either at the caller's manager, which this window does not own, or at
    // noDialup_; that works only because noDialup_ is declared earlier in the class and so is
    // constructed first.
    setObjectName("TfSendMaster");
    setWindowTitle("Отправка заказа");
    resize(560, 360);
    panel2_ = new QWidget(this);
    panel2_->setObjectName("Panel2");
    panel2_->setAutoFillBackground(true);
    panel2_->setStyleSheet("#Panel2 { background: white; }");
    lHeader_ = new QLabel(panel2_);
    lHeader_->setWordWrap(true);
    QFont bold = lHeader_->font();
    bold.setBold(true);
    lHeader_->setFont(bold);
    auto* headerBox = new QVBoxLayout(panel2_);
    headerBox->addWidget(lHeader_);
    // The filter lets eventFilter catch double clicks on the panel and its label, which trigger
    // buildOrderFileInProgramFolder.
    panel2_->installEventFilter(this);
    lHeader_->installEventFilter(this);

    pages_ = new QStackedWidget(this);
    // Page 0: recipient.
    auto* p0 = new QWidget;
    cbRecipient_ = new QComboBox(p0);
    cbRecipient_->setObjectName("cbRecipient");
    lOrderRecip_ = new QLabel(p0);
    lOrderRecip_->setObjectName("lOrderRecip");
    lOrderRecip_->setWordWrap(true);
    bMailSetup_ = new QPushButton("Настройка почты...", p0);
    auto* f0 = new QFormLayout(p0);
    f0->addRow("Получатель заказа:", cbRecipient_);
    f0->addRow(lOrderRecip_);
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(bMailSetup_);
    mailRow->addStretch();
    f0->addRow(mailRow);
    pages_->addWidget(p0);
    // Page 1: contact data.
    auto* p1 = new QWidget;
    auto edit = [this, p1](const char* name, const std::string& value) {
        auto* e = new QLineEdit(QString::fromStdString(value), p1);
        e->setObjectName(name);
        // textEdited fires only for user edits, not for the initial text, so contactChanged_ stays
        // false until the user types.
        connect(e, &QLineEdit::textEdited, this, [this] { contactChanged_ = true; });
        return e;
    };
    ClientContact c = readClientContact(db_);
    eOrg_ = edit("eOrg", c.organisation);
    eAddr_ = edit("eAddr", c.address);
    ePerson_ = edit("ePerson", c.person);
    ePhone_ = edit("ePhone", c.phone);
    eEmail_ = edit("eEmail", c.email);
    auto* f1 = new QFormLayout(p1);
    f1->addRow("Организация:", eOrg_);
    f1->addRow("Адрес:", eAddr_);
    f1->addRow("Контактное лицо:", ePerson_);
    f1->addRow("Телефон:", ePhone_);
    f1->addRow("E-mail:", eEmail_);
    pages_->addWidget(p1);
    // Page 2: connection.
    auto* p2 = new QWidget;
    rbLocal_ = new QRadioButton("Локальная сеть", p2);
    rbDialup_ = new QRadioButton("Удаленное соединение (dial up)", p2);
    cbEntry_ = new QComboBox(p2);
    cbEntry_->setObjectName("cbEntry");
    auto* v2 = new QVBoxLayout(p2);
    v2->addWidget(rbLocal_);
    v2->addWidget(rbDialup_);
    v2->addWidget(cbEntry_);
    v2->addStretch();
    pages_->addWidget(p2);
    // Any stored kind other than exactly "dial up" selects the local network, including a missing
    // key, which reads as the default.
    const std::string kind =
        app::readIni(folders_.ini(), kConnectionSection, kConnectionKind, "локальная сеть");
    (kind == "dial up" ? rbDialup_ : rbLocal_)->setChecked(true);
    cbEntry_->setEnabled(rbDialup_->isChecked());
    // The entry box is usable only while dial-up is chosen, both at start and after each toggle.
    connect(rbDialup_, &QRadioButton::toggled, cbEntry_, &QComboBox::setEnabled);
    const std::string entryName =
        app::readIni(folders_.ini(), kConnectionSection, kConnectionEntry);
    // Each item stores its phone-book index as data. The last entry whose name matches the saved
    // one becomes current; otherwise the box keeps its first item, and with no entries it stays
    // empty with index -1.
    for (int i = 0; i < dialup_->entryCount(); ++i) {
        cbEntry_->addItem(QString::fromStdString(dialup_->entryName(i)), i);
        if (dialup_->entryName(i) == entryName) cbEntry_->setCurrentIndex(i);
    }
    // Page 3: status.
    lboxStatus_ = new QListWidget;
    lboxStatus_->setObjectName("lboxStatus");
    pages_->addWidget(lboxStatus_);

    bNext_ = new QPushButton("Далее >", this);
    bNext_->setObjectName("bNext");
    auto* cancel = new QPushButton("Закрыть", this);
    connect(bNext_, &QPushButton::clicked, this, &TfSendMaster::next);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bMailSetup_, &QPushButton::clicked, this,
            [this] { ShowMailSettings(folders_.ini(), this); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bNext_);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(panel2_);
    box->addWidget(pages_, 1);
    box->addLayout(buttons);

    showPage(0, "Выберите получателя заказа и нажмите на кнопку [Далее]");
    std::vector<RecipientItem> all = listRecipients(db_);
    for (const RecipientItem& r : all)
        cbRecipient_->addItem(QString::fromStdString(r.name), QVariant::fromValue(r.id));
    // The signal is connected only after the box is filled, so adding items does not run
    // recipientChanged; it is called by hand below.
    connect(cbRecipient_, &QComboBox::currentIndexChanged, this, &TfSendMaster::recipientChanged);
    // With a single recipient there is nothing to choose, so it is selected and the wizard goes
    // straight to the contact page.
    if (all.size() == 1) {
        cbRecipient_->setCurrentIndex(0);
        recipientChanged();
        next();
    } else {
        try {
            ensureOrderSettingRows(db_);
            // done saves the chosen id under the same setting, and an unparsable value reads as 0.
            // When findData finds no item it returns -1, which clears the selection and leaves the
            // choice to the user.
            long long last = text::parseMachineInteger(app::readSetting(db_, 25)).value_or(0);
            cbRecipient_->setCurrentIndex(cbRecipient_->findData(QVariant::fromValue(last)));
        } catch (const std::exception&) {
            // The last choice is a convenience; without it the user chooses.
        }
        // This call is needed because setCurrentIndex emits no signal when the index does not
        // change, e.g. when the saved recipient is already the first item.
        recipientChanged();
    }
}

int TfSendMaster::page() const {
    return pages_->currentIndex();
}

QLineEdit* TfSendMaster::contactField(const char* name) const {
    return findChild<QLineEdit*>(name);
}

// The recipient's row and the line describing it.
void TfSendMaster::recipientChanged() {
    // Clearing first means that an empty selection, or an id readRecipient does not find, leaves
    // recipient_ empty, and next then refuses to leave page 0.
    recipient_.reset();
    lOrderRecip_->clear();
    if (cbRecipient_->currentIndex() < 0) return;
    recipient_ = readRecipient(db_, cbRecipient_->currentData().toLongLong());
    if (recipient_) lOrderRecip_->setText(QString::fromStdString(recipientSummary(*recipient_)));
}

void TfSendMaster::showPage(int page, const char* header) {
    pages_->setCurrentIndex(page);
    lHeader_->setText(QString::fromUtf8(header));
}

ClientContact TfSendMaster::typedContact() const {
    // This is aggregate initialisation, so the order organisation, phone, address, email, person
    // must follow ClientContact's member order, not the order of the fields on the page.
    return {eOrg_->text().toStdString(), ePhone_->text().toStdString(),
            eAddr_->text().toStdString(), eEmail_->text().toStdString(),
            ePerson_->text().toStdString()};
}

// One step forward, as the page asks.
void TfSendMaster::next() {
    // Page 3 and any other index do nothing, so a repeated call after sending has no effect.
    switch (page()) {
        case 0:
            if (!recipient_) {
                ui_.message("Ошибка", "Выберите получателя заказа!");
                return;
            }
            bMailSetup_->setVisible(recipient_->mode == 0);
            showPage(1, kContactHeader);
            return;
        case 1:
            if (auto problem = checkClientContact(typedContact())) {
                // problem->field indexes this array directly, so the array's order must match that
                // numbering.
                QLineEdit* fields[] = {eOrg_, eAddr_, ePerson_, ePhone_};
                fields[static_cast<int>(problem->field)]->setFocus();
                ui_.message("Ошибка", std::string(problem->message));
                return;
            }
            showPage(2,
                     "Укажите способ соединения с сервером приема заказов и нажмите на кнопку "
                     "[Далее]");
            return;
        case 2:
            // The button is hidden before sending, so the order cannot be sent a second time from
            // this window.
            bNext_->hide();
            // Saving here and clearing the flag keeps done from writing the same contacts again.
            if (contactChanged_) {
                writeClientContact(db_, typedContact());
                contactChanged_ = false;
            }
            showPage(3, "Выполняется отправка заказа ...");
            if (rbDialup_->isChecked()) {
                DispatchOptions options;
                options.dialWaitMilliseconds = dialWaitMs_;
                bool dialled = false;
                const int entry = cbEntry_->currentIndex();
                // Resetting result_ means a dial that fails leaves the wizard reporting failure;
                // sendNow runs only when connectDialup returns true.
                result_ = false;
                if (connectDialup(*dialup_, entry, *this, options, dialled)) sendNow();
                // The entry is hung up only when this call dialled it, whether or not the send
                // succeeded.
                if (dialled) dialup_->hangUp(entry);
            } else {
                sendNow();
            }
            // With closeWhenDone_ true, the default, the dialog closes itself and is accepted only
            // on success. setCloseWhenDone(false) keeps it open on the status page.
            if (closeWhenDone_) done(result_ ? QDialog::Accepted : QDialog::Rejected);
            return;
        default:
            return;
    }
}

// The dispatcher does the work; this window shows it.
void TfSendMaster::sendNow() {
    // recipient_ is set here because page 0 refuses to continue without it. The dispatcher reports
    // through this window's IDispatchUi methods while send runs.
    OrderDispatcher dispatcher(folders_, profile_, *this);
    result_ = dispatcher.send(order_, *recipient_, typedContact());
}

// A new status line, selected and shown at once.
void TfSendMaster::addStatus(const std::string& line) {
    lboxStatus_->addItem(QString::fromStdString(line));
    lboxStatus_->setCurrentRow(lboxStatus_->count() - 1);
    pump();
}

void TfSendMaster::appendStatus(const std::string& suffix) {
    // With no line yet there is nothing to extend, so the suffix is dropped.
    if (lboxStatus_->count() == 0) return;
    QListWidgetItem* item = lboxStatus_->item(lboxStatus_->count() - 1);
    item->setText(item->text() + QString::fromStdString(suffix));
    pump();
}

void TfSendMaster::showMessage(const std::string& text) {
    ui_.message("Ошибка", text);
}
void TfSendMaster::wait(int milliseconds) {
    ui_.wait(milliseconds);
}

// At most every 20 ms, so a long send keeps the window alive without drowning it.
void TfSendMaster::pump() {
    // The timer is a function-local static, shared by every TfSendMaster, and the first call
    // always processes events because the timer is not yet valid. For example, lines added every 5
    // ms reach processEvents about every fourth call.
    static QElapsedTimer last;
    if (!last.isValid() || last.elapsed() >= 20) {
        QApplication::processEvents();
        last.restart();
    }
}

// The order file beside the program, for a look at it without sending.
void TfSendMaster::buildOrderFileInProgramFolder() {
    // The file is built from the contact data as currently typed, not as stored, and it replaces
    // any file of that name.
    updates::writeFileReplacing(folders_.home / std::string(kMailOrderFileName),
                                orderWorkbookBytes(order_, typedContact()));
}

bool TfSendMaster::eventFilter(QObject* watched, QEvent* event) {
    // The double click is consumed by returning true; every other event takes the default path.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == panel2_ || watched == lHeader_)) {
        buildOrderFileInProgramFolder();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Contact data, the recipient choice and the connection kind are kept however it closes.
void TfSendMaster::done(int result) {
    // done can be reached more than once, through Close, reject or the end of sending, and closed_
    // limits the saving to the first call.
    if (!closed_) {
        closed_ = true;
        // A failure while saving is shown to the user but does not stop the dialog from closing.
        try {
            if (contactChanged_) writeClientContact(db_, typedContact());
            ensureOrderSettingRows(db_);
            // This is the setting the constructor reads back as the last recipient; with nothing
            // selected the old value stays.
            if (cbRecipient_->currentIndex() >= 0)
                app::writeConst(db_, 25, std::to_string(cbRecipient_->currentData().toLongLong()),
                                false);
            app::IniFile ini(folders_.ini());
            ini.write(kConnectionSection, kConnectionKind,
                      rbDialup_->isChecked() ? "dial up" : "локальная сеть");
            // With no dial-up entries the index is -1 and the saved entry name is left untouched.
            if (cbEntry_->currentIndex() >= 0)
                ini.write(kConnectionSection, kConnectionEntry,
                          cbEntry_->currentText().toStdString());
            ini.save();
        } catch (const std::exception& e) {
            ui_.message("Ошибка", e.what());
        }
    }
    QDialog::done(result);
}

bool SendOrder(QWidget* parent, db::Database& db, const app::ProgramFolders& folders,
               const app::ClientProfile& profile, app::UserInterface& ui, const OrderData& order) {
    // No dial-up manager is passed, so the wizard falls back to the "none" manager with no
    // phone-book entries.
    TfSendMaster wizard(db, folders, profile, ui, order, parent);
    wizard.exec();
    return wizard.succeeded();
}

}  // namespace zentra::orders

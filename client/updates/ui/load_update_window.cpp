/*
 * A wizard window that either installs one local package or retrieves updates from a server, and
 * shows the progress of both. It owns the installer and, for server runs, the UpdateRetrieval
 * core; it hands both references to itself and receives their log lines, progress, headers, page
 * switches and button states through the methods below. All work runs synchronously on the GUI
 * thread. pump() lets queued events through at most every 20 ms, and log lines are buffered and
 * appended at most every 50 ms. Closing is refused while an installation runs, a step is busy, or
 * no finish has been reported and Close is still disabled.
 */
#include "load_update_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "message_box.h"
#include "proxy_dialog.h"

namespace zentra::updates {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int kRepaintMs = 50;  // log box repaint interval
constexpr int kPumpMs = 20;     // event loop budget while installing

// The wizard's timer is a window timer owned by the window.
class WindowTimer : public WizardTimer {
  public:
    explicit WindowTimer(QObject* owner) : owner_(owner) {}
    // Because the window is the context object, a pending shot is dropped if the window is
    // destroyed before it fires.
    void start(int ms, std::function<void()> fire) override {
        QTimer::singleShot(ms, owner_, std::move(fire));
    }

  private:
    QObject* owner_;
};

}  // namespace

TfLoadUpdate::TfLoadUpdate(db::Database& db, app::ProgramFolders folders, QWidget* parent)
    : QDialog(parent), db_(db), folders_(folders), installer_(db, std::move(folders), *this) {
    setObjectName("fLoadUpdate");
    setWindowTitle(QStringLiteral("Обновление каталога"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    lHeader_ = new QLabel(QStringLiteral("Выполняется установка обновления"), this);
    lHeader_->setObjectName("lHeader");
    QFont bold = lHeader_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lHeader_->setFont(bold);
    lHeader_->setWordWrap(true);
    outer->addWidget(lHeader_);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_, 1);
    progressPage_ = new QWidget(this);
    auto* layout = new QVBoxLayout(progressPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    lFileName_ = new QLabel(this);
    lFileName_->setObjectName("lFileName");
    lFileSize_ = new QLabel(this);
    lFileSize_->setObjectName("lFileSize");
    lFileSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The minimum width is sized for the widest expected text, so the row does not jump as the
    // numbers change.
    lFileSize_->setMinimumWidth(
        lFileSize_->fontMetrics().horizontalAdvance(QStringLiteral("000,00 Мб из 000,00 Мб")));
    fileRow->addWidget(lFileName_, 1);
    fileRow->addWidget(lFileSize_);
    layout->addLayout(fileRow);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("ProgressBar");
    // A 0..1 range with value 0 shows an empty bar until progressMax gives the real length.
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    layout->addWidget(progressBar_);
    logBox_ = new QPlainTextEdit(this);
    logBox_->setObjectName("LogBox");
    logBox_->setReadOnly(true);
    // A block count of 0 means the log keeps every line.
    logBox_->setMaximumBlockCount(0);
    layout->addWidget(logBox_, 3);
    lError_ = new QLabel(this);
    lError_->setObjectName("lError");
    lError_->setStyleSheet("color: #b00000;");
    lError_->setWordWrap(true);
    lError_->hide();
    layout->addWidget(lError_);
    seUpdateResult_ = new QPlainTextEdit(this);
    seUpdateResult_->setObjectName("seUpdateResult");
    seUpdateResult_->setReadOnly(true);
    layout->addWidget(seUpdateResult_, 1);
    connectionPage_ = buildConnectionPage();
    listPage_ = buildListPage();
    pages_->addWidget(connectionPage_);
    pages_->addWidget(progressPage_);
    pages_->addWidget(listPage_);
    pages_->setCurrentWidget(progressPage_);
    auto* buttons = new QHBoxLayout;
    bCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel_->setObjectName("bCancel");
    bCancel_->hide();
    // Cancel only raises the atomic flag (retrieval_->cancel points to it) and disables itself;
    // the running step has to notice the flag.
    connect(bCancel_, &QPushButton::clicked, this, [this] {
        cancel_.store(true);
        bCancel_->setEnabled(false);
    });
    buttons->addWidget(bCancel_);
    buttons->addStretch();
    bNext_ = new QPushButton(QStringLiteral("Далее >"), this);
    bNext_->setObjectName("bNext");
    bNext_->hide();
    connect(bNext_, &QPushButton::clicked, this, &TfLoadUpdate::bNextClick);
    buttons->addWidget(bNext_);
    bClose_ = new QPushButton(QStringLiteral("Закрыть"), this);
    bClose_->setObjectName("bClose");
    bClose_->setEnabled(false);
    connect(bClose_, &QPushButton::clicked, this, [this] {
        if (canClose()) QDialog::accept();
    });
    buttons->addWidget(bClose_);
    outer->addLayout(buttons);
    resize(640, 520);
}

QWidget* TfLoadUpdate::buildConnectionPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("Способ соединения"), page);
    auto* boxLayout = new QVBoxLayout(box);
    rbLocal_ = new QRadioButton(QStringLiteral("Локальная сеть"), box);
    rbLocal_->setObjectName("rbLocal");
    rbDialup_ = new QRadioButton(QStringLiteral("Удалённый доступ (dial up)"), box);
    rbDialup_->setObjectName("rbDialup");
    cbEntry_ = new QComboBox(box);
    cbEntry_->setObjectName("cbEntry");
    auto* group = new QButtonGroup(box);
    group->addButton(rbLocal_);
    group->addButton(rbDialup_);
    rbLocal_->setChecked(true);
    boxLayout->addWidget(rbLocal_);
    boxLayout->addWidget(rbDialup_);
    boxLayout->addWidget(cbEntry_);
    connect(rbDialup_, &QRadioButton::toggled, cbEntry_, &QWidget::setEnabled);
    cbEntry_->setEnabled(false);
    layout->addWidget(box);
    auto* proxyRow = new QHBoxLayout;
    auto* bProxy = new QPushButton(QStringLiteral("Прокси-сервер..."), page);
    bProxy->setObjectName("bProxy");
    connect(bProxy, &QPushButton::clicked, this,
            [this] { ShowProxySettings(folders_.ini(), this); });
    proxyRow->addWidget(bProxy);
    proxyRow->addStretch();
    layout->addLayout(proxyRow);
    layout->addStretch();
    return page;
}

QWidget* TfLoadUpdate::buildListPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    vUpdateList_ = new QListWidget(page);
    vUpdateList_->setObjectName("vUpdateList");
    vUpdateList_->setWordWrap(true);
    vUpdateList_->setAlternatingRowColors(true);
    vUpdateList_->setSpacing(2);
    // itemChanged also fires while offersChanged rebuilds the list; fillingList_ filters those
    // signals out.
    connect(vUpdateList_, &QListWidget::itemChanged, this, &TfLoadUpdate::listItemChanged);
    layout->addWidget(vUpdateList_, 1);
    lChecked_ = new QLabel(page);
    lChecked_->setObjectName("lChecked");
    layout->addWidget(lChecked_);
    return page;
}

void TfLoadUpdate::startRetrieval(std::unique_ptr<IDialupManager> dialup) {
    // dialup_ and timer_ are created before the core because UpdateRetrieval keeps references to
    // both. The window owns them for the wizard's lifetime.
    dialup_ = std::move(dialup);
    timer_ = std::make_unique<WindowTimer>(this);
    auto install = [this](const std::filesystem::path& package, int kind, bool deleteAfter,
                          std::vector<std::string>& unpacked) {
        installer_.packagePath = package.string();
        const bool ok = InstallPackage(kind, deleteAfter);
        // Several packages can be installed in one run, so newsAdded_ is ORed and a later package
        // without news does not clear an earlier one.
        newsAdded_ = newsAdded_ || installer_.newsAdded();
        unpacked = installer_.unpackedFiles();
        return ok;
    };
    retrieval_ =
        std::make_unique<UpdateRetrieval>(db_, folders_, *this, *dialup_, *timer_, install);
    retrieval_->cancel = &cancel_;
    // Each entry's index is stored as item data. After openConnectionPage the radio buttons and
    // the combo box are set from the core's useDialup and selectedEntry.
    for (int i = 0; i < dialup_->entryCount(); ++i)
        cbEntry_->addItem(q(dialup_->entryName(i)), QString::number(i));
    retrieval_->openConnectionPage();
    rbDialup_->setChecked(retrieval_->useDialup);
    rbLocal_->setChecked(!retrieval_->useDialup);
    cbEntry_->setCurrentIndex(retrieval_->selectedEntry);
}

// Next on the connection page or on the list page; the core runs the step to its end.
void TfLoadUpdate::bNextClick() {
    // pump() processes events during a step, so a click can arrive while one runs; busy_ and the
    // enabled check keep a second step from starting inside the first.
    if (!retrieval_ || busy_ || !bNext_->isEnabled()) return;
    // Clearing the flag first keeps a cancel from the previous step from stopping this one.
    cancel_.store(false);
    if (page_ == kPageConnection) {
        retrieval_->useDialup = rbDialup_->isChecked();
        retrieval_->selectedEntry = cbEntry_->currentIndex();
        retrieval_->next();
    } else if (page_ == kPageList) {
        retrieval_->fetchChecked();
    }
    flushLog();
}

void TfLoadUpdate::showPage(int page) {
    page_ = page;
    if (page == kPageConnection) {
        pages_->setCurrentWidget(connectionPage_);
    } else if (page == kPageList) {
        pages_->setCurrentWidget(listPage_);
    } else {
        pages_->setCurrentWidget(progressPage_);
        // The error label is shown only on the error page and only when it has text.
        lError_->setVisible(page == kPageError && !lError_->text().isEmpty());
    }
}

void TfLoadUpdate::nextButton(bool visible, bool enabled) {
    bNext_->setVisible(visible);
    bNext_->setEnabled(enabled);
}

void TfLoadUpdate::closeEnabled(bool enabled) {
    bClose_->setEnabled(enabled);
}

void TfLoadUpdate::busy(bool on) {
    // The override cursor is a stack in Qt, so repeated calls with the same state return early to
    // keep pushes and pops paired.
    if (on == busy_) return;
    busy_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bCancel_->setEnabled(true);
        bCancel_->show();
        sinceRepaint_.start();
        sincePump_.start();
    } else {
        QApplication::restoreOverrideCursor();
        bCancel_->hide();
        flushLog();
    }
}

void TfLoadUpdate::offersChanged() {
    fillingList_ = true;
    vUpdateList_->clear();
    for (const auto& o : retrieval_->offers()) {
        QString text = QStringLiteral("%1    %2").arg(q(o.name), q(o.date));
        if (!o.comments.empty()) text += "\n" + q(o.comments);
        auto* item = new QListWidgetItem(text, vUpdateList_);
        // The offer's fid is kept under Qt::UserRole so that listItemChanged can tell the core
        // which offer changed.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(o.fid));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(o.checked ? Qt::Checked : Qt::Unchecked);
    }
    fillingList_ = false;
    updateCheckedLabel();
}

// A check box of the list: the offer's mark in the catalogue, the count and Next follow.
void TfLoadUpdate::listItemChanged(QListWidgetItem* item) {
    if (fillingList_ || !retrieval_) return;
    retrieval_->setChecked(item->data(Qt::UserRole).toLongLong(),
                           item->checkState() == Qt::Checked);
    updateCheckedLabel();
}

void TfLoadUpdate::updateCheckedLabel() {
    lChecked_->setText(QStringLiteral("Отмечено обновлений: %1").arg(retrieval_->checkedCount()));
}

bool TfLoadUpdate::canClose() const {
    // Shared by the Close button and reject(): closing needs no running installation, no busy
    // step, and Close enabled by the core or by finished().
    return !running_ && !busy_ && bClose_->isEnabled();
}

void TfLoadUpdate::reject() {
    // Escape and the title bar's close reach this method; they are ignored until canClose allows
    // them.
    if (canClose()) QDialog::reject();
}

// Every way out of the wizard ends here: the connection page's choice goes back to the ini.
void TfLoadUpdate::done(int result) {
    if (retrieval_) {
        retrieval_->useDialup = rbDialup_->isChecked();
        retrieval_->selectedEntry = cbEntry_->currentIndex();
        try {
            // The saved choice is the one read from the controls just above, so it matches what
            // the user last left on the connection page.
            retrieval_->saveConnection();
        } catch (const std::exception&) {
            // An entry name the ini file cannot hold is not written; the wizard still closes.
        }
    }
    QDialog::done(result);
}

TfLoadUpdate::~TfLoadUpdate() = default;

void TfLoadUpdate::setLocalPackage(const QString& path) {
    installer_.packagePath = path.toStdString();
    lHeader_->setText(QStringLiteral("Выполняется установка обновления"));
    // The installation starts from paintEvent, after exec has shown the window, not here.
    startOnPaint_ = true;
}

bool TfLoadUpdate::InstallPackage(int kind, bool deleteAfter) {
    // Nesting is not allowed: pump's event processing must not start a second installation while
    // one runs.
    Q_ASSERT(!running_);
    running_ = true;
    finished_ = false;
    bClose_->setEnabled(false);
    sinceRepaint_.start();
    sincePump_.start();
    // install() runs to its end on this thread; running_ blocks closing meanwhile, and the final
    // flushLog shows its last lines.
    const bool ok = installer_.install(kind, deleteAfter);
    running_ = false;
    flushLog();
    return ok;
}

// The first paint starts a local installation, once, after the window is on screen.
void TfLoadUpdate::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (startOnPaint_) {
        startOnPaint_ = false;
        // The zero-delay shot moves the installation out of the paint handler into the event loop.
        QTimer::singleShot(0, this, [this] { InstallPackage(1, false); });
    }
}

void TfLoadUpdate::closeEvent(QCloseEvent* event) {
    // Once finished() has run, closing is allowed even if the core left Close disabled.
    if (running_ || busy_ || (!finished_ && !bClose_->isEnabled())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QString TfLoadUpdate::logText() const {
    QString text = logBox_->toPlainText();
    // Lines still buffered are included, so the text is complete even between repaints.
    if (!pendingLog_.isEmpty()) text += (text.isEmpty() ? "" : "\n") + pendingLog_.join('\n');
    return text;
}

QString TfLoadUpdate::resultText() const {
    return seUpdateResult_->toPlainText();
}

void TfLoadUpdate::logLine(const std::string& line) {
    pendingLog_ << q(line);
    // Before the first start sinceRepaint_ is invalid and lines only gather. Afterwards lines at
    // 10 ms and 30 ms stay buffered, and a line at 55 ms appends all three in one edit.
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() >= kRepaintMs) flushLog();
}

// Appends the lines gathered since the last repaint in one edit and scrolls to the end.
void TfLoadUpdate::flushLog() {
    // The clock restarts even with nothing to append, so the next 50 ms is counted from this
    // check.
    sinceRepaint_.restart();
    if (pendingLog_.isEmpty()) return;
    logBox_->appendPlainText(pendingLog_.join('\n'));
    pendingLog_.clear();
    logBox_->verticalScrollBar()->setValue(logBox_->verticalScrollBar()->maximum());
}

void TfLoadUpdate::resultLine(const std::string& line) {
    seUpdateResult_->appendPlainText(q(line));
}
void TfLoadUpdate::header(const std::string& text) {
    lHeader_->setText(q(text));
}
void TfLoadUpdate::fileName(const std::string& text) {
    lFileName_->setText(q(text));
}
void TfLoadUpdate::fileSize(const std::string& text) {
    lFileSize_->setText(q(text));
}

void TfLoadUpdate::progressMax(uint64_t max) {
    max_ = max;
    updateBar();
}

void TfLoadUpdate::progress(uint64_t position) {
    position_ = position;
    updateBar();
}

// The bar takes int: 64-bit counts are scaled into its range.
void TfLoadUpdate::updateBar() {
    // For max_ = 5,000,000,000 the scale is 5,000,000,000 / 2,147,483,647 + 1 = 3, so the range is
    // 0..1,666,666,666 and position 3,000,000,000 shows as 1,000,000,000. A max_ of 0 gives range
    // 0..1, and the position is clamped to max_.
    const uint64_t scale = max_ > INT_MAX ? max_ / INT_MAX + 1 : 1;
    progressBar_->setRange(0, static_cast<int>(std::max<uint64_t>(1, max_ / scale)));
    progressBar_->setValue(static_cast<int>(std::min(position_, max_) / scale));
}

void TfLoadUpdate::error(const std::string& text) {
    lError_->setText(q(text));
    lError_->show();
}

void TfLoadUpdate::finished() {
    finished_ = true;
    flushLog();
    // Enabling Close here also lets closeEvent pass, since finished_ is now true.
    bClose_->setEnabled(true);
}

void TfLoadUpdate::pump() {
    // Calls within 20 ms of the last pump return at once. Otherwise the log is flushed and events
    // run for up to 20 ms, which lets repaints and the Cancel click through.
    if (sincePump_.isValid() && sincePump_.elapsed() < kPumpMs) return;
    if (sinceRepaint_.elapsed() >= kRepaintMs) flushLog();
    sincePump_.restart();
    QApplication::processEvents(QEventLoop::AllEvents, kPumpMs);
}

PackageChooser fileDialogChooser() {
    return
        [](QWidget* parent, const QString& title, const QString& filter) -> std::optional<QString> {
            const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
            // A cancelled file dialog returns an empty path, which becomes nullopt.
            if (path.isEmpty()) return std::nullopt;
            return path;
        };
}

bool InstallLocalPackage(db::Database& db, const app::ProgramFolders& folders, const QString& path,
                         const PackageChooser& chooser, QWidget* parent) {
    QString file = path;
    // An empty path means the package is picked with the chooser, and a cancelled choice returns
    // false without opening the wizard.
    const bool chosen = file.isEmpty();
    if (chosen) {
        const auto picked = chooser(parent, QStringLiteral("Выберите файл обновления"),
                                    QStringLiteral("Файл обновления (*.zip)"));
        if (!picked) return false;
        file = *picked;
    }
    TfLoadUpdate wizard(db, folders, parent);
    wizard.setLocalPackage(file);
    wizard.exec();
    // Only a package chosen here can report news: with a given path the result is false even when
    // news was added.
    return chosen && wizard.newsAdded();
}

std::unique_ptr<IDialupManager> workstationDialup(QWidget* parent) {
    const char* script = std::getenv("ZENTRA_DIALUP_SCRIPT");
    // With the variable unset or empty there is no dial-up. A script that fails to load is
    // reported and also falls back to no dial-up, so the wizard still opens.
    if (!script || !*script) return makeNoDialup();
    try {
        return loadScriptedDialup(script);
    } catch (const std::exception& e) {
        gridlib::showMessage(parent, gridlib::MessageKind::Error,
                             QStringLiteral("Обновление каталога"), q(e.what()));
        return makeNoDialup();
    }
}

bool LoadUpdatesFromServer(db::Database& db, const app::ProgramFolders& folders, QWidget* parent) {
    TfLoadUpdate wizard(db, folders, parent);
    wizard.startRetrieval(workstationDialup(parent));
    wizard.exec();
    // The result says whether any installed package added news.
    return wizard.newsAdded();
}

}  // namespace zentra::updates

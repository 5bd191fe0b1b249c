#include "load_update_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

namespace zentra::updates {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr int kRepaintMs = 50;  // log box repaint interval
constexpr int kPumpMs = 20;     // event loop budget while installing

}  // namespace

TfLoadUpdate::TfLoadUpdate(db::Database& db, app::ProgramFolders folders, QWidget* parent)
    : QDialog(parent), installer_(db, std::move(folders), *this) {
    setObjectName("fLoadUpdate");
    setWindowTitle(QStringLiteral("Обновление каталога"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lHeader_ = new QLabel(QStringLiteral("Выполняется установка обновления"), this);
    lHeader_->setObjectName("lHeader");
    QFont bold = lHeader_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lHeader_->setFont(bold);
    layout->addWidget(lHeader_);
    auto* fileRow = new QHBoxLayout;
    lFileName_ = new QLabel(this);
    lFileName_->setObjectName("lFileName");
    lFileSize_ = new QLabel(this);
    lFileSize_->setObjectName("lFileSize");
    lFileSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lFileSize_->setMinimumWidth(
        lFileSize_->fontMetrics().horizontalAdvance(QStringLiteral("000,00 Мб из 000,00 Мб")));
    fileRow->addWidget(lFileName_, 1);
    fileRow->addWidget(lFileSize_);
    layout->addLayout(fileRow);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("ProgressBar");
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    layout->addWidget(progressBar_);
    logBox_ = new QPlainTextEdit(this);
    logBox_->setObjectName("LogBox");
    logBox_->setReadOnly(true);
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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bClose_ = new QPushButton(QStringLiteral("Закрыть"), this);
    bClose_->setObjectName("bClose");
    bClose_->setEnabled(false);
    connect(bClose_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(bClose_);
    layout->addLayout(buttons);
    resize(640, 520);
}

TfLoadUpdate::~TfLoadUpdate() = default;

void TfLoadUpdate::setLocalPackage(const QString& path) {
    installer_.packagePath = path.toStdString();
    lHeader_->setText(QStringLiteral("Выполняется установка обновления"));
    startOnPaint_ = true;
}

bool TfLoadUpdate::InstallPackage(int kind, bool deleteAfter) {
    Q_ASSERT(!running_);
    running_ = true;
    finished_ = false;
    bClose_->setEnabled(false);
    sinceRepaint_.start();
    sincePump_.start();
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
        QTimer::singleShot(0, this, [this] { InstallPackage(1, false); });
    }
}

void TfLoadUpdate::closeEvent(QCloseEvent* event) {
    if (running_ || (!finished_ && !bClose_->isEnabled())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QString TfLoadUpdate::logText() const {
    QString text = logBox_->toPlainText();
    if (!pendingLog_.isEmpty()) text += (text.isEmpty() ? "" : "\n") + pendingLog_.join('\n');
    return text;
}

QString TfLoadUpdate::resultText() const {
    return seUpdateResult_->toPlainText();
}

void TfLoadUpdate::logLine(const std::string& line) {
    pendingLog_ << q(line);
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() >= kRepaintMs) flushLog();
}

// Appends the lines gathered since the last repaint in one edit and scrolls to the end.
void TfLoadUpdate::flushLog() {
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
    bClose_->setEnabled(true);
}

void TfLoadUpdate::pump() {
    if (sincePump_.isValid() && sincePump_.elapsed() < kPumpMs) return;
    if (sinceRepaint_.elapsed() >= kRepaintMs) flushLog();
    sincePump_.restart();
    QApplication::processEvents(QEventLoop::AllEvents, kPumpMs);
}

PackageChooser fileDialogChooser() {
    return
        [](QWidget* parent, const QString& title, const QString& filter) -> std::optional<QString> {
            const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
            if (path.isEmpty()) return std::nullopt;
            return path;
        };
}

bool InstallLocalPackage(db::Database& db, const app::ProgramFolders& folders, const QString& path,
                         const PackageChooser& chooser, QWidget* parent) {
    QString file = path;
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
    return chosen && wizard.newsAdded();
}

}  // namespace zentra::updates

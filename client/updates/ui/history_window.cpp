/*
 * Builds two modal dialogs for installed updates. The history dialog writes the history page,
 * loads its cp1251 bytes as UTF-8 HTML and turns each clicked link whose text is a whole number
 * into a file list dialog for that update id. The file list dialog resolves each listed name under
 * the program's "Files" folder and drops names that safeRelativeName rejects. Every open goes
 * through the injected DesktopOpener, so tests can record URLs instead of launching anything.
 */
#include "history_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "retrieval.h"
#include "safe_files.h"
#include "text/cp1251.h"

namespace zentra::updates {

namespace {
// QString::fromStdString reads the bytes as UTF-8, so callers pass UTF-8 text and not raw cp1251.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

DesktopOpener desktopOpener() {
    // The opener's bool is QDesktopServices' own report of whether the desktop accepted the URL.
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

TfUpdateFiles::TfUpdateFiles(db::Database& db, app::ProgramFolders folders, long long fid,
                             DesktopOpener opener, QWidget* parent)
    : QDialog(parent), folders_(std::move(folders)), opener_(std::move(opener)) {
    setObjectName("fUpdateFiles");
    setWindowTitle(QStringLiteral("Файлы обновления"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* lCaption = new QLabel(this);
    lCaption->setObjectName("lCaption");
    QFont bold = lCaption->font();
    bold.setBold(true);
    lCaption->setFont(bold);
    auto* lComment = new QLabel(this);
    lComment->setObjectName("lComment");
    lComment->setWordWrap(true);
    layout->addWidget(lCaption);
    layout->addWidget(lComment);
    lvFiles_ = new QTreeWidget(this);
    lvFiles_->setObjectName("lvFiles");
    lvFiles_->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Папка")});
    lvFiles_->setRootIsDecorated(false);
    layout->addWidget(lvFiles_, 1);
    auto* buttons = new QHBoxLayout;
    bOpenFile_ = new QPushButton(QStringLiteral("Открыть файл"), this);
    bOpenFile_->setObjectName("bOpenFile");
    bOpenFolder_ = new QPushButton(QStringLiteral("Открыть папку"), this);
    bOpenFolder_->setObjectName("bOpenFolder");
    auto* bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(bOpenFile_);
    buttons->addWidget(bOpenFolder_);
    buttons->addStretch();
    buttons->addWidget(bClose);
    layout->addLayout(buttons);
    connect(bOpenFile_, &QPushButton::clicked, this, &TfUpdateFiles::aOpenFileExecute);
    connect(bOpenFolder_, &QPushButton::clicked, this, &TfUpdateFiles::aOpenFolderExecute);
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(lvFiles_, &QTreeWidget::itemDoubleClicked, this, &TfUpdateFiles::aOpenFileExecute);
    // Both buttons act on the current item, so they are enabled only while one exists; the lambda
    // is also called once after filling, which leaves them disabled when nothing is current.
    auto selectionChanged = [this] {
        const bool any = lvFiles_->currentItem() != nullptr;
        bOpenFile_->setEnabled(any);
        bOpenFolder_->setEnabled(any);
    };
    connect(lvFiles_, &QTreeWidget::currentItemChanged, this, selectionChanged);

    // Every installed update is scanned. With no matching fid the captions and list stay empty.
    // With several matches the captions come from the last one and the files of all of them
    // accumulate.
    for (const auto& u : installedUpdates(db)) {
        if (u.fid != fid) continue;
        lCaption->setText(q(u.name));
        lComment->setText(q(u.comments));
        for (const auto& line : u.files) {
            const auto safe = safeRelativeName(line, true);
            // An empty optional from safeRelativeName means the name was rejected, and that line
            // is skipped rather than shown.
            if (!safe) continue;
            const std::filesystem::path full = folders_.home / "Files" / *safe;
            auto* item = new QTreeWidgetItem(lvFiles_);
            // Column 0 holds the file name and column 1 its folder; aOpenFileExecute rebuilds the
            // full path by joining the two with "/".
            item->setText(0, q(full.filename().string()));
            item->setText(1, q(full.parent_path().string()));
        }
    }
    lvFiles_->resizeColumnToContents(0);
    selectionChanged();
    resize(560, 380);
}

void TfUpdateFiles::aOpenFileExecute() {
    auto* item = lvFiles_->currentItem();
    if (!item) return;
    const QString path = item->text(1) + "/" + item->text(0);
    // Programs are not started from here: an executable file opens its folder instead.
    const QFileInfo info(path);
    // Directories are excluded because they can carry the executable bit too; they are opened as
    // they are.
    if (info.isExecutable() && !info.isDir()) {
        opener_(QUrl::fromLocalFile(item->text(1) + "/"));
        return;
    }
    opener_(QUrl::fromLocalFile(path));
}

void TfUpdateFiles::aOpenFolderExecute() {
    if (auto* item = lvFiles_->currentItem()) opener_(QUrl::fromLocalFile(item->text(1) + "/"));
}

TfUpdateHistory::TfUpdateHistory(db::Database& db, app::ProgramFolders folders,
                                 DesktopOpener opener, QWidget* parent)
    : QDialog(parent), db_(db), folders_(std::move(folders)), opener_(std::move(opener)) {
    setObjectName("fUpdateHistory");
    setWindowTitle(QStringLiteral("Установленные обновления"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    vHistory_ = new QTextBrowser(this);
    vHistory_->setObjectName("vHistory");
    // With link opening off, the browser never navigates by itself; anchorClicked routes every
    // link to openLink. The search path lets relative resources of the page resolve in the html
    // folder.
    vHistory_->setOpenLinks(false);
    vHistory_->setSearchPaths({QString::fromStdString(folders_.html().string())});
    connect(vHistory_, &QTextBrowser::anchorClicked, this, &TfUpdateHistory::openLink);
    layout->addWidget(vHistory_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(bClose);
    layout->addLayout(buttons);
    // The page is written first so that historyPageBytes reads the current list of updates.
    writeHistoryPage(db_, folders_);
    vHistory_->setHtml(q(text::cp1251ToUtf8(historyPageBytes(db_, folders_))));
    resize(640, 480);
}

void TfUpdateHistory::openLink(const QUrl& link) {
    bool ok = false;
    // Only a link whose whole text parses as an integer is used: "42" opens the files of update
    // 42, while "42a" or an external URL does nothing.
    const long long fid = link.toString().toLongLong(&ok);
    if (!ok) return;
    // The file dialog runs modally as a child of the history window, and it reuses the same
    // opener.
    TfUpdateFiles files(db_, folders_, fid, opener_, this);
    files.exec();
}

void ShowUpdateHistory(db::Database& db, const app::ProgramFolders& folders, QWidget* parent) {
    TfUpdateHistory window(db, folders, desktopOpener(), parent);
    window.exec();
}

}  // namespace zentra::updates

// The lookup field. Report files are executable content, but a dialog must not become a way to
// load an arbitrary file: DBDriver is reduced to bare names found in the two program folders.
// The driver's buffers are ours and bounded; the text is read with its length limit and always
// terminated, whatever the driver wrote.
#include "data_select.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "text/cp1251.h"

namespace kelvo::dialogs {
namespace {

// These are the sizes of the two buffers handed to the driver. Each is read back with at most
// size-1 bytes.
constexpr size_t kResultBufferSize = 8192;
constexpr size_t kTextBufferSize = 10240;

using ExecuteVocab = uint8_t (*)(const char*, const char*, const char*, const char*, uint8_t,
                                 char**, char**);

// Driver texts are cp1251 and are converted to UTF-16 for the widget.
QString fromCp(const std::string& s) {
    return QString::fromStdU16String(zentra::text::cp1251ToUtf16(s));
}

std::string programFolder() {
    // Resolves the executable through /proc/self/exe. On failure the folder is empty and
    // resolveDriverPath skips it.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string libraryFolder() {
    Dl_info info{};
    // dladdr on a function of this code finds the file of the shared object that holds it.
    if (dladdr(reinterpret_cast<void*>(&resolveDriverPath), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

}  // namespace

std::string resolveDriverPath(const std::string& name, const std::string& programFolder,
                              const std::string& libraryFolder) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string::npos)
        return {};
    // DBDriver is cp1251, while file names are compared as UTF-8.
    const std::string utf8 = zentra::text::cp1251ToUtf8(name);
    // The program folder is searched before the library folder. In each folder the exact name is
    // tried first, then a scan ignoring letter case, so "MORVANE.DLL" finds "morvane.dll".
    for (const std::string& folder : {programFolder, libraryFolder}) {
        if (folder.empty()) continue;
        std::error_code ec;
        const std::filesystem::path exact = std::filesystem::path(folder) / utf8;
        if (std::filesystem::is_regular_file(exact, ec)) return exact.string();
        // With an error code, a folder that cannot be read yields no entries, and the search moves
        // on.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string file = entry.path().filename().string();
            if (zentra::text::lowerUtf8(file) == zentra::text::lowerUtf8(utf8) &&
                entry.is_regular_file(ec))
                return entry.path().string();
        }
    }
    return {};
}

TDataSelectDialog::TDataSelectDialog(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    // Sets the default size and tags the widget with its class name.
    resize(120, 20);
    setProperty("kelvoClass", QStringLiteral("TDataSelectDialog"));
    // The edit is kept behind this one member so that another edit can take its place.
    edit_->setReadOnly(true);
    edit_->setFrame(false);
    edit_->setObjectName(QStringLiteral("edit"));
    QPalette p = edit_->palette();
    p.setColor(QPalette::Base, QColor(213, 255, 255));
    edit_->setPalette(p);
    // The filter lets F2 and Alt+Down pressed in the edit start the lookup.
    edit_->installEventFilter(this);
    button_->setObjectName(QStringLiteral("button"));
    button_->setText(QStringLiteral("…"));
    button_->setAutoRaise(true);
    button_->setToolTip(QStringLiteral("Выбрать из справочника (F2, Alt+Down)"));
    // The button takes no focus, so clicking it leaves the focus in the edit.
    button_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button_, &QToolButton::clicked, this, [this] { lookupShowingErrors(); });
    setFocusProxy(edit_);
}

TDataSelectDialog::~TDataSelectDialog() {
    // Loaded with RTLD_NODELETE: a database engine inside the driver is never unloaded.
    if (driver_) ::dlclose(driver_);
}

void TDataSelectDialog::lookup() {
    // The flag is cleared first, so a lookup that fails or is cancelled reads as not chosen.
    chosen_ = false;
    // The driver is loaded on the first lookup and kept for the widget's life, so a DBDriver
    // changed after that has no effect. RTLD_NOW resolves its symbols at load time.
    if (!driver_) {
        const std::string path = resolveDriverPath(DBDriver, programFolder(), libraryFolder());
        if (!path.empty()) driver_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!driver_)
            throw std::runtime_error("Библиотека " + zentra::text::cp1251ToUtf8(DBDriver) +
                                     " не найдена!");
    }
    auto execute = reinterpret_cast<ExecuteVocab>(::dlsym(driver_, "DBExecuteVocab"));
    if (!execute) throw std::runtime_error("Функция DBExecuteVocab не найдена!");
    std::vector<char> result(kResultBufferSize, '\0');
    std::vector<char> text(kTextBufferSize, '\0');
    char* resultPtr = result.data();
    char* textPtr = text.data();
    const uint8_t answer = execute(Caption.c_str(), DBConnection.c_str(), Fields.c_str(),
                                   SQL.c_str(), MultiSelect ? 1 : 0, &resultPtr, &textPtr);
    // Any answer other than 1 leaves the shown text and the result as they were.
    if (answer != 1) return;
    // Our own buffers are terminated at their last byte whatever the driver left in them.
    result.back() = '\0';
    text.back() = '\0';
    // A null pointer from the driver falls back to the matching buffer of ours.
    if (!textPtr) textPtr = text.data();
    if (!resultPtr) resultPtr = result.data();
    edit_->setText(fromCp(std::string(textPtr, ::strnlen(textPtr, kTextBufferSize - 1))));
    // The result text is kept as the driver wrote it, in cp1251. readDouble takes its leading
    // number as the key.
    result_.assign(resultPtr, ::strnlen(resultPtr, kResultBufferSize - 1));
    chosen_ = true;
}

namespace {
void showInBox(QWidget* window, const QString& message) {
    QMessageBox::critical(window, QStringLiteral("Ошибка"), message);
}
}  // namespace

// By default an error is shown in a message box. dialogShow replaces this when answering.
void (*TDataSelectDialog::errorSink)(QWidget*, const QString&) = showInBox;

void TDataSelectDialog::lookupShowingErrors() {
    // Only std::exception is caught. Its UTF-8 text goes to errorSink, with the top-level window
    // as the parent.
    try {
        lookup();
    } catch (const std::exception& e) {
        errorSink(window(), QString::fromUtf8(e.what()));
    }
}

QString TDataSelectDialog::text() const {
    return edit_->text();
}

void TDataSelectDialog::setText(const QString& text) {
    edit_->setText(text);
}

void TDataSelectDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button is 18 pixels wide at the right edge, and the edit fills the rest. Example: a
    // width of 120 puts the button at x 101 and gives the edit x 2 and width 97.
    const int w = width(), h = height();
    button_->setGeometry(w - 19, 1, 18, h - 2);
    edit_->setGeometry(2, 2, w - 23, h - 4);
}

void TDataSelectDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The separator lies one pixel left of the button, at x 100 for a width of 120.
    const int x = button_->geometry().left() - 1;
    painter.drawLine(x, 1, x, height() - 2);
}

bool TDataSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        // Returning true consumes the key, so the edit never sees it. Other events go to the base
        // class.
        if (key->key() == Qt::Key_F2 || altDown) {
            lookupShowingErrors();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelvo::dialogs

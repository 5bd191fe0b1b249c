/*
 * Builds the Qt side of error reporting. TfError is a modal dialog with a critical icon, a bold
 * caption, the header text and a two-column list of name and value rows. QtErrorUi opens either
 * that dialog or a plain error message over the active window. Row heights come from RowDelegate,
 * which reads a multi-line flag stored on each value cell, and the header's resize signal makes
 * the list lay out again so wrapped rows fit the new width.
 */
#include "error_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "message_box.h"

namespace zentra::gridlib {

namespace {
// Reads exactly s.size() bytes as UTF-8, so the result does not depend on a terminating NUL.
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Set on column 1 of each item from ErrorWindowRow::multiLine and read back by RowDelegate;
// UserRole + 1 keeps it clear of Qt's own roles.
constexpr int kMultiLineRole = Qt::UserRole + 1;

// Row heights of the list: 20 pixels, and for multi-line rows the height of their value as it
// wraps in the value column now, + 1 pixel (a long first line must not push the next one out).
class RowDelegate : public QStyledItemDelegate {
  public:
    explicit RowDelegate(QTreeWidget* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QModelIndex value = index.siblingAtColumn(1);
        // For example, with column 1 at 300 pixels and a margin of 3, the text wraps in 294 pixels
        // and three lines of 15 pixels give 46, while a one-line value stays at 20.
        int height = 20;
        if (value.data(kMultiLineRole).toBool()) {
            const int margin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
            const int width = std::max(1, list_->columnWidth(1) - 2 * margin);
            const QRect text = option.fontMetrics.boundingRect(
                QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, value.data().toString());
            height = std::max(height, text.height() + 1);
        }
        size.setHeight(height);
        return size;
    }

  private:
    QTreeWidget* list_;
};

}  // namespace

TfError::TfError(const std::string& headerText, const std::vector<ErrorWindowRow>& rows,
                 QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ошибка"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* captions = new QVBoxLayout();
    auto* title = new QLabel(QStringLiteral("<b>Ошибка</b>"), this);
    auto* comment = new QLabel(q(headerText).replace("\r\n", "\n"), this);
    comment->setObjectName("comment");
    comment->setWordWrap(true);
    captions->addWidget(title);
    captions->addWidget(comment);
    head->addLayout(captions, 1);
    layout->addLayout(head);

    auto* list = new QTreeWidget(this);
    list->setObjectName("rows");
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setWordWrap(true);
    const QStyle::StandardPixmap images[] = {QStyle::SP_FileDialogDetailedView,
                                             QStyle::SP_FileIcon, QStyle::SP_MessageBoxWarning};
    for (const auto& r : rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, q(r.name));
        item->setText(1, q(r.value).replace("\r\n", "\n"));
        // An image index outside 0..2 falls back to the first icon rather than reading past the
        // array.
        item->setIcon(0, style()->standardIcon(images[r.image >= 0 && r.image < 3 ? r.image : 0]));
        item->setData(1, kMultiLineRole, r.multiLine);
    }
    list->setItemDelegate(new RowDelegate(list));
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    // Heights follow the value column's width.
    connect(list->header(), &QHeaderView::sectionResized, list, [list](int section) {
        // Only the value column's width affects heights; doItemsLayout makes the list ask the
        // delegate for every row's height again.
        if (section == 1) list->doItemsLayout();
    });
    layout->addWidget(list, 1);

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setDefault(true);
    // Closing rejects the dialog; showWindow does not look at the result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(520, 320);
}

void QtErrorUi::showPlain(const std::string& text) {
    showMessage(QApplication::activeWindow(), MessageKind::Error, QStringLiteral("Ошибка"),
                q(text));
}

void QtErrorUi::showWindow(const std::string& headerText, const std::vector<ErrorWindowRow>& rows) {
    // The dialog lives on the stack, and exec returns only when it is closed, so showWindow blocks
    // for as long as the window is on screen.
    TfError window(headerText, rows, QApplication::activeWindow());
    window.exec();
}

}  // namespace zentra::gridlib

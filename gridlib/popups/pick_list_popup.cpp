#include "pick_list_popup.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "calendar_model.h"

namespace zentra::popups {

PickListPopup::PickListPopup(QWidget* owner, const QRect& anchor, int minWidth, int rows,
                             const QStringList& items, Chosen chosen)
    : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint),
      anchor_(anchor),
      minWidth_(minWidth),
      rows_(rows),
      onChosen_(std::move(chosen)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    // The popup's height is worked out from its rows; the list's own minimum size (room for
    // its scroll bars) must not stretch a list of two entries to more than twice its height.
    lay->setSizeConstraint(QLayout::SetNoConstraint);
    list_ = new QListWidget(this);
    list_->setMinimumSize(1, 1);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    setItems(items);
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    lay->addWidget(list_);
}

void PickListPopup::setItems(const QStringList& items) {
    list_->clear();
    list_->addItems(items);
    const int rowHeight =
        reportServerForm_ ? QFontMetrics(list_->font()).height() + 4 : kPickListItemHeight;
    // The list has uniform item sizes: one sample item's height is every row's (Qt samples the
    // last), so a list refilled on every typed key does not pay for one size per entry.
    if (list_->count() > 0) {
        list_->item(0)->setSizeHint(QSize(0, rowHeight));
        list_->item(list_->count() - 1)->setSizeHint(QSize(0, rowHeight));
    }
}

void PickListPopup::setKeepsOwnerFocus() {
    keepsOwnerFocus_ = true;
    // Not a Qt::Popup: that would grab the keyboard, and the user goes on typing in the owner.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    list_->setFocusPolicy(Qt::NoFocus);
}

void PickListPopup::setReportServerForm() {
    reportServerForm_ = true;
    QStringList items;
    for (int i = 0; i < list_->count(); ++i)
        items << list_->item(i)->text();
    setItems(items);
}

void PickListPopup::popup(const QString& current) {
    // Widths as the sum of the characters' advances: shaping every entry of a long list costs
    // tens of milliseconds, and the popup's width needs no kerning's precision.
    int widest = 0;
    const QFontMetrics fm(list_->font());
    QHash<QChar, int> advance;
    for (int i = 0; i < list_->count(); ++i) {
        int w = 0;
        for (QChar c : list_->item(i)->text()) {
            auto it = advance.find(c);
            if (it == advance.end()) it = advance.insert(c, fm.horizontalAdvance(c));
            w += *it;
        }
        widest = std::max(widest, w + 8);
    }
    const QScreen* screen = QGuiApplication::screenAt(anchor_.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int screenBottom = screen ? screen->geometry().bottom() + 1 : 1 << 20;
    PopupRect r = pickListRect(anchor_.left(), anchor_.top(), minWidth_, anchor_.bottom() + 1,
                               rows_, list_->count(), widest, screenBottom);
    if (reportServerForm_) {
        const int shown = std::max(0, std::min(rows_, static_cast<int>(list_->count())));
        r.height = shown * (QFontMetrics(list_->font()).height() + 4) + 2;
        r.width = std::min(r.width, 300);
    }
    setGeometry(r.left, r.top, r.width, r.height);
    // A list that shows every entry needs no scroll bar (it would only take the texts' room).
    list_->setVerticalScrollBarPolicy(list_->count() <= rows_ ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAsNeeded);
    const auto found = list_->findItems(current, Qt::MatchExactly);
    list_->setCurrentRow(found.isEmpty() ? 0 : list_->row(found.first()));
    show();
    if (!keepsOwnerFocus_) list_->setFocus();
}

void PickListPopup::chooseSelected() {
    QListWidgetItem* it = list_->currentItem();
    if (!it) return;
    chosen_ = !reportServerForm_;
    chosenText_ = it->text();
    close();  // freed once this call is over
    if (onChosen_) onChosen_(chosenText_);
}

bool PickListPopup::eventFilter(QObject* o, QEvent* e) {
    if (o == list_->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (QListWidgetItem* it = list_->itemAt(me->position().toPoint())) {
            list_->setCurrentItem(it);
            chooseSelected();
            return true;
        }
    }
    if (o == list_ && e->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return e->isAccepted();
    }
    return QFrame::eventFilter(o, e);
}

void PickListPopup::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseSelected();
            e->accept();
            return;
        case Qt::Key_Escape:
            close();
            e->accept();
            return;
        default:
            e->ignore();
    }
}

}  // namespace zentra::popups

/*
 * A field control that paints its own value and, only while it has the focus, lays a frameless
 * InnerEdit over itself whose keys, edits and focus loss are handed back to the control. Values
 * are turned between edit text, field text and the kind's value by the rules of edit_rules.h.
 * fromField reads the bound field into the edit on every DataLink notification. toField writes the
 * edit back on leaving, on Enter and on updateData, and the settingText_ and writing_ flags keep
 * the control's own changes from feeding back into those paths. Pick-list kinds open a
 * PickListPopup, either filtered by typing while the focus stays in the edit or complete from the
 * select button; date kinds open the popup calendar. Failures are passed to errorSink_ rather than
 * thrown out of event handlers.
 */
#include "advanced_edit.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "error_application.h"
#include "error_report.h"
#include "pick_list_popup.h"
#include "popup_calendar.h"

namespace zentra::edits {

namespace {

// The edit rules work on UTF-8 std::string; the explicit size keeps any embedded null characters
// in both directions.
QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
std::string ss(const QString& s) {
    return s.toUtf8().toStdString();
}

// The background applyKind gives to the pick-list kinds and to etSelectVoc.
const QColor kLookupColor(215, 235, 255);

// The arrow and ellipsis glyphs of the select button.
QIcon glyph(bool ellipsis) {
    // A 10×10 transparent pixmap: the ellipsis is three 2×2 squares at x = 1, 4 and 7 on row 7,
    // the arrow is a downward triangle.
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (ellipsis) {
        for (int x : {1, 4, 7})
            p.drawRect(x, 7, 2, 2);
    } else {
        const QPointF tri[] = {{1.5, 3.5}, {8.5, 3.5}, {5, 7.5}};
        p.drawPolygon(tri, 3);
    }
    return QIcon(pm);
}

// The magnifier of the find button.
QIcon findGlyph() {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawEllipse(QRectF(1, 1, 6.5, 6.5));
    p.drawLine(QPointF(6.5, 6.5), QPointF(10.5, 10.5));
    return QIcon(pm);
}

}  // namespace

// The borderless line edit over the control while it has the focus; its keys, changes and
// focus loss are the control's.
class InnerEdit : public QLineEdit {
  public:
    // ClickFocus keeps tab navigation from landing in the inner edit directly; the control itself
    // (StrongFocus) takes tab focus, and focusInEvent forwards it here.
    explicit InnerEdit(TAdvancedEdit* owner) : QLineEdit(owner), owner_(owner) {
        setFrame(false);
        setFocusPolicy(Qt::ClickFocus);
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The control's own keys (navigation, drop-downs, F2/F3, Enter) come first; a key editKey
        // used up never reaches the line edit.
        if (owner_->editKey(e)) return;
        if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste) ||
            e->matches(QKeySequence::Undo)) {
            // The bound record is put into Edit state before these keys change the text;
            // ensureEditState does nothing unless the set is browsing a record.
            owner_->ensureEditState();
        }
        QLineEdit::keyPressEvent(e);
    }
    bool focusNextPrevChild(bool next) override {
        // Tab and Backtab use the control's own walk of the focus chain, which skips the control's
        // children; true tells Qt the move is done.
        owner_->moveFocus(next);
        return true;
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // A popup of our own or another window taking the activation is no leaving; the list
        // that follows the typing must not float over another program's window, though.
        if (e->reason() == Qt::ActiveWindowFocusReason && owner_->pickPopup_ &&
            owner_->pickPopup_->keepsOwnerFocus()) {
            owner_->pickPopup_->close();
        }
        // Losing the focus to a popup or to another window is not leaving: the edit stays shown
        // and nothing is validated or written.
        if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
            return;
        QWidget* now = QApplication::focusWidget();
        // A focus that is still on the control or on one of its children is not leaving either.
        if (now && (now == owner_ || owner_->isAncestorOf(now))) return;
        // The focus moving into one of the control's own popups (calendar, list).
        if (now && now->window() != owner_->window() && now->window()->parentWidget() == owner_) {
            return;
        }
        // Any other focus change is a real leave, which validates and writes and may take the
        // focus back.
        owner_->leave();
    }

  private:
    TAdvancedEdit* owner_;
};

TAdvancedEdit::TAdvancedEdit(QWidget* parent, EditForm form) : QWidget(parent), form_(form) {
    // The buttons below get NoFocus, so clicking them never moves the focus out of the inner edit
    // and never triggers a leave.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    resize(120, 20);
    borderColor = palette().color(QPalette::Dark);
    roundRectColor = borderColor;
    color_ = palette().color(QPalette::Base);
    edit_ = new InnerEdit(this);
    edit_->hide();
    // Only user edits emit textEdited; the control's own setText calls do not, so they never run
    // the change handling.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { textEdited(t); });
    selectBtn_ = new QToolButton(this);
    selectBtn_->setAutoRaise(true);
    selectBtn_->setFocusPolicy(Qt::NoFocus);
    selectBtn_->setAutoFillBackground(true);
    connect(selectBtn_, &QToolButton::clicked, this, [this] { selectClicked(); });
    findBtn_ = new QToolButton(this);
    findBtn_->setAutoRaise(true);
    findBtn_->setFocusPolicy(Qt::NoFocus);
    findBtn_->setAutoFillBackground(true);
    findBtn_->setIcon(findGlyph());
    findBtn_->setToolTip(QStringLiteral("Поиск данных (F3)"));
    connect(findBtn_, &QToolButton::clicked, this, [this] { findClicked(); });
    // The default sink rethrows the exception to get a catch context for reportCurrentException;
    // setErrorSink replaces it.
    errorSink_ = [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (...) {
            gridlib::reportCurrentException("TAdvancedEdit");
        }
    };
    applyKind();
}

TAdvancedEdit::~TAdvancedEdit() {
    // Detaching stops the data set from notifying a destroyed link. A QPointer is null once its
    // popup is gone, so each delete is then a no-op.
    if (ds_) ds_->detach(this);
    delete pickPopup_.data();
    delete calendar_.data();
}

const text::FormatSettings& TAdvancedEdit::fs() const {
    // An unbound control formats with the Russian settings.
    return ds_ ? ds_->formatSettings() : text::FormatSettings::russian();
}

QLineEdit* TAdvancedEdit::inner() const {
    return edit_;
}

void TAdvancedEdit::setEditType(EditType t) {
    // Setting the same kind again leaves the mask and text untouched.
    if (t == type_) return;
    type_ = t;
    applyKind();
}

// Glyph, hint, colour, alignment and mask of the kind.
void TAdvancedEdit::applyKind() {
    const bool pick = isPickListKind(type_);
    if (pick || type_ == EditType::etSelectVoc) setColor(kLookupColor);
    // The ellipsis is used for etSelectVoc and the arrow for every other kind; relayout decides
    // whether the button is shown at all.
    selectBtn_->setIcon(glyph(type_ == EditType::etSelectVoc));
    if (pick) {
        selectBtn_->setToolTip(QStringLiteral("Выбрать из выпадающего списка (Alt+Down)"));
    } else if (isDateKind(type_)) {
        selectBtn_->setToolTip(QStringLiteral("Выбрать из календаря (Alt+Down)"));
    } else if (type_ == EditType::etSelectVoc) {
        selectBtn_->setToolTip(QStringLiteral("Выбрать из справочника (F2, Alt+Down)"));
    }
    if (type_ == EditType::etAmount) setAlignment(Qt::AlignRight);
    // A new input mask reformats the text, so the current edit text is saved and put back.
    // settingText_ is set meanwhile so that textEdited and fromField ignore the change.
    const QString keep = editText();
    settingText_ = true;
    edit_->setInputMask(qs(qtInputMask(editMaskFor(type_), fs())));
    edit_->setText(keep);
    settingText_ = false;
    relayout();
    updateAccess();
    // A bound control then shows its field in the new kind's form; an unbound one keeps the
    // restored text.
    fromField();
}

QString TAdvancedEdit::editText() const {
    // A masked edit's own text() drops the blanks; the rules read the full masked text.
    return edit_->inputMask().isEmpty() ? edit_->text() : edit_->displayText();
}

QString TAdvancedEdit::text() const {
    if (type_ == EditType::etPickListDB) {
        // The database list must be loaded before the edit text can be mapped through its items.
        ensureItems();
    }
    return qs(valueOfEditText(type_, ss(editText()), pickList_, fs()));
}

void TAdvancedEdit::setText(const QString& value) {
    if (type_ == EditType::etPickListDB) ensureItems();
    // This is the inverse mapping, from value to edit text, done quietly, so onChange is not
    // called.
    setEditTextQuietly(qs(editTextOfValue(type_, ss(value), pickList_, fs())));
}

void TAdvancedEdit::setEditTextQuietly(const QString& t) {
    // settingText_ blocks textEdited and fromField for the duration of the set. update() repaints
    // because the painted text is what shows while the edit is hidden.
    settingText_ = true;
    edit_->setText(t);
    settingText_ = false;
    update();
}

void TAdvancedEdit::setDataField(data::DataSet* ds, const std::string& fieldName) {
    // The control is attached to at most one set at a time. The field index is resolved later in
    // fromField, because the set may not be open yet.
    if (ds_) ds_->detach(this);
    ds_ = ds;
    fieldName_ = fieldName;
    field_ = -1;
    if (ds_) ds_->attach(this);
    fromField();
}

bool TAdvancedEdit::fieldCanModify() const {
    return ds_ && ds_->isOpen() && field_ >= 0 && !ds_->field(field_).readOnly;
}

void TAdvancedEdit::recordChanged(data::DataSet&, int field) {
    // A negative field means the whole record changed.
    if (field < 0 || field == field_) fromField();
}

// Shows the field's value (change handling suspended).
void TAdvancedEdit::fromField() {
    // Notifications caused by the control's own writes or text sets are skipped, so they never
    // overwrite what is being typed.
    if (!ds_ || settingText_ || writing_) return;
    // The index is looked up on every call, so a set opened later is found; a closed set or a
    // missing name gives -1 and an empty text.
    field_ = ds_->isOpen() ? ds_->fieldIndex(fieldName_) : -1;
    updateAccess();
    if (field_ < 0) {
        setEditTextQuietly({});
        return;
    }
    const data::FieldDef& f = ds_->field(field_);
    // The field size limits the edit only when no explicit max length was set; for example, a Text
    // field of size 30 allows 30 characters.
    if (maxLength_ == 0 && f.kind == data::FieldKind::Text && f.size > 0)
        edit_->setMaxLength(f.size);
    // The edit form, as opposed to the display form, is used while editing, for a writable field
    // and for date kinds.
    const bool editForm = edit_->isVisible() || fieldCanModify() || isDateKind(type_);
    // A loaded list is needed to show the stored value's text at all, not only once read.
    if (type_ == EditType::etPickListDB) ensureItems();
    // While browsing an empty set (recNo < 0), the kind's text for an empty value is shown.
    if (ds_->recNo() < 0 && ds_->state() == data::DataSetState::Browse) {
        setEditTextQuietly(qs(editTextOfValue(type_, {}, pickList_, fs())));
        return;
    }
    setEditTextQuietly(qs(editTextOfField(type_, *ds_, field_, editForm, pickList_)));
}

// Writes the edit's value into the field when the field can be modified.
void TAdvancedEdit::toField() {
    if (!fieldCanModify()) return;
    // An empty optional stands for a null field value.
    const auto value = fieldTextOfEditText(type_, ss(editText()), pickList_, fs());
    // An unchanged value writes nothing, so leaving an untouched control never puts the record
    // into Edit state.
    const bool same = value ? ds_->editText(field_) == *value : ds_->value(field_).isNull();
    if (same) return;
    // writing_ makes fromField ignore the write's own notifications; it is cleared before the
    // rethrow so that later notifications are not suppressed.
    writing_ = true;
    try {
        ensureEditState();
        if (value) {
            ds_->setEditText(field_, *value);
        } else {
            ds_->setValue(field_, data::Value());
        }
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
}

void TAdvancedEdit::updateData(data::DataSet&) {
    // Only a shown, editable control can hold typed text that differs from the field.
    if (edit_->isVisible() && canEdit_) toField();
}

void TAdvancedEdit::ensureEditState() {
    // Only a browsing, open, bound set is switched to Edit; Insert and Edit states are left alone.
    if (!ds_ || !ds_->isOpen() || ds_->state() != data::DataSetState::Browse) return;
    if (ds_->recNo() < 0) return;  // nothing to edit in an empty set
    ds_->edit();
}

void TAdvancedEdit::setCanEdit(bool v) {
    canEdit_ = v;
    updateAccess();
}

// The CanEdit matrix applied to the edit and the buttons.
void TAdvancedEdit::updateAccess() {
    // editAccess combines the kind, the binding, canEdit and the field's writability; the find
    // button follows the select button.
    access_ = editAccess(type_, ds_ != nullptr, canEdit_, fieldCanModify());
    edit_->setReadOnly(access_.readOnly);
    selectBtn_->setEnabled(access_.selectEnabled);
    findBtn_->setEnabled(access_.selectEnabled);
}

void TAdvancedEdit::setMaxLength(int n) {
    // A negative length counts as 0, meaning no limit, which the edit gets as QLineEdit's default
    // of 32767.
    maxLength_ = std::max(0, n);
    edit_->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TAdvancedEdit::setPasswordChar(const QString& c) {
    // Only the first character is kept. Any character switches the edit to Password echo, and
    // paintedText uses the character itself while the edit is hidden.
    passwordChar_ = c.left(1);
    edit_->setEchoMode(passwordChar_.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
    update();
}

void TAdvancedEdit::setAlignment(Qt::Alignment a) {
    alignment_ = a;
    edit_->setAlignment(a | Qt::AlignVCenter);
    update();
}

void TAdvancedEdit::setColor(const QColor& c) {
    // The inner edit's Base colour matches the painted background, so the overlay does not show as
    // a different box.
    color_ = c;
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, c);
    edit_->setPalette(pal);
    update();
}

void TAdvancedEdit::setFlat(bool v) {
    flat_ = v;
    update();
}

void TAdvancedEdit::setSelectBtnHint(const QString& hint) {
    selectBtn_->setToolTip(hint);
}

void TAdvancedEdit::setVisibleFindBtn(bool v) {
    findVisible_ = v;
    relayout();
}

void TAdvancedEdit::resizeEvent(QResizeEvent*) {
    relayout();
}

void TAdvancedEdit::relayout() {
    // layoutEdit gives the rectangles, and a zero width hides a button. The edit's rectangle is
    // set even while it is hidden, so it is right on entry.
    const EditLayout l = layoutEdit(width(), height(), type_, findVisible_);
    selectBtn_->setVisible(l.select.w > 0);
    selectBtn_->setGeometry(l.select.x, l.select.y, l.select.w, l.select.h);
    findBtn_->setVisible(l.find.w > 0);
    findBtn_->setGeometry(l.find.x, l.find.y, l.find.w, l.find.h);
    edit_->setGeometry(l.edit.x, l.edit.y, l.edit.w, l.edit.h);
    update();
}

void TAdvancedEdit::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) updateAccess();
    QWidget::changeEvent(e);
}

void TAdvancedEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, color_);
    // With notEmpty set, an empty value draws the border red in both styles.
    const bool empty = notEmpty && text().isEmpty();
    const QColor shadow = palette().color(QPalette::Dark);
    const EditLayout l = layoutEdit(width(), height(), type_, findVisible_);
    if (flat_) {
        p.setPen(empty ? QColor(Qt::red) : (borderColor.isValid() ? borderColor : shadow));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (l.select.w > 0) {
            // The shadow box starts one pixel left of the leftmost visible button and runs to the
            // right edge.
            const int left = l.find.w > 0 ? std::min(l.find.x, l.select.x) : l.select.x;
            p.setPen(shadow);
            p.drawRect(left - 1, 0, width() - left, height() - 1);
        }
    } else {
        // The sunken style has three rings: a shade panel, a ring in the button colour (red when
        // empty), then a ring in lightFrameShade's blend of the button and base colours for the
        // screen depth (24 without a screen).
        qDrawShadePanel(&p, r, palette(), true, 1);
        p.setPen(empty ? QColor(Qt::red) : palette().color(QPalette::Button));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        const QColor sb = palette().color(QPalette::Button);
        const QColor win = palette().color(QPalette::Base);
        const int depth = screen() ? screen()->depth() : 24;
        const Rgb shade = lightFrameShade({sb.red(), sb.green(), sb.blue()},
                                          {win.red(), win.green(), win.blue()}, depth);
        p.setPen(QColor(shade.r, shade.g, shade.b));
        p.drawRect(r.adjusted(2, 2, -3, -3));
    }
    // The text is painted only while the inner edit is hidden. It is clipped 2 pixels in from the
    // left and before the first button; for example, a button at x = 100 gives a text width of 96.
    if (!edit_->isVisible()) {
        const int right = l.find.w > 0 ? l.find.x : l.select.w > 0 ? l.select.x : width();
        const QRect tr(2, 0, std::max(0, right - 4), height());
        p.setPen(isEnabled() ? palette().color(QPalette::Text)
                             : palette().color(QPalette::Disabled, QPalette::Text));
        p.setFont(font());
        const QString shown = qs(paintedText(type_, ss(editText()), ss(passwordChar_), fs()));
        p.drawText(tr, static_cast<int>(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
    const QColor border = borderColor.isValid() ? borderColor : shadow;
    // The Client form softens the corners with two dots each in roundRectColor, but only when that
    // colour differs from the border.
    if (form_ == EditForm::Client && roundRectColor.isValid() && roundRectColor != border) {
        p.setPen(roundRectColor);
        const int w = width() - 1, h = height() - 1;
        const QPoint px[] = {{0, 0}, {w, 0},     {0, h},     {w, h},
                             {1, 1}, {w - 1, 1}, {1, h - 1}, {w - 1, h - 1}};
        p.drawPoints(px, 8);
    }
}

void TAdvancedEdit::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // When the edit is already shown, or leave is taking the focus back, the focus is forwarded
    // without entering again; entering would overwrite enterText_ and reselect the text.
    if (edit_->isVisible() || keepingFocus_) {
        edit_->setFocus();
        return;
    }
    enter();
}

// Entering: remember the value, show the edit, prepare a bound data set.
void TAdvancedEdit::enter() {
    // enterText_ restores a pick list left half-typed; enterEditText_ is the fallback text after a
    // refused leave when there is no record.
    enterText_ = text();
    enterEditText_ = editText();
    chosenInPopup_ = false;
    popupUsed_ = false;
    edit_->show();
    // A failure such as the set refusing Edit is reported, and the edit is still shown and
    // focused.
    try {
        if (ds_ && canEdit_) {
            ensureEditState();
            if (field_ >= 0 && maxLength_ == 0) {
                const data::FieldDef& f = ds_->field(field_);
                if (f.kind == data::FieldKind::Text && f.size > 0) edit_->setMaxLength(f.size);
            }
        }
        fromField();
    } catch (...) {
        report(std::current_exception());
    }
    edit_->setFocus(Qt::OtherFocusReason);
    // A masked edit puts the cursor at the start instead of selecting everything.
    if (edit_->inputMask().isEmpty()) {
        edit_->selectAll();
    } else {
        edit_->setCursorPosition(0);
    }
    update();
}

bool TAdvancedEdit::leave() {
    const std::string typed = ss(editText());
    auto keepFocus = [this](std::exception_ptr error) {
        edit_->selectAll();
        // Focus is not taken back inside Qt's own focus change; the message follows once the
        // edit has it again, so closing the message box returns to the edit.
        QTimer::singleShot(0, this, [this, error] {
            // While keepingFocus_ is set, focusInEvent only forwards the focus to the edit.
            keepingFocus_ = true;
            edit_->show();
            edit_->setFocus(Qt::OtherFocusReason);
            keepingFocus_ = false;
            report(error);
        });
    };
    // Refused text is replaced by the field's current text when there is a record, otherwise by
    // the text from entry; the focus is taken back and the message reported.
    if (auto message = leaveError(type_, form_, typed, fs())) {
        QString back = enterEditText_;
        if (field_ >= 0 && ds_ && ds_->isOpen() && ds_->recNo() >= 0) {
            back = qs(editTextOfField(type_, *ds_, field_, true, pickList_));
        }
        setEditTextQuietly(back);
        keepFocus(std::make_exception_ptr(gridlib::EUserException(*message)));
        return false;
    }
    if (type_ == EditType::etAmount) {
        // Amounts are written in their normalised text.
        setEditTextQuietly(qs(normalizedAmountText(typed, fs())));
    }
    // Typed filter text that chose nothing goes back to the value on entry before anything is
    // written, so leaving a half-typed pick list never stores "no item".
    if (form_ == EditForm::Client && isPickListKind(type_) && popupUsed_ && !chosenInPopup_) {
        setEditTextQuietly(qs(editTextOfValue(type_, ss(enterText_), pickList_, fs())));
    }
    // A failed write keeps the focus and the typed text, and reports the error through the queued
    // keepFocus.
    if (ds_ && canEdit_) {
        try {
            toField();
        } catch (...) {
            keepFocus(std::current_exception());
            return false;
        }
    }
    // The edit is not hidden while the control itself is setting text. Otherwise the popup is
    // closed and the filter dropped, so the next typing builds a fresh filter.
    if (!settingText_) {
        edit_->hide();
        if (pickPopup_) pickPopup_->close();
        pickPopup_ = nullptr;
        filter_.reset();
    }
    update();
    return true;
}

void TAdvancedEdit::textEdited(const QString& typed) {
    if (settingText_) return;
    // The case conversion resets the cursor, so its position is put back afterwards.
    if (charCase != CharCase::ecNormal) {
        const QString conv = charCase == CharCase::ecUpperCase ? typed.toUpper() : typed.toLower();
        if (conv != typed) {
            const int pos = edit_->cursorPosition();
            setEditTextQuietly(conv);
            edit_->setCursorPosition(pos);
        }
    }
    // In pick-list kinds, typing only filters the list; onChange waits until an item is chosen.
    if (isPickListKind(type_) && edit_->isVisible() && edit_->hasFocus()) {
        showFilteredPopup(edit_->text());
        return;
    }
    changed();
}

// Change handling: repaint, and tell the host.
void TAdvancedEdit::changed() {
    update();
    if (onChange) onChange();
}

void TAdvancedEdit::showFilteredPopup(const QString& typed) {
    if (type_ == EditType::etPickListDB) ensureItems();
    // The filter is rebuilt unless the typing popup is still open, so one typing session keeps one
    // filter over the same items.
    if (!filter_ || !pickPopup_ || !pickPopup_->keepsOwnerFocus()) {
        filter_ = std::make_unique<PickListFilter>(pickList_);
    }
    QStringList items;
    if (!typed.isEmpty()) {  // an emptied edit filters nothing: the list closes
        for (int i : filter_->matching(ss(typed)))
            items << qs(pickList_.at(i).pickListText);
    }
    if (items.isEmpty()) {
        if (pickPopup_) pickPopup_->close();
        return;
    }
    // An open typing popup is refilled in place, with the first match highlighted.
    if (pickPopup_ && pickPopup_->keepsOwnerFocus()) {
        pickPopup_->setItems(items);
        pickPopup_->popup(items.first());
        return;
    }
    openPickList(items, true, items.first());
}

void TAdvancedEdit::openPickList(const QStringList& items, bool byTyping, const QString& current) {
    // Only one popup is open at a time. The new one is anchored at the control's global rectangle
    // and given the control's width.
    if (pickPopup_) pickPopup_->close();
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    auto* popup = new popups::PickListPopup(this, anchor, width(), 12, items,
                                            [this](const QString& t) { pickChosen(t); });
    // A popup opened by typing leaves the focus in the edit.
    if (byTyping) popup->setKeepsOwnerFocus();
    if (form_ == EditForm::ReportServer) popup->setReportServerForm();
    pickPopup_ = popup;
    // leave uses these two flags to tell an opened but unused popup from a choice.
    popupUsed_ = true;
    chosenInPopup_ = false;
    popup->popup(current);
}

void TAdvancedEdit::pickChosen(const QString& pickText) {
    try {
        // Text that matches no item is ignored.
        const int i = pickList_.indexOfPickListText(ss(pickText));
        if (i < 0) return;
        chosenInPopup_ = true;
        const grid::PickListItem& it = pickList_.at(i);
        if (fieldCanModify()) {
            writing_ = true;
            try {
                ensureEditState();
                // The chosen item's store value goes straight to the field, bypassing toField,
                // under the same writing_ guard.
                ds_->setEditText(field_, it.storeValue);
            } catch (...) {
                writing_ = false;
                throw;
            }
            writing_ = false;
        }
        // The item's display text, so that the value read back is the chosen item's.
        setEditTextQuietly(qs(it.displayText));
        changed();
    } catch (...) {
        report(std::current_exception());
    }
    // The focus returns to the edit whether or not the choice succeeded.
    if (isVisible()) edit_->setFocus();
}

void TAdvancedEdit::dropDown() {
    if (isPickListKind(type_)) {
        if (type_ == EditType::etPickListDB && pickListDataSet.dataSet &&
            (!pickPopup_ || !pickPopup_->isVisible())) {
            // With a data set given and no popup showing, the database list is cleared so each
            // drop-down reads it again.
            pickList_.clear();  // the list is read afresh for each drop-down
        }
        // Clearing itemsFailed_ lets an explicit drop-down retry a load that failed.
        itemsFailed_ = false;
        if (type_ == EditType::etPickListDB) ensureItems();
        QStringList items;
        for (const grid::PickListItem& it : pickList_.items())
            items << qs(it.pickListText);
        const int cur = pickList_.indexOfDisplayText(ss(editText()));
        // The current entry is the one whose display text matches the edit; when none matches,
        // nothing is highlighted.
        openPickList(items, false, cur >= 0 ? qs(pickList_.at(cur).pickListText) : QString());
    } else if (isDateKind(type_)) {
        openCalendar();
    }
}

void TAdvancedEdit::openCalendar() {
    const QPoint below = mapToGlobal(QPoint(0, height()));
    calendar_ = popups::showPopupCalendar(
        this, below,
        [this](popups::AdvancedCalendar& cal) {
            // etDateTime appends the current time as " (hh<sep>mm)"; for example, 14:05 with ':'
            // as the separator gives " (14:05)".
            QString t = qs(fs().formatDate(cal.selectedDate()));
            if (type_ == EditType::etDateTime) {
                t += QStringLiteral(" (") + QTime::currentTime().toString(QStringLiteral("hh")) +
                     QChar(fs().timeSeparator) +
                     QTime::currentTime().toString(QStringLiteral("mm")) + QStringLiteral(")");
            }
            setEditTextQuietly(t);
            changed();
            if (isVisible()) edit_->setFocus();
        },
        editText().left(10), form_ == EditForm::ReportServer);
}

void TAdvancedEdit::selectClicked() {
    try {
        // Focusing the control first runs enter, so the edit is shown before the drop-down or the
        // host's handler runs.
        if (!edit_->isVisible()) setFocus(Qt::OtherFocusReason);
        edit_->setFocus();
        // etSelectVoc has no drop-down; only the host's onSelectClick runs.
        if (type_ != EditType::etSelectVoc) dropDown();
        if (onSelectClick) onSelectClick();
    } catch (...) {
        report(std::current_exception());
    }
}

void TAdvancedEdit::findClicked() {
    if (!edit_->isVisible()) setFocus(Qt::OtherFocusReason);
    edit_->setFocus();
    if (onFindClick) onFindClick();
}

bool TAdvancedEdit::editKey(QKeyEvent* e) {
    const int key = e->key();
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool popupVisible =
        (pickPopup_ && pickPopup_->isVisible()) || (calendar_ && calendar_->isVisible());
    // The filtered list: Down takes the focus into it on its first entry, Enter chooses the
    // highlighted entry, Esc closes it.
    if (pickPopup_ && pickPopup_->isVisible() && pickPopup_->keepsOwnerFocus() && !alt) {
        // Down reopens the same entries as a popup that takes the focus, with the first entry
        // highlighted.
        if (key == Qt::Key_Down) {
            QStringList items;
            for (int i = 0; i < pickPopup_->list()->count(); ++i)
                items << pickPopup_->list()->item(i)->text();
            openPickList(items, false, items.value(0));
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickPopup_->chooseSelected();
            return true;
        }
        if (key == Qt::Key_Escape) {
            pickPopup_->close();
            return true;
        }
    }
    // These shortcuts work only while the select button is enabled by the access rules.
    if (selectBtn_->isEnabled()) {
        if (alt && key == Qt::Key_Down && hasSelectButton(type_)) {
            selectClicked();
            return true;
        }
        if (key == Qt::Key_F2 && type_ == EditType::etSelectVoc) {
            selectClicked();
            return true;
        }
        if (key == Qt::Key_F3 && findVisible_) {
            findBtn_->click();
            return true;
        }
        // Enter writes the field and then falls through to move the focus; a failed write keeps
        // the focus where it is.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isPickListKind(type_) && ds_ &&
            canEdit_) {
            try {
                toField();
            } catch (...) {
                report(std::current_exception());
                return true;
            }
        }
    }
    // Any other Alt combination goes to the line edit.
    if (alt) return false;
    // Down moves to the next control unless a popup is showing, in which case it stays with the
    // popup.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Down && !popupVisible)) {
        moveFocus(true);
        return true;
    }
    if (key == Qt::Key_Up) {
        moveFocus(false);
        return true;
    }
    return false;
}

// The next (or previous) focusable tab stop of the window after this control.
void TAdvancedEdit::moveFocus(bool next) {
    QWidget* w = this;
    for (;;) {
        // The walk ends without moving when the chain runs out or comes back to this control.
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this) return;
        // The control's own children and widgets of other windows are skipped.
        if (isAncestorOf(w) || w->window() != window()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) break;
    }
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TAdvancedEdit::ensureItems() const {
    // A list that could not be read is reported once, not on every record the form shows; the
    // user's next drop-down tries again.
    if (itemsFailed_) return;
    try {
        // The method is const because text() calls it, which is why pickList_ and itemsFailed_ are
        // mutable.
        loadPickListItems(pickListDataSet, pickList_);
    } catch (...) {
        itemsFailed_ = true;
        if (errorSink_) errorSink_(std::current_exception());
    }
}

void TAdvancedEdit::report(std::exception_ptr e) {
    // Without a sink, the error is dropped.
    if (errorSink_) errorSink_(e);
}

}  // namespace zentra::edits

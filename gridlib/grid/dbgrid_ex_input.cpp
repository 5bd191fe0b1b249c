// DBGridEx: keyboard, typed characters, mouse, wheel, scroll bars, the hint, the in-place editor
// with its drop-downs, and the two popup menus.
#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>

#include "dbgrid_ex.h"
#include "grid_resources.h"
#include "inplace_edit.h"
#include "pick_list_popup.h"
#include "popup_calendar.h"

namespace zentra::grid {

namespace {

// Handles every form of user input on the grid and turns it into record moves, column changes,
// edits of the data set and service commands. Keys reach the grid through keyPressEvent, which
// hands navigation to handleKey and printable text to typedCharacter; while the in-place editor
// has focus, its keys arrive through editorKey instead. The editor's life runs openEditor, then
// commitEditor or Escape, then discardEditor, with editor_, editColumn_, editOriginal_ and
// editShown_ holding its state between those calls. Mouse presses set drag_ to one of its Drag
// states, mouseMoveEvent advances that state and mouseReleaseEvent finishes it and resets it to
// None. The two menus are built once by buildMenus and only have their items shown or hidden
// later, by setServices and by openTitleMenu.
QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Shift, Ctrl, Alt and their kin are reported as keys of their own; alone they mean nothing to
// the grid (in particular they must not end auto-search, or every capital letter would).
bool isPureModifier(int key) {
    // Lock keys are listed with the modifiers because pressing them changes no text and moves
    // nothing.
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

// Navigation and editing keys (those whose classic key codes lie below the digit zero), which
// end auto-search. Space is typed text and does not.
bool endsAutoSearch(int key) {
    switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Pause:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Select:
        case Qt::Key_Print:
        case Qt::Key_Execute:
        case Qt::Key_SysReq:
        case Qt::Key_Insert:
        case Qt::Key_Delete:
        case Qt::Key_Help:
        case Qt::Key_Clear:
            return true;
        default:
            return false;
    }
}

// True when the text holds no digit at all, so a masked editor showing only its blanks, dots and
// colons counts as empty.
bool blankDateText(const QString& t) {
    for (QChar c : t) {
        if (c.isDigit()) return false;
    }
    return true;
}

// Masks of the date editors; a date-time field keeps its time in the editor, so that editing
// the date does not wipe it.
const QString kDateMask = QStringLiteral("99.99.9999; ");
// The first kDateChars characters of either mask are the date part, which is why the date-time
// text is cut at that length in commitEditor and dropDown.
const QString kDateTimeMask = QStringLiteral("99.99.9999 99:99:99; ");
constexpr int kDateChars = 10;  // "dd.MM.yyyy"

// A hint no wider than `width`: the text broken into lines at word boundaries (inside a word
// when one word alone is too wide).
QString wrapToWidth(const QString& text, const QFont& font, int width) {
    // A width of zero or less cannot be laid out, so the text comes back unwrapped.
    if (width <= 0) return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Each line is given the full width, and QTextLayout ends it where the wrap mode allows, so
    // the loop stops once all the text has been placed.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        // Breaking at a word boundary leaves the blank in front of the break at the end of the
        // line; it is dropped so that no line ends in spaces.
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Keyboard

void DBGridEx::keyPressEvent(QKeyEvent* e) {
    // This returns before guarded, so a bare Shift or Ctrl neither runs key handling nor reaches
    // typedCharacter.
    if (isPureModifier(e->key())) return;
    guarded([&] {
        // While a column with an edit button is being edited, the grid ignores the key completely,
        // typed text included.
        if (editing() && editColumn_ >= 0 && editColumn_ < columnCount() &&
            columns_[static_cast<size_t>(editColumn_)]->buttonStyle != EditButtonStyle::None) {
            return;
        }
        // handleKey runs first and commits any open editor, except on Return, Enter and Space,
        // before typedCharacter looks at the text the key produced.
        handleKey(e);
        const QString t = e->text();
        if (!t.isEmpty()) typedCharacter(t);
    });
}

void DBGridEx::handleKey(QKeyEvent* e) {
    const int key = e->key();
    const auto mods = e->modifiers();
    // Return and Enter open the editor and Space is typed text, so only these three keys leave an
    // open editor alone; every other key posts its text first.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space && editing()) {
        commitEditor();
    }
    if (endsAutoSearch(key)) clearAutoSearch();
    // At least one row, so that PageUp and PageDown still move the cursor when not even one row
    // fits in the view.
    const int page = std::max(1, rowFit_.fit);
    // Finds the first visible column from the left, or from the right when fromEnd is set, and
    // keeps the current column when every column is hidden.
    auto firstVisible = [&](bool fromEnd) {
        for (int k = 0; k < columnCount(); ++k) {
            const int i = fromEnd ? columnCount() - 1 - k : k;
            if (columns_[static_cast<size_t>(i)]->visible()) return i;
        }
        return currentColumn_;
    };
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            setEditing(true);
            break;
        case Qt::Key_Up:
            moveRecord(-1);
            break;
        case Qt::Key_Down:
            moveRecord(1);
            break;
        case Qt::Key_PageUp:
            moveRecord(-page);
            break;
        case Qt::Key_PageDown:
            moveRecord(page);
            break;
        case Qt::Key_Left:
            setCurrentColumn(currentColumn_ - 1);
            break;
        case Qt::Key_Right:
            setCurrentColumn(currentColumn_ + 1);
            break;
        case Qt::Key_Home:
            if (mods & Qt::ControlModifier) {
                if (ds_ && ds_->isOpen()) ds_->first();
            } else {
                setCurrentColumn(firstVisible(false));
            }
            break;
        case Qt::Key_End:
            if (mods & Qt::ControlModifier) {
                if (ds_ && ds_->isOpen()) ds_->last();
            } else {
                setCurrentColumn(firstVisible(true));
            }
            break;
        case Qt::Key_Insert:
            // Insert works only in multi-select mode on an open data set. Ctrl+Insert selects all
            // records, Shift+Insert clears the marks and plain Insert toggles the mark on the
            // current record.
            if (!options_.has(GridOption::MultiSelect) || !ds_ || !ds_->isOpen()) break;
            if (mods & Qt::ControlModifier) {
                selectAllRecords();
            } else if (mods & Qt::ShiftModifier) {
                // The view is repainted only when clear reports that there was something to clear.
                if (marks_.clear()) viewport()->update();
            } else {
                bool can = true;
                // onCanMultiSelect may set can to false and so veto the mark. The cursor still
                // moves down one record, so repeated presses walk through the records.
                if (onCanMultiSelect) onCanMultiSelect(can);
                if (can) {
                    const data::Bookmark b = ds_->bookmark();
                    marks_.select(b, !marks_.isSelected(b));
                    viewport()->update();
                }
                moveRecord(1);
            }
            break;
        case Qt::Key_F3:
            // F3 and F4 act only with no modifier held. F5 with Alt alone sorts by the column,
            // plain F5 opens the sort window, and any other combination does nothing.
            if (!mods) runService(ServiceCommand::Find);
            break;
        case Qt::Key_F4:
            if (!mods) runService(ServiceCommand::Filter);
            break;
        case Qt::Key_F5:
            if (mods == Qt::AltModifier)
                runService(ServiceCommand::SortByColumn);
            else if (!mods)
                runService(ServiceCommand::SortWindow);
            break;
        case Qt::Key_F7:
            // F7 and F8 act whatever modifiers are held.
            insertRecord();
            break;
        case Qt::Key_F8:
            deleteRecord();
            break;
        default:
            break;
    }
}

void DBGridEx::typedCharacter(const QString& text) {
    const QChar ch = text.at(0);
    // Control characters and DEL end the auto-search instead of typing anything.
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7f) {
        clearAutoSearch();
        return;
    }
    // In EditOnEnter mode, and on a read-only grid, typing searches when AutoSearching is set and
    // is otherwise ignored; it never opens the editor.
    if (options_.has(GridOption::EditOnEnter) || readOnly) {
        if (options_.has(GridOption::AutoSearching)) autoSearch(text);
        return;
    }
    if (editing()) return;
    setEditing(true);
    // The typed character replaces the editor's text only in a plain editor. A pick list or a
    // masked editor keeps what openEditor put in it, and the key opens it only.
    if (editor_ && !editor_->isPickList && editor_->inputMask().isEmpty()) {
        editor_->setText(text);
        editor_->setCursorPosition(static_cast<int>(text.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// In-place editor

bool DBGridEx::editing() const {
    return editor_ != nullptr;
}

void DBGridEx::setEditing(bool on) {
    if (on) {
        openEditor();
    } else {
        commitEditor();
    }
}

bool DBGridEx::canEditCell(const GridColumn& c) const {
    // A cell is editable only when the grid, the column and the field are all writable and the
    // data set is open.
    if (readOnly || !ds_ || !ds_->isOpen() || c.readOnly) return false;
    const int f = c.field();
    // A column with no bound field gives a negative index and can never be edited.
    if (f < 0) return false;
    const data::FieldDef& def = ds_->field(f);
    if (def.readOnly) return false;
    // Blobs are edited only when shown as text.
    if (def.kind == data::FieldKind::Memo && c.columnType == ColumnType::Blob) return false;
    return true;
}

void DBGridEx::openEditor() {
    // Opening twice is a no-op, so callers may ask for editing without checking editing() first.
    if (editing() || columns_.empty() || !ds_ || !ds_->isOpen()) return;
    GridColumn& c = *columns_[static_cast<size_t>(currentColumn_)];
    // A hidden column (every column hidden leaves the cursor on one) is never edited unseen.
    if (!c.visible() || !canEditCell(c) ||
        (ds_->isEmpty() && ds_->state() != data::DataSetState::Insert)) {
        return;
    }
    // edit() may leave the data set in Browse, for example when the record cannot be edited, and
    // then no editor opens.
    ds_->edit();
    if (ds_->state() != data::DataSetState::Edit && ds_->state() != data::DataSetState::Insert)
        return;
    const int f = c.field();
    const data::FieldDef& def = ds_->field(f);

    // A check box column opens no editor: it toggles at once. With a false value of "0" and a true
    // value of "1", a stored "0" becomes "1", and "1" or any other text, blank included, becomes
    // "0".
    if (c.columnType == ColumnType::CheckBox) {
        const QString now = utf8(ds_->value(f).toText());
        const QString next =
            now != c.checkBoxValueFalse ? c.checkBoxValueFalse : c.checkBoxValueTrue;
        ds_->setEditText(f, next.toStdString());
        viewport()->update();
        return;
    }

    // The cell is found among the placed columns and inset by two pixels. With pc.left 40,
    // headerHeight_ 20, rowHeight_ 18 and view row 3, the editor starts at x 42, y 76 and is 14
    // pixels high.
    const int viewRow = ds_->recNo() - topRow_;
    QRect cell;
    for (const PlacedColumn& pc :
         placeColumns(geoms(), firstColumn_, indicatorWidth_, viewport()->width())) {
        if (pc.index == currentColumn_) {
            const int top = headerHeight_ + viewRow * rowHeight_;
            cell = QRect(pc.left + 2, top + 2, c.width() - 3, rowHeight_ - 4);
        }
    }
    // editColumn_ and editOriginal_ outlive the editor's text. Commit, Escape and
    // restoreEditorText go back to them, and editOriginal_ is the field's edit text before any
    // change.
    editColumn_ = currentColumn_;
    editOriginal_ = utf8(ds_->editText(f));
    editor_ = new InplaceEdit(this, viewport());
    QFont font = c.font;
    editor_->setFont(font);
    editor_->isDate = c.columnType == ColumnType::DateTime;
    // The editor carries a time part only when a date column is bound to a date-time field; a date
    // field shows the date alone.
    editor_->withTime = editor_->isDate && def.kind == data::FieldKind::DateTime;
    editor_->isPickList = c.columnType == ColumnType::PickList;
    if (editor_->isDate) {
        // In Qt masks, 9 stands for a digit and the character after the semicolon is the blank, so
        // an empty date shows as spaces between the fixed separators.
        editor_->setInputMask(editor_->withTime ? kDateTimeMask : kDateMask);
    } else if (c.columnType == ColumnType::MaskText && !c.editMask.isEmpty()) {
        editor_->setInputMask(c.editMask);
    }
    if (editor_->isPickList) {
        // A pick list shows the display text for the stored value and is read-only, so the user
        // can change it only through the drop-down.
        editor_->setText(utf8(c.pickList.displayFor(ds_->value(f).toText())));
        editor_->setReadOnly(true);
    } else if (def.kind == data::FieldKind::Memo) {
        // A memo is shown as its full value, not as the field's edit text.
        editor_->setText(utf8(ds_->value(f).toText()));
    } else if (editor_->isDate) {
        const data::Value& v = ds_->value(f);
        const text::FormatSettings& fs = ds_->formatSettings();
        QString shown;
        // A null date leaves the text empty, which the mask shows as blanks.
        if (!v.isNull()) {
            shown = utf8(fs.formatDate(v.toDate()));
            if (editor_->withTime)
                shown += QLatin1Char(' ') + utf8(fs.formatPattern("hh:mm:ss", v.toDateTime()));
        }
        editor_->setText(shown);
    } else {
        editor_->setText(editOriginal_);
    }
    const bool withButton =
        editor_->isDate || editor_->isPickList || c.buttonStyle != EditButtonStyle::None;
    if (withButton) {
        const int bw = 16;
        button_ = new QToolButton(viewport());
        button_->setObjectName(QStringLiteral("FInplaceButton"));
        // Flat, but painted in full: the cell's text must not show through it.
        button_->setAutoRaise(true);
        button_->setAutoFillBackground(true);
        QPalette pal = button_->palette();
        pal.setColor(QPalette::Window, colors::kButtonFace);
        pal.setColor(QPalette::Button, colors::kButtonFace);
        button_->setPalette(pal);
        button_->setFocusPolicy(Qt::NoFocus);
        GridBitmap glyph = GridBitmap::DropImage;
        if (c.buttonStyle == EditButtonStyle::Ellipsis) glyph = GridBitmap::DropEllipsis;
        if (c.buttonStyle == EditButtonStyle::Window) glyph = GridBitmap::DropWindow;
        button_->setIcon(QIcon(gridBitmap(glyph)));
        // Just right of the editor, over the start of the next cell, so the editor keeps the
        // whole cell for its text; inside the editor's right end only where the view ends.
        int left = cell.right() + 1;
        // With a viewport 300 pixels wide and cell.right() at 290, the button would span 291 to
        // 306, so it moves to 275 and the editor reserves a 16-pixel right margin for it.
        if (left + bw > viewport()->width()) {
            left = cell.right() - bw + 1;
            editor_->setTextMargins(0, 0, bw, 0);
        }
        // One pixel taller than the editor, so that the button covers the cell's lower grid line
        // as well.
        button_->setGeometry(left, cell.top(), bw, cell.height() + 1);
        // Clicking the button runs dropDown inside guarded, so an exception from a drop-down is
        // caught and does not reach Qt.
        connect(button_, &QToolButton::clicked, this, [this] { guarded([&] { dropDown(); }); });
    }
    editor_->setGeometry(cell);
    // editShown_ is the text the editor shows after masking, which commitEditor compares against
    // to tell whether the user changed anything.
    editShown_ = editor_->editorText();
    // An unmasked editor starts with all its text selected so that typing replaces it; a masked
    // one puts the cursor on the first position instead.
    if (editor_->inputMask().isEmpty()) {
        editor_->selectAll();
    } else {
        editor_->setCursorPosition(0);
    }
    editor_->show();
    if (button_) {
        button_->show();
        button_->raise();  // over the editor's right end
    }
    // The editor takes focus, so from here on keys reach editorKey rather than keyPressEvent.
    editor_->setFocus();
    viewport()->update();
}

void DBGridEx::discardEditor() {
    // The button and the editor are only hidden here; deleteLater frees them once control is back
    // in the event loop, since this may run inside one of their own signals.
    if (button_) {
        button_->hide();
        button_->deleteLater();
        button_ = nullptr;
    }
    if (editor_) {
        InplaceEdit* e = editor_;
        // editor_ is cleared before hide: if hiding takes focus from the editor, editorLostFocus
        // sees a stale editor and does not commit it a second time.
        editor_ = nullptr;
        // A drop-down still open belongs to the editor: it goes with it.
        if (e->pickList_) e->pickList_->close();
        if (e->calendar_) e->calendar_->close();
        const bool hadFocus = e->hasFocus();
        e->hide();
        e->deleteLater();
        // Focus goes back to the grid only when the editor had it, so a click elsewhere that
        // closed the editor keeps its own target.
        if (hadFocus) setFocus();
    }
    editColumn_ = -1;
}

void DBGridEx::commitEditor() {
    // committing_ stops re-entry: dataset calls made here may move focus and lead back into
    // commitEditor. The Reset guard clears the flag on every exit, a throwing setEditText
    // included.
    if (!editor_ || committing_) return;
    committing_ = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{committing_};
    GridColumn& c = *columns_[static_cast<size_t>(editColumn_)];
    const int f = c.field();
    QString text = editor_->editorText();
    // A text the user left as it was is not written back: the field keeps what the editor
    // cannot show (blanks a parse would drop, milliseconds of a time). A pick list's choice is
    // written by the drop-down itself, so its text is always matched.
    const bool unchanged = text == editShown_ && !editor_->isPickList;
    if (f >= 0 && !unchanged) {
        ds_->edit();
        const data::FieldDef& def = ds_->field(f);
        if (editor_->isPickList) {
            // Text that matches no display item writes nothing, and the field keeps its value.
            const int i = c.pickList.indexOfDisplayText(text.toStdString());
            if (i >= 0) ds_->setEditText(f, c.pickList.at(i).storeValue);
        } else if (def.kind == data::FieldKind::Memo) {
            ds_->setValue(f, data::Value(text.toStdString()));
        } else if (editor_->isDate && blankDateText(text)) {
            // A date editor with no digit in it stores null.
            ds_->setValue(f, data::Value());
        } else if (editor_->isDate) {
            // A date with a blank time is that day at midnight.
            if (editor_->withTime && blankDateText(text.mid(kDateChars))) text.truncate(kDateChars);
            ds_->setEditText(f, text.trimmed().toStdString());
        } else if (def.kind == data::FieldKind::Text && editor_->inputMask().isEmpty()) {
            ds_->setEditText(f, text.toStdString());  // blanks are part of a text
        } else {
            // Masked and non-text fields are trimmed, which removes the blanks a mask leaves
            // around the value.
            ds_->setEditText(f, text.trimmed().toStdString());
        }
    }
    // If any write above throws, this line is not reached: the editor stays open and the exception
    // goes to the caller, such as editorKey's handler.
    discardEditor();
}

void DBGridEx::editorLostFocus(InplaceEdit* e) {
    // Focus loss is ignored while the grid is being destroyed and when the event comes from an
    // editor that is already discarded.
    if (destroying_ || e != editor_) return;
    guarded([&] { commitEditor(); });
    viewport()->update();
}

void DBGridEx::restoreEditorText() {
    if (!ds_ || !ds_->isOpen()) return;
    // After discardEditor editColumn_ is -1, so the current column stands in for it.
    const int col = editColumn_ >= 0 ? editColumn_ : currentColumn_;
    if (col < 0 || col >= columnCount()) return;
    const int f = columns_[static_cast<size_t>(col)]->field();
    try {
        // Writing the text back is tried only while the record is in an edit state, and a failure
        // is swallowed, because cancel below still restores the record.
        if (f >= 0 && ds_->state() != data::DataSetState::Browse) {
            ds_->setEditText(f, editOriginal_.toStdString());
        }
    } catch (...) {
        // The remembered text came from the field itself; if even it does not go back, the
        // cancel below still returns the record to its stored values.
    }
    if (ds_->state() != data::DataSetState::Browse) ds_->cancel();
}

void DBGridEx::editorKey(QKeyEvent* e, bool& handled) {
    const int key = e->key();
    const auto mods = e->modifiers();
    // Only Shift, Ctrl and Alt count here; other modifiers do not stop the keys below from
    // navigating.
    const bool noShifts = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    try {
        // Tab without Alt, and the vertical navigation keys and Insert with no modifier, leave the
        // editor. handleKey commits the text first and then moves, so a bad value throws into the
        // catch below before any move.
        if ((key == Qt::Key_Tab && !(mods & Qt::AltModifier)) ||
            ((key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
              key == Qt::Key_PageDown || key == Qt::Key_Insert) &&
             noShifts)) {
            handled = true;
            if (editColumn_ >= 0 &&
                columns_[static_cast<size_t>(editColumn_)]->buttonStyle != EditButtonStyle::None) {
                return;  // nothing happens while a drop-down column is being edited
            }
            handleKey(e);
            return;
        }
        // Alt+Down and Ctrl+Enter open the drop-down without leaving the editor.
        if ((key == Qt::Key_Down && (mods & Qt::AltModifier)) ||
            ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier))) {
            handled = true;
            dropDown();
            return;
        }
        switch (key) {
            case Qt::Key_Escape: {
                handled = true;
                // The column is saved first because discardEditor resets editColumn_ to -1.
                const int col = editColumn_;
                // Closed first: the post below must not write the abandoned text.
                discardEditor();
                if (col >= 0 && ds_ && ds_->isOpen()) {
                    const int f = columns_[static_cast<size_t>(col)]->field();
                    // The original text is written back and posted, so the record ends up stored
                    // with the values it had before editing rather than left in an edit state.
                    if (f >= 0) ds_->setEditText(f, editOriginal_.toStdString());
                    if (ds_->state() != data::DataSetState::Browse) ds_->post();
                }
                setFocus();
                viewport()->update();
                return;
            }
            case Qt::Key_F2:
                handled = true;
                // F2 only keeps focus in the editor, where it already is.
                editor_->setFocus();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                handled = true;
                // Moving focus to the grid may already commit through editorLostFocus;
                // commitEditor then finds no editor and returns, and the post stores the record.
                setFocus();
                commitEditor();
                viewport()->update();
                if (ds_ && ds_->isOpen() && ds_->state() != data::DataSetState::Browse) ds_->post();
                return;
            default:
                break;
        }
        // Characters typed into the open editor edit it, auto-search or not: searching would
        // move the record and close the editor on the user's typing.
    } catch (...) {
        // A failed commit or post (a bad value, a constraint, a lock conflict): the cell goes
        // back to what it held before editing, and the user is told why.
        handled = true;
        // The first error is kept before the restore is tried, so that the user sees why the
        // commit or post failed and not a follow-up failure.
        const auto error = std::current_exception();
        try {
            // Errors raised while putting the record back are swallowed; the editor is closed and
            // the original error is reported in any case.
            restoreEditorText();
        } catch (...) {
        }
        if (editor_) editor_->setText(editOriginal_);
        discardEditor();
        setFocus();
        viewport()->update();
        reportError(error);
    }
}

void DBGridEx::dropDown() {
    if (!editor_ || editColumn_ < 0) return;
    GridColumn& c = *columns_[static_cast<size_t>(editColumn_)];
    InplaceEdit* ed = editor_;
    const QPoint below = ed->mapToGlobal(QPoint(0, ed->height()));
    if (ed->isDate) {
        // The calendar starts from the editor's date characters. Its callback checks that the same
        // editor is still open, because the popup may outlive it.
        ed->calendar_ = popups::showPopupCalendar(
            this, below,
            [this, ed](popups::AdvancedCalendar& cal) {
                if (editor_ != ed) return;
                // A date-time editor keeps its time part, so choosing a day from the calendar
                // leaves the time as it was typed.
                const QString time = ed->withTime ? ed->editorText().mid(kDateChars) : QString();
                ed->setText(utf8(ds_->formatSettings().formatDate(cal.selectedDate())) + time);
                ed->setFocus();
            },
            ed->editorText().left(kDateChars));
        return;
    }
    if (ed->isPickList) {
        QStringList items;
        for (const PickListItem& it : c.pickList.items())
            items << utf8(it.pickListText);
        QRect anchor(ed->mapToGlobal(QPoint(0, 0)), ed->size());
        const int f = c.field();
        // The list is 18 pixels wider than the editor and shows at most pickListDropDownMax rows;
        // the callback maps the chosen pick-list text back to an item.
        auto* popup = new popups::PickListPopup(
            this, anchor, ed->width() + 18, c.pickListDropDownMax, items,
            [this, ed, &c, f](const QString& chosen) {
                guarded([&] {
                    if (editor_ != ed) return;
                    const int i = c.pickList.indexOfPickListText(chosen.toStdString());
                    if (i < 0) return;
                    ed->setText(utf8(c.pickList.at(i).displayText));
                    // A choice is written to the field at once, as the store value, while the
                    // editor shows its display text; commitEditor later matches that display text
                    // again.
                    if (f >= 0) ds_->setEditText(f, c.pickList.at(i).storeValue);
                    ed->setFocus();
                });
            });
        ed->pickList_ = popup;
        const int cur = c.pickList.indexOfDisplayText(ed->text().toStdString());
        // The list opens with the current item selected, or with none when the editor text matches
        // no item.
        popup->popup(cur >= 0 ? utf8(c.pickList.at(cur).pickListText) : QString());
        return;
    }
    // Any other button style is left to onEditButtonClick, which gets the point just below the
    // editor both in global and in grid coordinates.
    if (onEditButtonClick) onEditButtonClick(c, below, mapFromGlobal(below));
    if (editor_) editor_->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Mouse

int DBGridEx::columnAtX(int x) const {
    for (const PlacedColumn& pc :
         placeColumns(geoms(), firstColumn_, indicatorWidth_, viewport()->width())) {
        // Both edges count as inside the column, and -1 means the x falls on the indicator or
        // beyond the last placed column.
        if (x >= pc.left && x <= pc.right) return pc.index;
    }
    return -1;
}

int DBGridEx::viewRowOfPoint(int y) const {
    if (y < headerHeight_ || rowHeight_ <= 0) return -1;
    // With headerHeight_ 20 and rowHeight_ 18, y 57 gives (57 - 20) / 18 = 2; rows past the number
    // that fit give -1.
    const int r = (y - headerHeight_) / rowHeight_;
    return r < rowFit_.fit ? r : -1;
}

void DBGridEx::mousePressEvent(QMouseEvent* e) {
    guarded([&] {
        clearAutoSearch();
        const QPoint pos = e->position().toPoint();
        // A right click opens the context menu from any part of the grid.
        if (e->button() == Qt::RightButton) {
            setFocus();
            openContextMenu(e->globalPosition().toPoint());
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        setFocus();
        const auto placed =
            placeColumns(geoms(), firstColumn_, indicatorWidth_, viewport()->width());
        // Title band.
        if (pos.y() >= captionHeight_ && pos.y() < headerHeight_ &&
            (options_.has(GridOption::ResizeCol) || options_.has(GridOption::MoveCol))) {
            for (const PlacedColumn& pc : placed) {
                const int next = pc.index + 1;
                // Within 2 pixels of a right edge whose next column is hidden, that hidden column
                // is brought back at width 1 and dragged open from this edge. This loop runs
                // first, so it wins over resizing the column on the left.
                if (std::abs(pos.x() - pc.right) <= 2 && next < columnCount() &&
                    !columns_[static_cast<size_t>(next)]->visible() &&
                    options_.has(GridOption::ResizeCol)) {
                    // A hidden neighbour comes back at width 1 and is the one dragged.
                    commitEditor();
                    GridColumn& n = *columns_[static_cast<size_t>(next)];
                    n.setWidthSilently(1);
                    n.setVisible(true);
                    drag_ = Drag::ColumnResize;
                    dragColumn_ = next;
                    dragStart_ = QPoint(pc.right, pos.y());
                    viewport()->update();
                    return;
                }
            }
            for (const PlacedColumn& pc : placed) {
                // Within 5 pixels of a column's right edge the column is resized. dragStart_ is
                // its left edge, so a column starting at 100 dragged to 180 becomes 80 wide.
                if (std::abs(pos.x() - pc.right) <= 5 && options_.has(GridOption::ResizeCol)) {
                    commitEditor();
                    drag_ = Drag::ColumnResize;
                    dragColumn_ = pc.index;
                    dragStart_ = QPoint(pc.left, pos.y());
                    viewport()->update();
                    return;
                }
            }
            const int col = columnAtX(pos.x());
            // A press on a title becomes a move only once the pointer reaches another column;
            // released on the same title it opens the title menu.
            if (col >= 0 && options_.has(GridOption::MoveCol)) {
                commitEditor();
                drag_ = Drag::TitlePressed;
                dragColumn_ = col;
                dragStart_ = pos;
                viewport()->update();
            }
            return;
        }
        // Indicator: row height.
        if (pos.x() < indicatorWidth_ && pos.y() >= headerHeight_ &&
            options_.has(GridOption::ResizeRow)) {
            // The boundary nearest to y is picked. With header 20 and row 18, y 57 gives (37 + 9)
            // / 18 - 1 = 1, whose bottom at 56 is within 5 pixels, so row 1 is resized starting
            // from its top at 38.
            const int r = (pos.y() - headerHeight_ + rowHeight_ / 2) / rowHeight_ - 1;
            const int bottom = headerHeight_ + (r + 1) * rowHeight_;
            if (r >= 0 && std::abs(pos.y() - bottom) <= 5) {
                commitEditor();
                drag_ = Drag::RowResize;
                dragRow_ = r;
                dragRowTop_ = headerHeight_ + r * rowHeight_;
                dragHeight_ = rowHeight_;
                viewport()->update();
            }
            return;
        }
        // Data area.
        const int viewRow = viewRowOfPoint(pos.y());
        if (pos.x() >= indicatorWidth_ && viewRow >= 0) {
            pressPos_ = pos;
            // dataPressed_ marks this as a press on data, which mouseMoveEvent needs before it
            // will start a record drag.
            dataPressed_ = true;
            commitEditor();
            if (ds_ && ds_->isOpen() && !ds_->isEmpty()) {
                const int line = topRow_ + viewRow;
                // The record moves by the distance from the current record to the row that was
                // clicked; a click below the last record moves nothing.
                if (line < rowCount() && line != ds_->recNo()) moveRecord(line - ds_->recNo());
            }
            const int col = columnAtX(pos.x());
            if (col >= 0 && col != currentColumn_) setCurrentColumn(col);
            viewport()->update();
        }
    });
}

// The dragged record: its bookmark for grids and windows of this program, the current cell's
// text for anything else.
void DBGridEx::startRecordDrag() {
    if (!ds_ || !ds_->isOpen() || ds_->isEmpty()) return;
    auto* mime = new QMimeData;
    // The bookmark is stored as decimal text under recordMimeType, and the current cell's text
    // rides along for targets that only read text.
    mime->setData(recordMimeType(), QByteArray::number(static_cast<qulonglong>(ds_->bookmark())));
    if (currentColumn_ < columnCount()) {
        const GridColumn& c = *columns_[static_cast<size_t>(currentColumn_)];
        mime->setText(cellText(c, ds_->recNo()));
    }
    // When dragStarter_ is set it receives the data instead and runs the drag itself; otherwise a
    // QDrag here blocks until the drop.
    if (dragStarter_) {
        dragStarter_(mime);
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void DBGridEx::mouseDoubleClickEvent(QMouseEvent* e) {
    guarded([&] {
        if (e->button() != Qt::LeftButton) return;
        const QPoint pos = e->position().toPoint();
        if (pos.x() < indicatorWidth_ || viewRowOfPoint(pos.y()) < 0) return;
        const int col = columnAtX(pos.x());
        if (col >= 0 && col != currentColumn_) setCurrentColumn(col);
        // When no editor opens, because the cell cannot be edited or it is a check box, a column
        // with an edit button calls onEditButtonClick just below the cell.
        setEditing(true);
        GridColumn& c = *columns_[static_cast<size_t>(currentColumn_)];
        if (!editing() && c.buttonStyle != EditButtonStyle::None && onEditButtonClick) {
            const QRect cell = cellRect(currentColumn_, ds_ ? ds_->recNo() - topRow_ : 0);
            const QPoint self(cell.left(), cell.bottom() + 1);
            onEditButtonClick(c, viewport()->mapToGlobal(self), self);
        }
        // Focus stays on the grid unless an editor is now open and has taken it.
        if (!editing()) setFocus();
        viewport()->update();
    });
}

void DBGridEx::mouseMoveEvent(QMouseEvent* e) {
    guarded([&] {
        const QPoint pos = e->position().toPoint();
        switch (drag_) {
            case Drag::None: {
                // Only a press on the data starts a drag: presses on the titles and the
                // indicator are the grid's own column and row drags.
                if (autoDrag && dataPressed_ && (e->buttons() & Qt::LeftButton) &&
                    (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                    dataPressed_ = false;
                    startRecordDrag();
                    return;
                }
                Qt::CursorShape shape = Qt::ArrowCursor;
                if (pos.y() >= captionHeight_ && pos.y() < headerHeight_) {
                    for (const PlacedColumn& pc : placeColumns(
                             geoms(), firstColumn_, indicatorWidth_, viewport()->width())) {
                        if (std::abs(pos.x() - pc.right) <= 5) shape = Qt::SplitHCursor;
                    }
                } else if (pos.x() < indicatorWidth_ && pos.y() >= headerHeight_ &&
                           options_.has(GridOption::ResizeRow)) {
                    // The same nearest-boundary rule as the press, without the -1, so r is the
                    // number of the boundary; the top of the first row never gets the row cursor.
                    const int r = (pos.y() - headerHeight_ + rowHeight_ / 2) / rowHeight_;
                    if (r >= 1 && std::abs(pos.y() - (headerHeight_ + r * rowHeight_)) <= 5)
                        shape = Qt::SplitVCursor;
                }
                viewport()->setCursor(shape);
                // Hints show without a pause: once one is up, moving to the next cut-off cell
                // shows that cell's text at once.
                if (QToolTip::isVisible()) {
                    QString text;
                    QRect cell;
                    if (hintAt(pos, text, cell)) {
                        QToolTip::showText(e->globalPosition().toPoint(), text, viewport(), cell);
                    } else {
                        QToolTip::hideText();
                    }
                }
                return;
            }
            case Drag::ColumnResize: {
                GridColumn& c = *columns_[static_cast<size_t>(dragColumn_)];
                // The width is measured from dragStart_, which is the column's left edge, or the
                // edge a hidden neighbour came back from. A width of one pixel or less hides the
                // column again.
                const int w = pos.x() - dragStart_.x();
                if (w > 1) {
                    c.setWidthSilently(w);
                    c.setVisible(true);
                } else {
                    c.setWidthSilently(1);
                    c.setVisible(false);
                }
                // With FitToWidth the other columns are adjusted after each step so that the
                // columns still fill the width.
                if (options_.has(GridOption::FitToWidth)) fitColumnsToWidth(dragColumn_);
                columnsChanged();
                return;
            }
            case Drag::RowResize:
                // Only the preview height changes while dragging; setRowHeight applies it on
                // release, never below kMinRowHeight.
                dragHeight_ = std::max(kMinRowHeight, pos.y() - dragRowTop_);
                viewport()->update();
                return;
            case Drag::TitlePressed:
            case Drag::ColumnMove: {
                const int col = columnAtX(pos.x());
                if (drag_ == Drag::TitlePressed && col >= 0 && col != dragColumn_)
                    drag_ = Drag::ColumnMove;
                // dragTarget_ follows the column under the pointer, -1 past the last column, so
                // that painting can mark the drop place.
                if (drag_ == Drag::ColumnMove) dragTarget_ = col;
                viewport()->update();
                return;
            }
        }
    });
}

void DBGridEx::mouseReleaseEvent(QMouseEvent* e) {
    guarded([&] {
        const QPoint pos = e->position().toPoint();
        // drag_ goes back to None before the release is handled, so anything called below sees no
        // drag in progress.
        const Drag d = drag_;
        drag_ = Drag::None;
        if (e->button() == Qt::LeftButton) dataPressed_ = false;
        switch (d) {
            case Drag::None:
                break;
            case Drag::ColumnResize:
                columnsChanged();
                break;
            case Drag::RowResize:
                setRowHeight(dragHeight_);
                break;
            case Drag::ColumnMove: {
                int target = columnAtX(pos.x());
                // A column dropped past the last placed column goes to the end.
                if (target < 0) target = columnCount() - 1;
                moveColumn(dragColumn_, target);
                currentColumn_ = target;
                setCurrentColumn(target);
                break;
            }
            case Drag::TitlePressed: {
                const int col = columnAtX(pos.x());
                if (col == dragColumn_) {
                    setCurrentColumn(col);
                    QRect r;
                    for (const PlacedColumn& pc : placeColumns(
                             geoms(), firstColumn_, indicatorWidth_, viewport()->width())) {
                        if (pc.index == col)
                            r = QRect(QPoint(pc.left, captionHeight_),
                                      QPoint(pc.right, headerHeight_ - 1));
                    }
                    // The title menu opens at the bottom-left corner of the clicked title, below
                    // it in global coordinates.
                    openTitleMenu(col, viewport()->mapToGlobal(r.bottomLeft()));
                }
                break;
            }
        }
        dragColumn_ = dragTarget_ = -1;
        viewport()->update();
    });
}

void DBGridEx::wheelEvent(QWheelEvent* e) {
    guarded([&] {
        const int dy = e->angleDelta().y();
        if (dy == 0) return;
        clearAutoSearch();
        if (editing()) commitEditor();
        // Each wheel event moves one record, whatever its size; a downward turn, with a negative
        // delta, moves forward.
        moveRecord(dy < 0 ? 1 : -1);
    });
    // The event is accepted outside guarded, so it never reaches the scroll area's own scrolling.
    e->accept();
}

void DBGridEx::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void DBGridEx::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    // Focus moving into the grid's own editor or a popup of it is not leaving the grid.
    QWidget* now = QApplication::focusWidget();
    // Focus moving to the editor or to any child of the grid does not count as leaving it.
    const bool inside = now && (now == editor_ || isAncestorOf(now));
    // Focus taken by a popup (a menu or a drop-down) also keeps the editor open.
    if (!inside && e->reason() != Qt::PopupFocusReason && editing() && !editor_->hasFocus()) {
        guarded([&] { commitEditor(); });
    }
    viewport()->update();
}

// The hint shows a cell's whole text when the cell cuts it off, and nothing otherwise (the
// control's own tool tip never shows).
bool DBGridEx::hintAt(QPoint pos, QString& text, QRect& cell) const {
    const int viewRow = viewRowOfPoint(pos.y());
    const int col = columnAtX(pos.x());
    // No hint shows while editing, over the indicator or titles, or when the data set is closed.
    if (editing() || viewRow < 0 || col < 0 || pos.x() < indicatorWidth_ || !ds_ ||
        !ds_->isOpen()) {
        return false;
    }
    const int line = topRow_ + viewRow;
    const int row = line < rowCount() ? dataRowOfView(line) : -1;
    if (row == -1) return false;
    const GridColumn& c = *columns_[static_cast<size_t>(col)];
    cell = cellRect(col, viewRow);
    text = cellText(c, row);
    // Six pixels are allowed for the cell's padding: text 120 pixels wide in a cell of 110 gets a
    // hint, and text of 100 does not.
    if (text.isEmpty() || QFontMetrics(c.font).horizontalAdvance(text) + 6 <= cell.width())
        return false;
    // The hint is wrapped to the cell width, in the tool tip's own font, so that it stays no wider
    // than the cell.
    text = wrapToWidth(text, QToolTip::font(), cell.width() - 4);
    return true;
}

bool DBGridEx::viewportEvent(QEvent* e) {
    // Tool tip events are always consumed here, so only the cell hint ever shows over the data
    // area.
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        QString text;
        QRect cell;
        if (hintAt(he->pos(), text, cell)) {
            QToolTip::showText(he->globalPos(), text, viewport(), cell);
            return true;
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Scroll bars: they move the record and column cursors.

void DBGridEx::vScrollAction(int action) {
    if (!ds_ || !ds_->isOpen()) return;
    clearAutoSearch();
    if (editing()) commitEditor();
    const int count = rowCount();
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            // Single steps move the cursor just past the visible page: up to the row above the top
            // one, or down to the row after the last that fits. With topRow_ 10 and 20 rows
            // fitting, a step down moves to row 30, and at most to the last row.
            ds_->moveTo(std::max(0, topRow_ - 1));
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            ds_->moveTo(std::min(count - 1, topRow_ + std::max(1, rowFit_.fit)));
            break;
        case QAbstractSlider::SliderPageStepSub:
            moveRecord(-std::max(1, rowFit_.fit));
            break;
        case QAbstractSlider::SliderPageStepAdd:
            moveRecord(std::max(1, rowFit_.fit));
            break;
        case QAbstractSlider::SliderToMinimum:
            ds_->first();
            break;
        case QAbstractSlider::SliderToMaximum:
            ds_->last();
            break;
        default:
            // The slider's tracking and move actions are ignored here, so dragging the thumb moves
            // no record until vSliderReleased.
            return;  // thumb tracking is ignored; the released thumb moves
    }
    // The bar shows the record, not where the action alone would have put the thumb.
    if (recordBar()) {
        // A record bar is one-based, so the slider sits at recNo() + 1.
        verticalScrollBar()->setSliderPosition(ds_->recNo() + 1);
    } else {
        const QSignalBlocker b(verticalScrollBar());
        // The five-step bar sits at 0 at the start, at 4 at the end and at 2 in between. Signals
        // are blocked so this setting does not call vScrollAction again.
        verticalScrollBar()->setSliderPosition(ds_->bof() ? 0 : ds_->eof() ? 4 : 2);
    }
}

void DBGridEx::vSliderReleased() {
    if (!ds_ || !ds_->isOpen()) return;
    clearAutoSearch();
    if (editing()) commitEditor();
    const int pos = verticalScrollBar()->sliderPosition();
    if (!recordBar()) {
        // The five-step bar: 0 first, 1 a page up, 2 stays, 3 a page down, 4 last.
        const int page = std::max(1, rowFit_.fit);
        switch (pos) {
            case 0:
                ds_->first();
                break;
            case 1:
                moveRecord(-page);
                break;
            case 3:
                moveRecord(page);
                break;
            case 4:
                ds_->last();
                break;
            default:
                break;
        }
        updateScrollBars();
        return;
    }
    const int count = ds_->recordCount();
    // Positions count from 1: with 50 records, 20 moves to row 19, 1 or less goes to the first
    // record and 50 or more to the last.
    if (pos <= 1) {
        ds_->first();
    } else if (pos >= count) {
        ds_->last();
    } else {
        ds_->moveTo(pos - 1);
    }
    updateScrollBars();
}

void DBGridEx::hScrollAction(int action) {
    // The horizontal bar moves the column cursor one column per step, for pages as well, and the
    // thumb then shows the current column's index.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepSub:
            setCurrentColumn(currentColumn_ - 1);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderPageStepAdd:
            setCurrentColumn(currentColumn_ + 1);
            break;
        case QAbstractSlider::SliderToMinimum:
            setCurrentColumn(0);
            break;
        case QAbstractSlider::SliderToMaximum:
            setCurrentColumn(columnCount() - 1);
            break;
        default:
            return;
    }
    horizontalScrollBar()->setSliderPosition(currentColumn_);
}

// ---------------------------------------------------------------------------------------------
// Menus. The items whose services (find, filter, sort, sums, title change, fields setup, export,
// print) arrive with the grid services are built but stay hidden until those services exist.

void DBGridEx::buildMenus() {
    contextMenu_ = new QMenu(this);
    // Every item runs through runService, with the item's checked state passed along for checkable
    // ones.
    auto connectCommand = [this](QAction* a, ServiceCommand command) {
        connect(a, &QAction::triggered, this,
                [this, command](bool checked) { runService(command, checked); });
    };
    QAction* fields = contextMenu_->addAction(QStringLiteral("Настройка параметров полей"));
    // Each item's object name equals its caption; openTitleMenu matches items by these names.
    fields->setObjectName(fields->text());
    connectCommand(fields, ServiceCommand::FieldsSetup);
    QAction* sep = contextMenu_->addSeparator();
    sep->setObjectName(QStringLiteral("sepFields"));
    QMenu* exportMenu = contextMenu_->addMenu(QStringLiteral("Экспорт данных"));
    exportMenu->menuAction()->setObjectName(QStringLiteral("Экспорт данных"));
    QAction* slk = exportMenu->addAction(QStringLiteral("Экспорт в Excel (Symbol Link *.slk)"));
    slk->setObjectName(slk->text());
    connectCommand(slk, ServiceCommand::ExportSylk);
    printSeparator_ = contextMenu_->addSeparator();
    printAction_ = contextMenu_->addAction(QStringLiteral("Печать данных"));
    printAction_->setObjectName(printAction_->text());
    printAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connectCommand(printAction_, ServiceCommand::Print);
    // Without services nothing of this is offered; setServices shows what they carry out.
    for (QAction* a : {fields, sep, exportMenu->menuAction(), printSeparator_, printAction_})
        a->setVisible(false);

    titleMenu_ = new QMenu(this);
    // Builds one title menu item from a UTF-8 caption, with an optional shortcut, and names it
    // after its caption.
    auto add = [&](const char* caption, const QKeySequence& key = {}) {
        QAction* a = titleMenu_->addAction(QString::fromUtf8(caption));
        if (!key.isEmpty()) a->setShortcut(key);
        a->setObjectName(QString::fromUtf8(caption));
        return a;
    };
    connectCommand(add("Поиск по нескольким столбцам", QKeySequence(Qt::Key_F3)),
                   ServiceCommand::Find);
    titleMenu_->addSeparator()->setObjectName(QStringLiteral("sepFind"));
    connectCommand(add("Фильтрация данных", QKeySequence(Qt::Key_F4)), ServiceCommand::Filter);
    connectCommand(add("Отключить фильтр"), ServiceCommand::FilterOff);
    titleMenu_->addSeparator()->setObjectName(QStringLiteral("sepFilter"));
    connectCommand(add("Сортировать по столбцу", QKeySequence(Qt::ALT | Qt::Key_F5)),
                   ServiceCommand::SortByColumn);
    connectCommand(add("Сортировать по нескольким столбцам", QKeySequence(Qt::Key_F5)),
                   ServiceCommand::SortWindow);
    connectCommand(add("Отключить сортировку"), ServiceCommand::SortOff);
    titleMenu_->addSeparator()->setObjectName(QStringLiteral("sepColumn"));
    connectCommand(add("Изменить заголовок столбца"), ServiceCommand::ChangeTitle);
    QAction* hide = add("Скрыть столбец");
    titleMenu_->addSeparator()->setObjectName(QStringLiteral("sepSum"));
    QAction* sum = add("Сумма по столбцу");
    sum->setCheckable(true);
    connectCommand(sum, ServiceCommand::ToggleSum);
    // Hiding acts on the column the menu was opened for, then moves the column cursor one column
    // to the right.
    connect(hide, &QAction::triggered, this, [this] {
        guarded([&] {
            if (titleMenuColumn_ < 0 || titleMenuColumn_ >= columnCount()) return;
            columns_[static_cast<size_t>(titleMenuColumn_)]->setVisible(false);
            setCurrentColumn(currentColumn_ + 1);
        });
    });
}

void DBGridEx::setServices(GridServiceHooks* s) {
    services_ = s;
    // Every context menu action, including any added by openContextMenu, is shown exactly when
    // services are set; the print pair is decided below.
    for (QAction* a : contextMenu_->actions()) {
        const QString n = a->objectName();
        if (a == printAction_ || a == printSeparator_) continue;
        a->setVisible(s != nullptr);
    }
    // Printing is offered only when the report server can be created.
    const bool print = s && options_.has(GridOption::Print) && s->canPrint();
    printAction_->setVisible(print);
    printSeparator_->setVisible(print);
}

void DBGridEx::runService(ServiceCommand command, bool checked) {
    // Without services or a data set every command does nothing.
    if (!services_ || !ds_) return;
    guarded([&] { services_->run(command, checked); });
}

void DBGridEx::openTitleMenu(int column, QPoint at) {
    titleMenuColumn_ = column;
    const bool editProps = options_.has(GridOption::EditColumnProp);
    const GridColumn* c = column >= 0 && column < columnCount()
                              ? columns_[static_cast<size_t>(column)].get()
                              : nullptr;
    // Each group needs services, a real column and a data set, plus the column's own flag; sorting
    // and sums also need a bound field.
    const bool svc = services_ && c && ds_;
    const bool find = svc && c->activeFind;
    const bool filter = svc && c->activeFilter;
    const bool sort = svc && c->activeSort && c->field() >= 0;
    const bool sum = svc && options_.has(GridOption::CalcSum) && c->field() >= 0;
    bool any = false;
    for (QAction* a : titleMenu_->actions()) {
        const QString n = a->objectName();
        bool visible = false;
        if (n == QStringLiteral("Поиск по нескольким столбцам") || n == QLatin1String("sepFind")) {
            visible = find;
        } else if (n == QStringLiteral("Фильтрация данных") || n == QLatin1String("sepFilter")) {
            visible = filter;
        } else if (n == QStringLiteral("Отключить фильтр")) {
            visible = filter && services_->filterActive();
        } else if (n == QStringLiteral("Сортировать по столбцу") ||
                   n == QStringLiteral("Сортировать по нескольким столбцам")) {
            visible = sort;
        } else if (n == QStringLiteral("Отключить сортировку")) {
            visible = sort && services_->sorted();
        } else if (n == QLatin1String("sepColumn") || n == QStringLiteral("Скрыть столбец")) {
            visible = editProps;
        } else if (n == QStringLiteral("Изменить заголовок столбца")) {
            visible = editProps && services_;
        } else if (n == QLatin1String("sepSum") || n == QStringLiteral("Сумма по столбцу")) {
            // Offered for every column with a field while sums are allowed, checked when the
            // column is summed, so that a sum can be switched on as well as off.
            visible = sum;
            if (a->isCheckable()) a->setChecked(sum && c->calcSum);
        }
        a->setVisible(visible);
        // Separators do not count, so a menu left with only separators is not opened.
        any = any || (visible && !a->isSeparator());
    }
    if (any) titleMenu_->popup(at);
}

void DBGridEx::openContextMenu(QPoint globalPos) {
    // Actions appended on the last opening are removed first. Only the separators created by
    // contextMenu_ are deleted; the caller's popupActions stay alive.
    for (QAction* a : contextAdded_) {
        contextMenu_->removeAction(a);
        if (a->parent() == contextMenu_) delete a;
    }
    contextAdded_.clear();
    // onShowPopupMenu runs before popupActions is read, so it can fill or change the list for this
    // opening.
    if (onShowPopupMenu) onShowPopupMenu();
    if (!popupActions.empty()) {
        contextAdded_.push_back(contextMenu_->addSeparator());
        for (QAction* a : popupActions) {
            if (a) {
                contextMenu_->addAction(a);
                contextAdded_.push_back(a);
            } else {
                // A null entry in popupActions stands for a separator.
                contextAdded_.push_back(contextMenu_->addSeparator());
            }
        }
    }
    bool any = false;
    for (QAction* a : contextMenu_->actions())
        any = any || (a->isVisible() && !a->isSeparator());
    // The menu opens only if at least one visible item is not a separator.
    if (any) contextMenu_->popup(globalPos);
}

}  // namespace zentra::grid

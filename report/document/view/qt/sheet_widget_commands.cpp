// The sheet's popup menu and its commands: clipboard, find, the function editor, cell format and
// cell sizes, hide and show rows, insert rows, delete rows or columns.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cell_dialogs.h"
#include "document/binary_io.h"
#include "document/clipboard.h"
#include "document/view/sheet_commands.h"
#include "expression_editor.h"
#include "sheet_commands_state.h"
#include "sheet_widget.h"
#include "text/cp1251.h"

namespace zentra::report {

void TSheetWidget::CopyToClipboard(bool cut) {
    // Two formats are offered: the private block, tagged with this view's id, for pasting inside
    // the program, and plain text converted from cp1251 for other programs.
    const std::string text = SelectionAsText(grid_);
    const std::string block = CopySelection(grid_, windowId_, cut);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ClipboardMimeType()),
                  QByteArray(block.data(), static_cast<qsizetype>(block.size())));
    mime->setText(FromCp1251(text));
    // The clipboard takes ownership of the MIME data.
    QApplication::clipboard()->setMimeData(mime);
    // Only a cut redraws the sheet and raises OnChange.
    if (cut) {
        contentChanged();
        if (OnChange) OnChange();
    }
}

bool TSheetWidget::CanPaste() const {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    // Only the private format counts, so plain text from other programs is not pasted.
    return m && m->hasFormat(QString::fromLatin1(ClipboardMimeType()));
}

void TSheetWidget::PasteFromClipboard() {
    if (!CanPaste()) return;
    const QByteArray bytes =
        QApplication::clipboard()->mimeData()->data(QString::fromLatin1(ClipboardMimeType()));
    try {
        PasteBlock(grid_, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                   windowId_);
    } catch (const std::exception& e) {
        if (Warn) Warn(QString::fromUtf8(e.what()));
        return;
    }
    updateScrollRanges();
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::FindDialog() {
    // Created on first use and kept, so the text, the options and the search session carry over
    // from one dialog to the next.
    if (!find_) find_ = std::make_unique<TFindState>();
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("Поиск"));
    auto* layout = new QVBoxLayout(&d);
    auto* edit = new QLineEdit(find_->text, &d);
    auto* whole = new QCheckBox(QStringLiteral("Ячейка целиком"), &d);
    auto* match = new QCheckBox(QStringLiteral("Учитывать регистр"), &d);
    auto* fromStart = new QCheckBox(QStringLiteral("Искать сначала"), &d);
    whole->setChecked(find_->options.WholeCell);
    match->setChecked(find_->options.MatchCase);
    fromStart->setChecked(find_->options.FromStart);
    auto* buttons = new QDialogButtonBox(&d);
    QPushButton* go = buttons->addButton(QStringLiteral("Искать"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    for (QWidget* w :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(whole), static_cast<QWidget*>(match),
          static_cast<QWidget*>(fromStart), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    // Search is enabled only while there is text to look for.
    go->setEnabled(!edit->text().isEmpty());
    connect(edit, &QLineEdit::textChanged, go,
            [go](const QString& t) { go->setEnabled(!t.isEmpty()); });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Each click searches again from the session's position while the dialog stays open. Capturing
    // by reference holds because exec blocks until the dialog closes.
    connect(go, &QPushButton::clicked, &d, [&] {
        find_->text = edit->text();
        find_->options = {whole->isChecked(), match->isChecked(), fromStart->isChecked()};
        std::string text;
        try {
            text = text::utf16ToCp1251(find_->text.toStdU16String());
        } catch (const text::EncodingError&) {
            // Text that cannot be encoded in cp1251 cannot occur in the sheet, so it is reported
            // as not found.
            text.clear();
        }
        const auto found =
            text.empty() ? std::nullopt : find_->session.Next(grid_, text, find_->options);
        if (!found) {
            if (Warn) Warn(QStringLiteral("Данные не найдены"));
            return;
        }
        SetCurrent(found->Col, found->Row);
        // Set after SetCurrent, which clears the selection, so that the found cell is drawn tinted
        // as a one-cell selection.
        grid_.SelExtending = true;  // the match is the only selected block
        grid_.SelStart = grid_.SelEnd = *found;
        viewport()->update();
    });
    d.exec();
}

void TSheetWidget::HideRows() {
    HideSelectedRows(grid_);
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::ShowRows() {
    ShowSelectedRows(grid_);
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::InsertRowAt(int row) {
    try {
        grid_.InsertRow(row);
    } catch (const std::exception& e) {
        if (Warn) Warn(QString::fromUtf8(e.what()));
        return;
    }
    updateScrollRanges();
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::DeleteCellsDialog() {
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("Удаление ячеек"));
    auto* layout = new QVBoxLayout(&d);
    auto* left = new QRadioButton(QStringLiteral("Ячейки, со сдвигом влево"), &d);
    auto* up = new QRadioButton(QStringLiteral("Ячейки, со сдвигом вверх"), &d);
    auto* rows = new QRadioButton(QStringLiteral("Строку"), &d);
    auto* cols = new QRadioButton(QStringLiteral("Столбец"), &d);
    left->setEnabled(false);  // shifting cells is not offered
    up->setEnabled(false);
    // Whole rows are the default; only rows or columns can be chosen.
    rows->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    for (QWidget* w :
         {static_cast<QWidget*>(left), static_cast<QWidget*>(up), static_cast<QWidget*>(rows),
          static_cast<QWidget*>(cols), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted) return;
    if (rows->isChecked())
        DeleteSelectedRows(grid_);
    else
        DeleteSelectedCols(grid_);
    updateScrollRanges();
    contentChanged();
    if (OnChange) OnChange();
}

QMenu* TSheetWidget::BuildPopupMenu(QWidget* parent) {
    auto* m = new QMenu(parent);
    // A whole-row selection disables the clipboard and format commands and shows Hide instead.
    const bool rows = grid_.SelRows;
    QAction* cut =
        m->addAction(QStringLiteral("Вырезать"), this, [this] { CopyToClipboard(true); });
    cut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* copy =
        m->addAction(QStringLiteral("Копировать"), this, [this] { CopyToClipboard(false); });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* paste =
        m->addAction(QStringLiteral("Вставить"), this, [this] { PasteFromClipboard(); });
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    cut->setEnabled(!rows);
    copy->setEnabled(!rows);
    paste->setEnabled(!rows && CanPaste());
    m->addSeparator();
    m->addAction(QStringLiteral("Поиск"), this, [this] { FindDialog(); })->setShortcut(Qt::Key_F3);
    m->addSeparator();
    m->addAction(QStringLiteral("Редактор функций"), this, [this] {
         FunctionEditor();
     })->setVisible(rawData_);
    m->addSeparator();
    m->addAction(QStringLiteral("Формат ячеек ..."), this, [this] {
         formatCells();
     })->setEnabled(!rows);
    m->addSeparator();
    QAction* hide = m->addAction(QStringLiteral("Скрыть"), this, [this] { HideRows(); });
    QAction* show = m->addAction(QStringLiteral("Показать"), this, [this] { ShowRows(); });
    hide->setVisible(rows);
    // Show appears only when the selected rows include a hidden one.
    show->setVisible(rows && SelectionHasHiddenRow(grid_));
    m->addSeparator();
    m->addAction(QStringLiteral("Добавить строку выше"), this,
                 [this] { InsertRowAt(grid_.ActiveRow); });
    m->addAction(QStringLiteral("Добавить строку ниже"), this,
                 [this] { InsertRowAt(grid_.ActiveRow + 1); });
    return m;
}

void TSheetWidget::formatCells() {
    if (grid_.SelRows) return;  // formats are not given to whole rows
    // Editing ends first so the dialog sees the committed text.
    EndEditing(false);
    TFormatCellsDialog d(grid_, this);
    // The dialog reports its problems through the same warning as the sheet.
    d.Warn = Warn;
    if (d.exec() != QDialog::Accepted) return;
    // Sizes or content may have changed, so ranges and the image are refreshed after acceptance.
    updateScrollRanges();
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::cellSizes() {
    EndEditing(false);
    TCellSizeDialog d(grid_, this);
    if (d.exec() != QDialog::Accepted) return;
    updateScrollRanges();
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::FunctionEditor() {
    EndEditing(false);
    TExpressionEditor d(grid_, this);
    if (d.exec() != QDialog::Accepted) return;
    updateScrollRanges();
    contentChanged();
    if (OnChange) OnChange();
}

void TSheetWidget::contextMenuEvent(QContextMenuEvent* e) {
    // Closes any editor before the menu acts on the selection.
    EndEditing(false);
    QMenu* m = BuildPopupMenu(this);
    // The menu frees itself when closed, since popup returns at once and nothing else keeps it.
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(e->globalPos());
}

}  // namespace zentra::report

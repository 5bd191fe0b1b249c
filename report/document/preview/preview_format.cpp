// The formatting toolbar and the formula bar of the preview window: every control applies to
// every selected cell, and both follow the current cell.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include "border_popup.h"
#include "colour_button.h"
#include "document/view/format_commands.h"
#include "document/view/qt/qt_canvas.h"
#include "document/view/qt/sheet_widget.h"
#include "preview_window.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// Used whenever the size box holds text that does not parse as a positive integer.
constexpr int kDefaultFontSize = 8;  // a size that is not a number

// Four short lines placed as the alignment puts text (0 left, 1 right, 2 centre, 3 justify).
QIcon AlignIcon(int horz) {
    // horz 1 right-aligns the lines to end at x 13, 2 centres them, and any other value starts
    // them at x 2. Short lines alternate with long ones except for justify. Centred, a 12 px line
    // starts at (16 - 12) / 2 = 2 and an 8 px line at 4.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    for (int i = 0; i < 4; ++i) {
        const int y = 3 + i * 3;
        const int len = (horz == 3 || i % 2 == 0) ? 12 : 8;
        const int x = horz == 1 ? 14 - len : horz == 2 ? (16 - len) / 2 : 2;
        p.drawLine(x, y, x + len - 1, y);
    }
    return QIcon(pm);
}

// A box with a bar at the top, middle or bottom (0 top, 2 middle, 1 bottom).
QIcon VertIcon(int vert) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    p.drawRect(1, 1, 13, 13);
    // vert 0 puts the bar at y 3, 2 at y 7, and any other value at y 11, in the same codes the
    // vertical alignment uses.
    const int y = vert == 0 ? 3 : vert == 2 ? 7 : 11;
    p.fillRect(4, y, 8, 2, Qt::black);
    return QIcon(pm);
}

// Joined cells: two cells with the line between them gone, arrows outwards.
QIcon JoinIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(1, 3, 13, 9);
    p.drawLine(4, 7, 11, 7);
    p.drawLine(4, 7, 6, 5);
    p.drawLine(4, 7, 6, 9);
    p.drawLine(11, 7, 9, 5);
    p.drawLine(11, 7, 9, 9);
    return QIcon(pm);
}

// The label of a style toggle in the letter of its name.
QAction* StyleAction(QObject* parent, const QString& letter, const QString& hint, QFont font) {
    // The font only styles the letter shown on the toolbar; the action is checkable so it can
    // mirror the current cell.
    auto* a = new QAction(letter, parent);
    a->setToolTip(hint);
    a->setFont(font);
    a->setCheckable(true);
    return a;
}

}  // namespace

// Builds the toolbar controls and wires each one to the selection. The controls are stored in
// members so that cellEntered can set them from the current cell.
void TfPreviewKelvoReport::createFormatBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Форматирование"));
    bar->setObjectName(QStringLiteral("Formatting"));
    cbFontName = new QComboBox(bar);
    cbFontName->setEditable(true);
    // NoInsert keeps typed names out of the list; a typed face is still applied through the Enter
    // handler below.
    cbFontName->setInsertPolicy(QComboBox::NoInsert);
    cbFontName->addItems(QFontDatabase::families());
    cbFontName->setMinimumContentsLength(16);
    cbFontName->setToolTip(QStringLiteral("Шрифт"));
    bar->addWidget(cbFontName);
    cbFontSize = new QComboBox(bar);
    cbFontSize->setEditable(true);
    cbFontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int s : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cbFontSize->addItem(QString::number(s));
    cbFontSize->setMinimumContentsLength(3);
    cbFontSize->setToolTip(QStringLiteral("Размер шрифта"));
    bar->addWidget(cbFontSize);

    connect(cbFontName, &QComboBox::textActivated, this, [this](const QString& name) {
        // showingCell_ blocks writing back while the toolbar is being synced to a cell, and a
        // blank name is ignored.
        if (showingCell_ || name.trimmed().isEmpty()) return;
        std::string bytes;
        try {
            // The document stores names in Windows-1251, and the conversion throws on a character
            // outside it, so such a face is dropped without touching any cell.
            bytes = text::utf16ToCp1251(name.trimmed().toStdU16String());
        } catch (const std::exception&) {
            return;  // a face the document cannot name is not offered to it
        }
        // bytes is captured by reference, which holds because applyToSelection runs the closure
        // before this slot returns.
        applyToSelection([&](TCellHandle& c) { c.SetFontName(bytes); });
    });
    auto applySize = [this] {
        if (showingCell_) return;
        bool ok = false;
        // The text is read from the box rather than from the signal, so one lambda serves both the
        // list and the Enter key: "12" gives 12, "abc" or "0" gives 8, and "2000" is clamped to
        // 1638.
        int size = cbFontSize->currentText().trimmed().toInt(&ok);
        if (!ok || size <= 0) size = kDefaultFontSize;
        size = std::min(size, 1638);
        applyToSelection([size](TCellHandle& c) { c.SetFontSize(size); });
    };
    connect(cbFontSize, &QComboBox::textActivated, this, applySize);
    connect(cbFontSize->lineEdit(), &QLineEdit::returnPressed, this, applySize);
    // Enter in the name field is routed through textActivated, so typed and picked names share one
    // path.
    connect(cbFontName->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { emit cbFontName->textActivated(cbFontName->currentText()); });

    bar->addSeparator();
    QFont bold, italic, underline;
    bold.setBold(true);
    italic.setItalic(true);
    underline.setUnderline(true);
    aBold = StyleAction(this, QStringLiteral("Ж"), QStringLiteral("Полужирный"), bold);
    aItalic = StyleAction(this, QStringLiteral("К"), QStringLiteral("Курсив"), italic);
    aUnderline = StyleAction(this, QStringLiteral("Ч"), QStringLiteral("Подчеркнутый"), underline);
    const std::pair<QAction*, uint8_t> styles[] = {
        {aBold, kFontBold}, {aItalic, kFontItalic}, {aUnderline, kFontUnderline}};
    for (const auto& [a, bit] : styles) {
        bar->addAction(a);
        // A structured binding cannot be captured by a lambda before C++20, so the bit is copied
        // first.
        const uint8_t b = bit;
        // on is the action's checked state after the click, so the bit is set or cleared on the
        // selection to match. The slot skips the showingCell_ check that applyToSelection makes.
        connect(a, &QAction::triggered, this, [this, b](bool on) {
            if (!FormattingAllowed(grid_)) return;
            batch_ = true;
            SetSelectionStyleBit(grid_, b, on);
            batch_ = false;
            gridChanged();
        });
    }

    bar->addSeparator();
    auto* horz = new QActionGroup(this);
    // Each QActionGroup is exclusive by default, so at most one alignment in it is checked; set is
    // a per-cell closure handed to applyToSelection.
    auto alignAction = [&](QActionGroup* group, const QString& hint, const QIcon& icon, auto set) {
        auto* a = new QAction(icon, hint, this);
        a->setCheckable(true);
        group->addAction(a);
        bar->addAction(a);
        connect(a, &QAction::triggered, this, [this, set] { applyToSelection(set); });
        return a;
    };
    // Horizontal codes are 0 left, 1 right, 2 centre and 3 justify; vertical codes are 0 top, 1
    // bottom and 2 middle. These are the codes cellEntered reads back.
    auto horzSet = [](uint8_t v) { return [v](TCellHandle& c) { c.SetHorzAlign(v); }; };
    auto vertSet = [](uint8_t v) { return [v](TCellHandle& c) { c.SetVertAlign(v); }; };
    aAlignLeft = alignAction(horz, QStringLiteral("По левому краю"), AlignIcon(0), horzSet(0));
    aAlignCenter = alignAction(horz, QStringLiteral("По центру"), AlignIcon(2), horzSet(2));
    aAlignRight = alignAction(horz, QStringLiteral("По правому краю"), AlignIcon(1), horzSet(1));
    aAlignJustify =
        alignAction(horz, QStringLiteral("Выровнять по ширине"), AlignIcon(3), horzSet(3));
    bar->addSeparator();
    auto* vert = new QActionGroup(this);
    aAlignTop = alignAction(vert, QStringLiteral("По верхнему краю"), VertIcon(0), vertSet(0));
    aAlignMiddle = alignAction(vert, QStringLiteral("По середине"), VertIcon(2), vertSet(2));
    aAlignBottom = alignAction(vert, QStringLiteral("По нижнему краю"), VertIcon(1), vertSet(1));

    bar->addSeparator();
    // The second argument is each button's automatic colour: black for text, white for fill and
    // black for borders.
    bFontColor = new TColourButton(TColourButton::EGlyph::Text, 0x000000,
                                   QStringLiteral("Цвет текста"), bar);
    bFillColor = new TColourButton(TColourButton::EGlyph::Fill, 0xFFFFFF,
                                   QStringLiteral("Цвет заливки"), bar);
    bFrameColor = new TColourButton(TColourButton::EGlyph::Frame, 0x000000,
                                    QStringLiteral("Цвет границ"), bar);
    connect(bFontColor, &TColourButton::Apply, this,
            [this](TColor c) { applyToSelection([c](TCellHandle& h) { h.SetFontColor(c); }); });
    connect(bFillColor, &TColourButton::Apply, this,
            [this](TColor c) { applyToSelection([c](TCellHandle& h) { h.SetFillColor(c); }); });
    connect(bFrameColor, &TColourButton::Apply, this,
            [this](TColor c) { applyToSelection([c](TCellHandle& h) { h.SetFrameColor(c); }); });
    for (TColourButton* b : {bFontColor, bFillColor, bFrameColor})
        bar->addWidget(b);

    bar->addSeparator();
    aJoin = new QAction(JoinIcon(), QStringLiteral("Объединить/Отменить объединение ячейки"), this);
    aJoin->setCheckable(true);
    bar->addAction(aJoin);
    // After the toggle, cellEntered resyncs the toolbar, so aJoin ends up checked by the cell's
    // actual join state rather than by the click alone.
    connect(aJoin, &QAction::triggered, this, [this] {
        if (!FormattingAllowed(grid_)) return;
        batch_ = true;
        ToggleSelectionJoin(grid_);
        batch_ = false;
        gridChanged();
        cellEntered();
    });
    aBorders = new QAction(BorderIcon(kOutlineThinBits), QStringLiteral("Границы"), this);
    bar->addAction(aBorders);
    // The toolbar makes a tool button for the action, which serves as the popup's anchor so the
    // popup opens just below it.
    bBorders_ = qobject_cast<QToolButton*>(bar->widgetForAction(aBorders));
    borderPopup_ = new TBorderPopup(this);
    // Edge, All and None choices from the popup arrive here and are applied to the selection in
    // one batch with one refresh.
    borderPopup_->OnApply = [this](uint32_t edges, uint8_t style, EBorderApply how) {
        if (!FormattingAllowed(grid_)) return;
        batch_ = true;
        ApplySelectionBorders(grid_, edges, style, how);
        batch_ = false;
        gridChanged();
    };
    connect(aBorders, &QAction::triggered, this, [this] {
        if (!FormattingAllowed(grid_)) return;
        // The popup starts from the active cell's frames, so new edges are added to what that cell
        // already has.
        borderPopup_->Open(bBorders_, grid_.GetActiveCell().Frames());
    });
}

void TfPreviewKelvoReport::createFormulaBar(QWidget* holder) {
    auto* row = new QWidget(holder);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 0);
    lCellName = new QLabel(row);
    lCellName->setMinimumWidth(64);
    lCellName->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    lCellName->setAlignment(Qt::AlignCenter);
    eCellText = new QLineEdit(row);
    line->addWidget(lCellName);
    line->addWidget(eCellText, 1);
    // The static_cast requires holder's layout to be a QBoxLayout; the row is appended after
    // whatever it already holds.
    static_cast<QBoxLayout*>(holder->layout())->addWidget(row);
    // textEdited fires only for the user's typing, so showing a cell raises no change.
    connect(eCellText, &QLineEdit::textEdited, this, &TfPreviewKelvoReport::formulaTextEdited);
}

// Typing in the formula bar writes the cell at once.
void TfPreviewKelvoReport::formulaTextEdited(const QString& text) {
    std::string bytes;
    try {
        // A character outside Windows-1251 makes the conversion throw. The field is then put back
        // to the last text that converted; setText does not emit textEdited, so the restore does
        // not re-enter this slot.
        bytes = text::utf16ToCp1251(text.toStdU16String());
    } catch (const std::exception&) {
        eCellText->setText(lastGoodCellText_);
        if (sheet_->Warn)
            sheet_->Warn(
                QStringLiteral("Этот символ нельзя сохранить в документе: документ "
                               "хранит только символы кодовой страницы Windows-1251."));
        return;
    }
    // Only the active cell is written, and lastGoodCellText_ follows each accepted edit, so a
    // later rejection undoes just that keystroke.
    lastGoodCellText_ = text;
    grid_.GetActiveCell().SetText(bytes);
}

// Toolbar and formula bar show the current cell.
void TfPreviewKelvoReport::cellEntered() {
    // While showingCell_ is true, slots that check it return early, so setting the controls below
    // writes nothing back to the cells.
    showingCell_ = true;
    TCellHandle c = grid_.GetActiveCell();
    lCellName->setText(QString::fromStdString(CellName(grid_.ActiveCol, grid_.ActiveRow)));
    // Seeding lastGoodCellText_ here lets a rejected character restore the cell's own text.
    lastGoodCellText_ = FromCp1251(c.Text());
    eCellText->setText(lastGoodCellText_);
    cbFontName->setCurrentText(FromCp1251(c.FontName()));
    cbFontSize->setCurrentText(QString::number(c.FontSize()));
    // setChecked on a QAction emits toggled, not triggered, so these calls do not reach the style
    // slots.
    aBold->setChecked(c.FontStyle() & kFontBold);
    aItalic->setChecked(c.FontStyle() & kFontItalic);
    aUnderline->setChecked(c.FontStyle() & kFontUnderline);
    // Horizontal codes other than 1 to 3 show as left, and vertical codes other than 1 and 2 show
    // as top.
    switch (c.HorzAlign()) {
        case 1:
            aAlignRight->setChecked(true);
            break;
        case 2:
            aAlignCenter->setChecked(true);
            break;
        case 3:
            aAlignJustify->setChecked(true);
            break;
        default:
            aAlignLeft->setChecked(true);
            break;
    }
    switch (c.VertAlign()) {
        case 1:
            aAlignBottom->setChecked(true);
            break;
        case 2:
            aAlignMiddle->setChecked(true);
            break;
        default:
            aAlignTop->setChecked(true);
            break;
    }
    // SetColour shows each colour without emitting Apply.
    bFontColor->SetColour(c.FontColor());
    bFillColor->SetColour(c.FillColor());
    bFrameColor->SetColour(c.FrameColor());
    aJoin->setChecked(c.IsJoined());
    showingCell_ = false;
    // UpdateActions runs after the guard is dropped.
    UpdateActions();
}

// One batch over the selection, one refresh after it.
void TfPreviewKelvoReport::applyToSelection(const std::function<void(TCellHandle&)>& apply) {
    // Nothing changes while the controls are being synced or when FormattingAllowed refuses the
    // grid.
    if (showingCell_ || !FormattingAllowed(grid_)) return;
    batch_ = true;
    ForEachSelectedCell(grid_, apply);
    batch_ = false;
    gridChanged();
}

}  // namespace zentra::report

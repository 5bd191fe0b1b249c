// The cell format and cell size dialogs.
#include "cell_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDial>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "document/kelvo_grid.h"
#include "qt_canvas.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// OK and Cancel at the bottom of a dialog.
QDialogButtonBox* OkCancel(QDialog* d) {
    // Only Cancel gets a Russian caption; OK keeps Qt's own text. Accepted goes to
    // QDialog::accept, which both dialogs here override, so OK runs their Apply before closing.
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

// The index of the checked button of a radio row.
template <size_t N>
int Checked(QRadioButton* const (&buttons)[N]) {
    // Returns the position of the first checked button, which is the stored alignment code listed
    // in the header; when none is checked it answers 0, the first choice.
    for (size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    return 0;
}

}  // namespace

// Reads the active cell once and records its values in the initial fields. Changes later compares
// the widgets against these, so a field the user leaves alone is not written back to the cells.
TFormatCellsDialog::TFormatCellsDialog(TKelvoGrid& grid, QWidget* parent)
    : QDialog(parent), grid_(grid) {
    setWindowTitle(QStringLiteral("Формат ячеек"));
    setMinimumWidth(460);  // all tab captions readable
    TCellHandle cell = grid.GetActiveCell();
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs);

    // Data format: the edit and the grid's named formats; a double click takes a format.
    auto* formatPage = new QWidget;
    auto* fl = new QVBoxLayout(formatPage);
    fl->addWidget(new QLabel(QStringLiteral("Формат:")));
    // The format is kept decoded as a QString so Changes can compare it with the edit's text
    // without encoding; only a changed format is converted back to CP1251.
    initialFormat_ = FromCp1251(cell.DataFormat());
    DataFormat = new QLineEdit(initialFormat_);
    fl->addWidget(DataFormat);
    Catalogue = new QListWidget;
    // Each catalogue entry is listed by its text before the first '=', e.g. "Money=0.00" appears
    // as "Money", while the whole entry is stored in the item's UserRole and is what a double
    // click puts into the edit.
    for (const std::string& entry : grid.DataFormatCatalogue()) {
        const QString whole = FromCp1251(entry);
        auto* item = new QListWidgetItem(whole.section(QLatin1Char('='), 0, 0), Catalogue);
        item->setData(Qt::UserRole, whole);
    }
    fl->addWidget(Catalogue);
    connect(Catalogue, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        DataFormat->setText(item->data(Qt::UserRole).toString());
    });
    Tabs->addTab(formatPage, QStringLiteral("Формат данных"));

    // Appearance: fill colour, wrapping, joining and the text angle with its dial.
    auto* viewPage = new QWidget;
    auto* vl = new QFormLayout(viewPage);
    FillButton = new QPushButton;
    FillButton->setMinimumWidth(80);
    // The colour dialog opens on the current fill; cancelling it returns an invalid colour, which
    // leaves the fill as it was.
    connect(FillButton, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(fill_), this, QStringLiteral("Цвет"));
        if (c.isValid()) SetFillColor(ColorOf(c.red(), c.green(), c.blue()));
    });
    // SetFillColor also sets fill_, so fill_ equals initialFill_ until the user picks a colour,
    // and an untouched fill is not reported as a change.
    initialFill_ = cell.FillColor();
    SetFillColor(initialFill_);
    vl->addRow(QStringLiteral("Цвет заливки:"), FillButton);
    WordWrap = new QCheckBox(QStringLiteral("Автоматический перенос по словам"));
    initialWrap_ = (cell.Options() & kOptWordWrap) != 0;
    WordWrap->setChecked(initialWrap_);
    vl->addRow(WordWrap);
    Join = new QCheckBox(QStringLiteral("Объединение ячеек"));
    initialJoin_ = cell.IsJoined();
    Join->setChecked(initialJoin_);
    vl->addRow(Join);
    Angle = new QSpinBox;
    Angle->setRange(-90, 90);
    Angle->setSuffix(QStringLiteral("°"));
    // Clamped to the spin box's range of -90 to 90 degrees before it is shown; e.g. a stored 120
    // is displayed as 90.
    initialAngle_ = std::clamp(cell.Angle(), -90, 90);
    AngleDial = new QDial;
    AngleDial->setRange(-90, 90);
    AngleDial->setNotchesVisible(true);
    AngleDial->setFixedSize(80, 80);
    // Spin box and dial drive each other, and the loop ends because each emits valueChanged only
    // when its value actually changes. The links are made before the first setValue so the dial
    // also starts at the cell's angle.
    connect(Angle, &QSpinBox::valueChanged, AngleDial, &QDial::setValue);
    connect(AngleDial, &QDial::valueChanged, Angle, &QSpinBox::setValue);
    Angle->setValue(initialAngle_);
    initialAngle_ = cell.Angle();  // an angle outside the dial's range stays unless changed
    vl->addRow(QStringLiteral("Ориентация текста:"), Angle);
    vl->addRow(QString(), AngleDial);
    Tabs->addTab(viewPage, QStringLiteral("Вид"));

    // Alignment: vertical and horizontal choices in the order the cell stores them.
    auto* alignPage = new QWidget;
    auto* al = new QVBoxLayout(alignPage);
    auto* vbox = new QGroupBox(QStringLiteral("По вертикали"));
    auto* vbl = new QVBoxLayout(vbox);
    const QString vNames[] = {QStringLiteral("По верхнему краю"), QStringLiteral("По нижнему краю"),
                              QStringLiteral("По середине")};
    for (int i = 0; i < 3; ++i)
        vbl->addWidget(Vert[i] = new QRadioButton(vNames[i]));
    // The stored code is capped at the last button so an out-of-range value cannot index past the
    // array; e.g. a stored 5 checks the third button and becomes 2, the value Changes compares
    // against.
    initialVert_ = std::min<int>(cell.VertAlign(), 2);
    Vert[initialVert_]->setChecked(true);
    auto* hbox = new QGroupBox(QStringLiteral("По горизонтали"));
    auto* hbl = new QVBoxLayout(hbox);
    const QString hNames[] = {QStringLiteral("По левому краю"), QStringLiteral("По правому краю"),
                              QStringLiteral("По центру"), QStringLiteral("По ширине")};
    for (int i = 0; i < 4; ++i)
        hbl->addWidget(Horz[i] = new QRadioButton(hNames[i]));
    // Same cap for the four horizontal choices: any stored value above 3 shows as justified.
    initialHorz_ = std::min<int>(cell.HorzAlign(), 3);
    Horz[initialHorz_]->setChecked(true);
    al->addWidget(vbox);
    al->addWidget(hbox);
    al->addStretch();
    Tabs->addTab(alignPage, QStringLiteral("Выравнивание"));

    layout->addWidget(OkCancel(this));
}

// Shows the fill colour on the button.
void TFormatCellsDialog::SetFillColor(TColor c) {
    fill_ = c;
    FillButton->setStyleSheet(
        QStringLiteral("background-color: %1").arg(ToQColor(c).name(QColor::HexRgb)));
}

// Builds the change set field by field, filling an optional only where a widget differs from its
// initial value, so an untouched dialog yields an empty set.
std::optional<TFormatChanges> TFormatCellsDialog::Changes() {
    TFormatChanges ch;
    if (DataFormat->text() != initialFormat_) {
        // The format must be stored in CP1251. A character outside that code page makes the
        // conversion throw, and then the whole change set is dropped after the warning, not
        // applied without the format.
        try {
            ch.DataFormat = text::utf16ToCp1251(DataFormat->text().toStdU16String());
        } catch (const text::EncodingError&) {
            if (Warn)
                Warn(
                    QStringLiteral("Формат данных содержит символы, которые нельзя сохранить "
                                   "в документе."));
            return std::nullopt;
        }
    }
    if (fill_ != initialFill_) ch.FillColor = fill_;
    if (WordWrap->isChecked() != initialWrap_) ch.WordWrap = WordWrap->isChecked();
    if (Angle->value() != initialAngle_) ch.Angle = Angle->value();
    // The checked button's position is the stored alignment code, so it is written as it is.
    if (Checked(Vert) != initialVert_) ch.VertAlign = static_cast<uint8_t>(Checked(Vert));
    if (Checked(Horz) != initialHorz_) ch.HorzAlign = static_cast<uint8_t>(Checked(Horz));
    if (Join->isChecked() != initialJoin_) ch.Join = Join->isChecked();
    return ch;
}

// Returns false both when Changes refused the input and when ApplyFormatChanges threw; the
// exception's text is shown through Warn when it is set.
bool TFormatCellsDialog::Apply() {
    const auto ch = Changes();
    if (!ch) return false;
    try {
        ApplyFormatChanges(grid_, *ch);
    } catch (const std::exception& e) {
        if (Warn) Warn(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// The dialog closes only on a successful Apply, so after a refused format the user stays in the
// dialog to correct it.
void TFormatCellsDialog::accept() {
    if (Apply()) QDialog::accept();
}

// Both spin boxes show centimetres converted from grid size units, limited to what 2 and 65535
// units convert to. They start from the active column's drawn width and the active row's drawn
// height.
TCellSizeDialog::TCellSizeDialog(TKelvoGrid& grid, QWidget* parent) : QDialog(parent), grid_(grid) {
    setWindowTitle(QStringLiteral("Размер ячеек"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto spin = [](int units) {
        auto* s = new QDoubleSpinBox;
        s->setRange(SizeToCm(2), SizeToCm(65535));
        s->setDecimals(2);
        s->setSingleStep(0.1);
        s->setSuffix(QStringLiteral(" см"));
        s->setValue(SizeToCm(units));
        return s;
    };
    Width = spin(grid.DrawnColWidth(grid.ActiveCol));
    Height = spin(grid.DrawnRowHeight(grid.ActiveRow));
    form->addRow(QStringLiteral("Ширина ячейки"), Width);
    form->addRow(QStringLiteral("Высота ячейки"), Height);
    layout->addLayout(form);
    WholeDocument = new QRadioButton(QStringLiteral("Применить ко всему документу"));
    Selection = new QRadioButton(QStringLiteral("Применить к области выделения"));
    // Applying to the selection is offered only for a block selection that is being extended and
    // is not made of whole rows; otherwise that choice is disabled and the whole document is
    // preselected.
    const bool block = grid.SelExtending && !grid.SelRows;
    Selection->setEnabled(block);
    (block ? Selection : WholeDocument)->setChecked(true);
    layout->addWidget(WholeDocument);
    layout->addWidget(Selection);
    layout->addWidget(OkCancel(this));
}

// The scope follows the checked radio button and falls back to the current cell when neither is
// checked. The centimetre values are converted back to size units before ApplyCellSizes.
void TCellSizeDialog::Apply() {
    const ESizeScope scope = WholeDocument->isChecked() ? ESizeScope::WholeDocument
                             : Selection->isChecked()   ? ESizeScope::Selection
                                                        : ESizeScope::CurrentCell;
    ApplyCellSizes(grid_, SizeFromCm(Width->value()), SizeFromCm(Height->value()), scope);
}

// Apply returns nothing, so there is no failure path and the dialog always closes after it.
void TCellSizeDialog::accept() {
    Apply();
    QDialog::accept();
}

}  // namespace zentra::report

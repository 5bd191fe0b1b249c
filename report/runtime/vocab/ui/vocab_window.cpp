// The directory look-up window; see vocab_window.h.
#include "vocab_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cassert>

#include "dataset.h"
#include "dbgrid_ex.h"
#include "text/cp1251.h"
#include "vocab_core.h"

namespace kelvo::vocab {
namespace {

using zentra::data::FieldDef;
using zentra::data::FieldKind;
using zentra::data::Value;

// A cp1251 text of the driver as a widget text; null reads as empty.
QString fromCp1251(const char* text) {
    return text ? QString::fromStdU16String(zentra::text::cp1251ToUtf16(text)) : QString();
}

QString fieldName(int column) {
    return QStringLiteral("C%1").arg(column);
}

}  // namespace

TfVocab::TfVocab(MorvaneVocabTable& table, QWidget* parent) : QDialog(parent), table_(table) {
    assert(table.column_count >= 1 && table.row_count >= 0);
    setObjectName("fVocab");
    const QString caption = fromCp1251(table.caption);
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Справочник") : caption);
    rows_.reserve(static_cast<size_t>(table.row_count));
    for (int r = 0; r < table.row_count; ++r) {
        QStringList row;
        for (int c = 0; c < table.column_count; ++c)
            row << fromCp1251(table.cells[static_cast<size_t>(r) * table.column_count + c]);
        rows_.push_back(std::move(row));
    }
    chosen_.assign(table.chosen, table.chosen + table.row_count);
    // One row only: an earlier choice of several rows means nothing here.
    if (!table.multi_select && std::count(chosen_.begin(), chosen_.end(), 1) > 1) {
        const auto first = std::find(chosen_.begin(), chosen_.end(), 1);
        std::fill(first + 1, chosen_.end(), 0);
    }
    onRefusal = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    buildWidgets();
    fillData();
    // Start on the first row chosen before, so the user sees the earlier choice.
    const auto firstChosen = std::find(chosen_.begin(), chosen_.end(), 1);
    if (firstChosen != chosen_.end()) goToRow(static_cast<int>(firstChosen - chosen_.begin()));
    updateButtons();
}

TfVocab::~TfVocab() {
    // The grid is a child and goes with the window; detach it before the data set goes.
    grid_->setDataSet(nullptr);
}

void TfVocab::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Поиск:"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName("edSearch");
    search_->setPlaceholderText(QStringLiteral("часть названия или кода"));
    search_->setClearButtonEnabled(true);
    label->setBuddy(search_);
    searchRow->addWidget(label);
    searchRow->addWidget(search_, 1);
    layout->addLayout(searchRow);

    std::vector<FieldDef> fields;
    fields.push_back({"ROWNO", "", FieldKind::Integer, 0, -1, true, false});
    for (int c = 0; c < table_.column_count; ++c) {
        FieldDef f;
        f.name = fieldName(c).toStdString();
        f.label = fromCp1251(table_.titles[c]).toStdString();
        f.kind = FieldKind::Text;
        f.readOnly = true;
        fields.push_back(std::move(f));
    }
    ds_ = std::make_unique<zentra::data::MemoryDataSet>(std::move(fields));

    grid_ = new zentra::grid::DBGridEx(this);
    grid_->setObjectName("dbgVocab");
    grid_->readOnly = true;
    // A list to choose from: no editing, and the window's own line counts the rows.
    auto options = zentra::grid::GridOptions::defaults();
    for (auto o : {zentra::grid::GridOption::Delete, zentra::grid::GridOption::Insert,
                   zentra::grid::GridOption::Print, zentra::grid::GridOption::CalcSum,
                   zentra::grid::GridOption::EditColumnProp, zentra::grid::GridOption::MoveCol,
                   zentra::grid::GridOption::StatusLine})
        options.set(o, false);
    options.set(zentra::grid::GridOption::MultiSelect, table_.multi_select != 0);
    grid_->setOptions(options);
    const QFontMetrics fm(grid_->font());
    for (int c = 0; c < table_.column_count; ++c) {
        auto& col = grid_->addColumn(fieldName(c));
        col.setCaption({fromCp1251(table_.titles[c])});
        col.readOnly = true;
        if (table_.right_aligned[c]) col.alignment = Qt::AlignRight;
        // Wide enough for the title and the first rows' texts, within reason.
        int width = fm.horizontalAdvance(fromCp1251(table_.titles[c])) + 16;
        const int sample = std::min<int>(table_.row_count, 500);
        for (int r = 0; r < sample; ++r)
            width = std::max(width, fm.horizontalAdvance(rows_[static_cast<size_t>(r)][c]) + 12);
        col.setWidth(std::clamp(width, 50, 360));
    }
    grid_->setDataSet(ds_.get());
    if (table_.multi_select) {
        // The grid paints its current row grey while the search line has the focus, marked
        // or not; a marked current row keeps a light blue so the user still sees the mark.
        grid_->onDrawColumnData = [this](zentra::grid::GridColumn&, zentra::grid::CellLook& look) {
            if (look.row == ds_->recNo() && !grid_->hasFocus() &&
                grid_->marks().isSelected(ds_->bookmarkAt(look.row)))
                look.background = QColor(153, 201, 239);
        };
    }
    layout->addWidget(grid_, 1);

    auto* bottom = new QHBoxLayout;
    count_ = new QLabel(this);
    count_->setObjectName("lCount");
    bottom->addWidget(count_, 1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName("bOK");
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName("bCancel");
    bottom->addWidget(ok_);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    if (table_.multi_select) {
        auto* hint = new QLabel(
            QStringLiteral("Отметить запись: Пробел или Insert; все записи: Ctrl+Insert; "
                           "снять все отметки: Shift+Insert"),
            this);
        hint->setObjectName("lHint");
        hint->setWordWrap(true);
        layout->insertWidget(2, hint);
    }

    connect(search_, &QLineEdit::textChanged, this, &TfVocab::setFilter);
    connect(ok_, &QPushButton::clicked, this, &TfVocab::accept);
    connect(cancel, &QPushButton::clicked, this, &TfVocab::reject);
    search_->installEventFilter(this);
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    resize(620, 440);
    search_->setFocus();
}

// Refills the data set with the rows that pass the search line, and marks the chosen ones.
void TfVocab::fillData() {
    const QString filter = search_->text().trimmed();
    std::vector<std::vector<Value>> rows;
    shown_.clear();
    for (size_t r = 0; r < rows_.size(); ++r) {
        const QStringList& texts = rows_[r];
        if (!filter.isEmpty() && std::none_of(texts.begin(), texts.end(), [&](const QString& t) {
                return t.contains(filter, Qt::CaseInsensitive);
            })) {
            continue;
        }
        std::vector<Value> values;
        values.reserve(texts.size() + 1);
        values.emplace_back(static_cast<int64_t>(r));
        for (const QString& t : texts)
            values.emplace_back(t.toStdString());
        rows.push_back(std::move(values));
        shown_.push_back(static_cast<int>(r));
    }
    ds_->close();
    ds_->setInitialRows(std::move(rows));
    ds_->open();
    ds_->recordCount();  // every row fetched, so that each has its bookmark
    if (table_.multi_select) {
        for (size_t i = 0; i < shown_.size(); ++i) {
            if (chosen_[static_cast<size_t>(shown_[i])])
                grid_->marks().select(ds_->bookmarkAt(static_cast<int>(i)), true);
        }
    }
    grid_->viewport()->update();
}

// Reads the grid's marks of the shown rows into the choice; hidden rows keep theirs.
void TfVocab::syncMarksToChoice() {
    if (!table_.multi_select || !ds_->isOpen()) return;
    for (size_t i = 0; i < shown_.size(); ++i) {
        chosen_[static_cast<size_t>(shown_[i])] =
            grid_->marks().isSelected(ds_->bookmarkAt(static_cast<int>(i))) ? 1 : 0;
    }
}

void TfVocab::setFilter(const QString& text) {
    if (search_->text() != text) {
        search_->setText(text);  // comes back here through textChanged
        return;
    }
    const int current = currentRow();
    syncMarksToChoice();
    fillData();
    if (current < 0 || !goToRow(current)) ds_->first();
    updateButtons();
}

int TfVocab::currentRow() const {
    if (!ds_->isOpen() || shown_.empty() || ds_->recNo() < 0) return -1;
    return static_cast<int>(ds_->value(0).toInt());
}

bool TfVocab::goToRow(int row) {
    const auto it = std::find(shown_.begin(), shown_.end(), row);
    if (it == shown_.end()) return false;
    return ds_->moveTo(static_cast<int>(it - shown_.begin()));
}

void TfVocab::toggleCurrentMark() {
    if (!table_.multi_select || currentRow() < 0) return;
    const auto b = ds_->bookmark();
    grid_->marks().select(b, !grid_->marks().isSelected(b));
    grid_->moveRecord(1);
    grid_->viewport()->update();
    updateButtons();
}

std::vector<uint8_t> TfVocab::pendingChoice() {
    syncMarksToChoice();
    std::vector<uint8_t> choice(rows_.size(), 0);
    if (table_.multi_select) choice = chosen_;
    if (std::find(choice.begin(), choice.end(), 1) == choice.end()) {
        const int current = currentRow();
        if (current >= 0) choice[static_cast<size_t>(current)] = 1;
    }
    return choice;
}

void TfVocab::updateButtons() {
    syncMarksToChoice();
    const auto marked = std::count(chosen_.begin(), chosen_.end(), 1);
    QString text = QStringLiteral("Записей: %1 из %2").arg(shown_.size()).arg(rows_.size());
    if (table_.multi_select) text += QStringLiteral("; отмечено: %1").arg(marked);
    count_->setText(text);
    ok_->setEnabled(currentRow() >= 0 || (table_.multi_select && marked > 0));
}

// OK: the choice goes back into the table, unless its keys would not fit the caller's buffer.
void TfVocab::accept() {
    const std::vector<uint8_t> choice = pendingChoice();
    if (std::find(choice.begin(), choice.end(), 1) == choice.end()) return;
    const std::vector<int32_t> keyBytes(table_.key_bytes, table_.key_bytes + table_.row_count);
    if (keyListBytes(keyBytes, choice.data()) > static_cast<size_t>(table_.result_capacity)) {
        onRefusal(QStringLiteral("Выбрано слишком много записей: их коды не помещаются в буфер "
                                 "результата (%1 байт). Снимите отметку с части записей.")
                      .arg(table_.result_capacity + 1));
        return;
    }
    std::copy(choice.begin(), choice.end(), table_.chosen);
    QDialog::accept();
}

// Keys of the search line move the grid's cursor; Enter and a double click choose; Space marks.
bool TfVocab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == search_) {
            switch (key->key()) {
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    QApplication::sendEvent(grid_, event);
                    return true;
                default:
                    break;
            }
        } else if (watched == grid_) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                accept();
                return true;
            }
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
                table_.multi_select) {
                toggleCurrentMark();
                return true;
            }
            // Insert and its shifted forms are the grid's own marking keys.
            QTimer::singleShot(0, this, [this] { updateButtons(); });
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == grid_->viewport()) {
        // On the data only: a double click on the titles is the grid's own business.
        const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        if (y >= grid_->captionHeight() + grid_->headerHeight())
            QTimer::singleShot(0, this, [this] { accept(); });
    } else if (event->type() == QEvent::MouseButtonRelease && watched == grid_->viewport()) {
        QTimer::singleShot(0, this, [this] { updateButtons(); });
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kelvo::vocab

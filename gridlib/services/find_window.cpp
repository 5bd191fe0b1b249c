/*
 * Builds and runs the find window. It shows one labelled input per grid column with activeFind,
 * placed at fixed pixel positions, plus three options and two buttons. Every change to an input or
 * option goes through changed(), which clears foundBefore_ and refreshes the Find button.
 * aFindExecute collects the filled inputs and passes them to GridServices::find. It keeps
 * foundBefore_, so the next press continues from the found record instead of starting a new
 * search.
 */
#include "find_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "grid_services.h"
#include "message_box.h"
#include "record_search.h"

namespace zentra::grid {

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Labels sit right-aligned in a 240-px strip, inputs start at x = 250, and rows are 24 px apart.
// For example, the third input's top is 5 + 2 * 24 = 53.
constexpr int kLabelLeft = 5, kLabelWidth = 240, kInputLeft = 250, kInputWidth = 150, kRowStep = 24;

}  // namespace

TfSinglFind::TfSinglFind(GridServices& services, QWidget* parent)
    : QDialog(parent), svc_(services) {
    setWindowTitle(QStringLiteral("Поиск данных"));
    auto* inputsPanel = new QWidget;
    DBGridEx& g = svc_.grid();
    int top = 5;
    for (int i = 0; i < g.columnCount(); ++i) {
        GridColumn& c = g.column(i);
        if (!c.activeFind) continue;
        auto* label = new QLabel(serviceCaption(c).trimmed(), inputsPanel);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(kLabelLeft, top, kLabelWidth, 21);
        // The input keeps the grid column index, not its position among the inputs, because
        // columns without activeFind are skipped.
        Input in{i, nullptr, nullptr};
        if (c.columnType == ColumnType::PickList) {
            in.list = new QComboBox(inputsPanel);
            in.list->addItem(QStringLiteral("нет условия"));
            for (const PickListItem& it : c.pickList.items())
                in.list->addItem(utf8(it.pickListText) + QLatin1Char(' '));
            in.list->setGeometry(kInputLeft, top, kInputWidth, 21);
            connect(in.list, &QComboBox::currentIndexChanged, this, [this] { changed(); });
        } else {
            in.edit = new QLineEdit(inputsPanel);
            in.edit->setFrame(true);
            if (c.columnType == ColumnType::MaskText) in.edit->setInputMask(c.editMask);
            in.edit->setGeometry(kInputLeft, top, kInputWidth, 21);
            connect(in.edit, &QLineEdit::textChanged, this, [this] { changed(); });
        }
        inputs_.push_back(in);
        top += kRowStep;
    }
    // Sized to hold every input row with a 5-pixel margin.
    inputsPanel->setMinimumSize(kInputLeft + kInputWidth + 5, top + 5);

    whole_ = new QCheckBox(QStringLiteral("Только значение целиком"));
    case_ = new QCheckBox(QStringLiteral("Учитывать регистр"));
    first_ = new QCheckBox(QStringLiteral("Искать сначала"));
    // Searching from the first record starts checked.
    first_->setChecked(true);
    for (QCheckBox* b : {whole_, case_, first_})
        connect(b, &QCheckBox::toggled, this, [this] { changed(); });
    find_ = new QPushButton(QStringLiteral("Искать"));
    close_ = new QPushButton(QStringLiteral("Закрыть"));
    // Without autoDefault, Enter clicks no button and reaches keyPressEvent, which runs the
    // search.
    find_->setAutoDefault(false);
    close_->setAutoDefault(false);
    connect(find_, &QPushButton::clicked, this, [this] { aFindExecute(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::hide);

    auto* options = new QHBoxLayout;
    options->addWidget(whole_);
    options->addWidget(case_);
    options->addWidget(first_);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(find_);
    buttons->addWidget(close_);
    auto* bottom = new QWidget;
    auto* bl = new QVBoxLayout(bottom);
    bl->addLayout(options);
    bl->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(inputsPanel, 1);
    layout->addWidget(bottom);
    // The inputs' height plus the bottom strip, capped at half the screen.
    int h = top + 5 + bottom->sizeHint().height();
    if (const QScreen* s = screen()) h = std::min(h, s->availableGeometry().height() / 2);
    resize(std::max(kInputLeft + kInputWidth + 10, bottom->sizeHint().width()), h);
    // The default not-found box; setNotFoundBox can replace it.
    notFound_ = [this] {
        gridlib::showMessage(this, gridlib::MessageKind::Warning, QStringLiteral("Внимание !"),
                             QStringLiteral("Запись не найдена"));
    };
    updateActions();
}

void TfSinglFind::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!inputs_.empty()) {
        // Focuses the first input, whichever kind it is.
        QWidget* w = inputs_.front().list ? static_cast<QWidget*>(inputs_.front().list)
                                          : static_cast<QWidget*>(inputs_.front().edit);
        w->setFocus();
    }
}

// Any change of an input or an option starts the next search afresh.
void TfSinglFind::changed() {
    foundBefore_ = false;
    updateActions();
}

void TfSinglFind::updateActions() {
    bool any = false;
    for (const Input& in : inputs_)
        any = any || (in.list ? in.list->currentIndex() > 0 : !in.edit->text().trimmed().isEmpty());
    find_->setEnabled(any);
}

// F3 and Enter search, Esc closes (hides).
void TfSinglFind::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_F3:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            aFindExecute();
            return;
        case Qt::Key_Escape:
            hide();
            return;
        default:
            QDialog::keyPressEvent(e);
    }
}

bool TfSinglFind::aFindExecute() {
    // The button's enabled state guards F3 and Enter too.
    if (!find_->isEnabled()) return false;
    std::vector<std::pair<int, std::string>> values;
    for (const Input& in : inputs_) {
        if (in.list) {
            // The item's position counted from 1; the search compares the item's stored value.
            if (in.list->currentIndex() > 0)
                values.push_back({in.column, std::to_string(in.list->currentIndex())});
        } else {
            // A masked edit's blanks are not part of the value.
            const QString t =
                in.edit->inputMask().isEmpty() ? in.edit->text() : in.edit->text().trimmed();
            // Blank-only text is skipped, so an untouched masked edit takes no part in the search.
            if (!t.trimmed().isEmpty()) values.push_back({in.column, t.toStdString()});
        }
    }
    // The two check boxes become the option bits passed to the search; with neither checked,
    // options is 0.
    const unsigned options = (whole_->isChecked() ? kSearchPrefix : 0u) |
                             (case_->isChecked() ? kSearchCaseSensitive : 0u);
    bool found = false;
    try {
        // Starts a new search unless the last press found a record and nothing has changed since.
        found = svc_.find(values, options, first_->isChecked(), !foundBefore_);
    } catch (const std::exception& e) {
        svc_.ui().ShowError(e.what());
        return false;
    }
    // A miss resets the flag, so the next press starts a new search.
    foundBefore_ = found;
    // notFound_ may be empty, in which case a miss shows nothing.
    if (!found && notFound_) notFound_();
    return found;
}

}  // namespace zentra::grid

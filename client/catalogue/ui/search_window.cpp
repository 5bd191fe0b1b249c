/*
 * A tool window collects part of a name, a price comparison with a price, and attribute text, then
 * runs the product search. Each edit re-evaluates searchEnabled to enable the find action and the
 * button. Return in a field, or the button, triggers the action, which builds a SearchRequest,
 * runs runProductSearch under a wait cursor and shows the count. A bad price arrives as
 * std::invalid_argument; it is shown through showMessage and focus moves to the price field. Form
 * settings are loaded on the first show and saved on every hide.
 */
#include "search_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "form_setup.h"
#include "product_search.h"

namespace zentra::catalogue {

namespace {

std::string text(const QLineEdit* e) {
    return e->text().toStdString();
}

}  // namespace

TfFindProducts::TfFindProducts(db::Database& db, const QString& programFolder, const QString& user,
                               QWidget* parent)
    : QWidget(parent, Qt::Tool), db_(db) {
    setObjectName("fFindProducts");
    setWindowTitle(QStringLiteral("Поиск товаров"));
    auto* form = new QFormLayout;
    eName = new QLineEdit(this);
    eName->setObjectName("eName");
    eName->setPlaceholderText(QStringLiteral("часть наименования"));
    form->addRow(QStringLiteral("Наименование:"), eName);
    auto* priceRow = new QHBoxLayout;
    cbPrice = new QComboBox(this);
    cbPrice->setObjectName("cbPrice");
    // The first three entries mean equal, greater and less, in this order.
    cbPrice->addItems(
        {QStringLiteral("равна"), QStringLiteral("больше"), QStringLiteral("меньше")});
    // Equal is the default. aFindExecute maps index 1 to Greater, index 2 to Less and any other
    // index to Equal.
    cbPrice->setCurrentIndex(0);
    ePrice = new QLineEdit(this);
    ePrice->setObjectName("ePrice");
    ePrice->setPlaceholderText(QStringLiteral("например 12,50"));
    priceRow->addWidget(cbPrice);
    priceRow->addWidget(ePrice, 1);
    form->addRow(QStringLiteral("Цена:"), priceRow);
    eAttributes = new QLineEdit(this);
    eAttributes->setObjectName("eAttributes");
    form->addRow(QStringLiteral("Характеристики:"), eAttributes);

    aFind = new QAction(QStringLiteral("Найти"), this);
    aFind->setObjectName("aFind");
    connect(aFind, &QAction::triggered, this, &TfFindProducts::aFindExecute);
    bFind = new QPushButton(QStringLiteral("Найти"), this);
    bFind->setObjectName("bFind");
    bFind->setDefault(true);
    // The button and Return in the fields only trigger aFind, so while the action is disabled the
    // trigger does nothing.
    connect(bFind, &QPushButton::clicked, aFind, &QAction::trigger);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName("bClose");
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    lFound = new QLabel(this);
    lFound->setObjectName("lFound");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lFound, 1);
    buttons->addWidget(bFind);
    buttons->addWidget(close);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addStretch(1);
    lay->addLayout(buttons);
    for (QLineEdit* e : {eName, ePrice, eAttributes}) {
        connect(e, &QLineEdit::textChanged, this, &TfFindProducts::aFindUpdate);
        connect(e, &QLineEdit::returnPressed, aFind, &QAction::trigger);
    }
    resize(420, 170);
    // Sets the enabled state of the find action and button for the empty fields.
    aFindUpdate();
    // Assigned after the constructor's own aFindUpdate; callers can replace it, for example to
    // answer messages without a box.
    showMessage = [this](const std::string& t) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(t));
    };
    // The settings object is created here, but loading waits for the first showEvent.
    setup_ = std::make_unique<formsetup::TNxFormSetup>(programFolder, user);
}

TfFindProducts::~TfFindProducts() = default;

void TfFindProducts::aFindUpdate() {
    // The combo isn't read here and the comparison is fixed at Equal. Changing the comparison
    // alone therefore never re-evaluates the enabled state.
    search::SearchRequest r{text(eName), search::PriceComparison::Equal, text(ePrice),
                            text(eAttributes)};
    const bool on = search::searchEnabled(r);
    aFind->setEnabled(on);
    bFind->setEnabled(on);
}

void TfFindProducts::aFindExecute() {
    search::SearchRequest r;
    r.name = text(eName);
    r.price = text(ePrice);
    r.attributes = text(eAttributes);
    r.comparison = cbPrice->currentIndex() == 1   ? search::PriceComparison::Greater
                   : cbPrice->currentIndex() == 2 ? search::PriceComparison::Less
                                                  : search::PriceComparison::Equal;
    // Checked again because aFindExecute is a public slot and can be called while the action is
    // disabled.
    if (!search::searchEnabled(r)) return;
    long long found = 0;
    {
        // The Restore guard's destructor restores the cursor on every exit from this block,
        // including the early return after a bad price.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            // Only std::invalid_argument is caught; any other exception propagates after the guard
            // has restored the cursor.
            found = search::runProductSearch(db_, r);
        } catch (const std::invalid_argument& e) {
            lFound->clear();
            if (showMessage) showMessage(e.what());
            ePrice->setFocus();
            return;
        }
    }
    // Reached only after a search that ran. The label, onSearched and the nothing-found message
    // all use the same count.
    lFound->setText(QStringLiteral("Найдено: %1").arg(found));
    if (onSearched) onSearched(found);
    if (found == 0 && showMessage) showMessage(search::kNothingFoundText);
}

void TfFindProducts::showEvent(QShowEvent* e) {
    if (!loaded_) {
        loaded_ = true;
        // The stored placement is applied once, over the default 420x170 size set in the
        // constructor.
        setup_->load(*this);
    }
    QWidget::showEvent(e);
}

void TfFindProducts::hideEvent(QHideEvent* e) {
    // Saved on every hide, and closing the window is one of them.
    setup_->save(*this);
    QWidget::hideEvent(e);
}

}  // namespace zentra::catalogue

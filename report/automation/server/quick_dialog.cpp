/*
 * Builds the report properties dialog from the exchange record and writes the user's choices back
 * into that same record. The constructor fills each widget from the record, putting defaults in
 * empty fields. All widgets are parented to the dialog or its font group, so Qt deletes them with
 * it. TakeOver copies the widget state into the record's fixed fields and cuts texts only at whole
 * UTF-8 characters.
 */
#include "quick_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "qt_quick_abi.h"

namespace kelvo::automation {

namespace {

// Copies a text into a fixed field of the exchange record, cut to whole UTF-8 characters.
template <size_t N>
void Put(char (&field)[N], const QString& text) {
    QByteArray bytes = text.toUtf8();
    // N - 1 keeps one byte for the terminator.
    qsizetype n = std::min<qsizetype>(bytes.size(), N - 1);
    // Steps back while the byte at the cut is a continuation byte (10xxxxxx). If a two-byte letter
    // starts at 4094 in a 4096 field, n falls from 4095 to 4094 and the letter is dropped whole.
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, bytes.constData(), static_cast<size_t>(n));
    field[n] = '\0';
}

}  // namespace

// The font list is every family the font database knows; the name stays editable, so a font
// this machine lacks ("Times New Roman" on many) is kept as typed and drawn by fontconfig's
// nearest match.
TfQuickReportOptions::TfQuickReportOptions(const KelvoQuickDialogData& data, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Параметры отчета"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Название отчета:"), this));
    eTitle_ = new QLineEdit(QString::fromUtf8(data.title), this);
    eTitle_->setMinimumWidth(380);
    root->addWidget(eTitle_);
    cbFrames_ = new QCheckBox(QStringLiteral("Рисовать обрамление для ячеек с данными"), this);
    cbFrames_->setChecked(data.frames != 0);
    root->addWidget(cbFrames_);
    cbTotals_ = new QCheckBox(QStringLiteral("Считать итоги по числовым полям"), this);
    cbTotals_->setChecked(data.totals != 0);
    root->addWidget(cbTotals_);

    auto* fontGroup = new QGroupBox(QStringLiteral("Шрифт"), this);
    auto* fontRow = new QHBoxLayout(fontGroup);
    cbFont_ = new QComboBox(fontGroup);
    cbFont_->setEditable(true);
    cbFont_->addItems(QFontDatabase::families());
    const QString name = QString::fromUtf8(data.fontName);
    // An empty name shows "Times New Roman"; any other name is kept as given, even one the list
    // lacks.
    cbFont_->setEditText(name.isEmpty() ? QStringLiteral("Times New Roman") : name);
    cbFont_->setMinimumWidth(240);
    fontRow->addWidget(cbFont_, 1);
    cbSize_ = new QComboBox(fontGroup);
    cbSize_->setEditable(true);
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 26, 30, 36, 48, 64, 72})
        cbSize_->addItem(QString::number(size));
    const QString size = QString::fromUtf8(data.fontSize);
    // An empty size or "0" shows "10"; any other text is kept, even one that is not in the list.
    cbSize_->setEditText(size.isEmpty() || size == QLatin1String("0") ? QStringLiteral("10")
                                                                      : size);
    fontRow->addWidget(cbSize_);
    root->addWidget(fontGroup);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok =
        buttons->addButton(QStringLiteral("Сформировать"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept and reject end exec() with Accepted or Rejected, which the caller maps to 1 or 0.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
}

void TfQuickReportOptions::TakeOver(KelvoQuickDialogData& data) const {
    Put(data.title, eTitle_->text());
    // Font name and size are trimmed, so surrounding blanks never reach the record; the title is
    // kept as typed.
    Put(data.fontName, cbFont_->currentText().trimmed());
    Put(data.fontSize, cbSize_->currentText().trimmed());
    // Stored as 1 or 0 in the int flags.
    data.frames = cbFrames_->isChecked();
    data.totals = cbTotals_->isChecked();
}

}  // namespace kelvo::automation

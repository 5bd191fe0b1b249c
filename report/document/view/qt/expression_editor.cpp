// The function editor and its parameter dialog.
#include "expression_editor.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QVBoxLayout>

#include "document/kelvo_grid.h"
#include "qt_canvas.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// The "if" button's text. Because it contains '(', InsertText sends it through AskParameters, so
// the user fills in the condition and both branches before anything is inserted.
const QString kConditionTemplate =
    QStringLiteral("if (<условие>;<выражение если верно>;<выражение если не верно>) ");

// Brackets and the SUM and ROUND functions stand out in the expression.
class TExpressionHighlighter : public QSyntaxHighlighter {
  public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

  protected:
    // Each text block is scanned on its own with a regular expression built once. Every bracket
    // and the whole words SUM and ROUND, in any letter case, turn bold dark blue; the word
    // boundaries keep, e.g., SUMMARY plain.
    void highlightBlock(const QString& text) override {
        static const QRegularExpression words(QStringLiteral("[()]|\\bSUM\\b|\\bROUND\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        QTextCharFormat f;
        f.setForeground(Qt::darkBlue);
        f.setFontWeight(QFont::Bold);
        for (auto it = words.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), f);
        }
    }
};

// Converts a UTF-8 std::string, the encoding of catalogue texts, parameter names and filled
// templates. Cell text is CP1251 instead and goes through FromCp1251.
QString U(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

TAddFunctionDialog::TAddFunctionDialog(const QString& templ, QWidget* parent)
    : QDialog(parent), templ_(templ) {
    setWindowTitle(QStringLiteral("Добавить функцию"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral(" Параметры функции "));
    auto* form = new QFormLayout(box);
    // One row per parameter name, in the order TemplateParameters gives them. Inputs keeps that
    // order, which Result relies on when it hands the values to FillTemplate.
    for (const std::string& name : TemplateParameters(templ.toStdString())) {
        auto* edit = new QLineEdit;
        edit->setMinimumWidth(240);
        form->addRow(U(name) + QLatin1Char(':'), edit);
        Inputs.push_back(edit);
    }
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Collects the inputs' texts as UTF-8 in row order and lets FillTemplate write them in place of
// the template's parameters; an empty input is passed on as an empty string.
QString TAddFunctionDialog::Result() const {
    std::vector<std::string> values;
    for (const QLineEdit* e : Inputs)
        values.push_back(e->text().toStdString());
    return U(FillTemplate(templ_.toStdString(), values));
}

TExpressionEditor::TExpressionEditor(TKelvoGrid& grid, QWidget* parent)
    : QDialog(parent), grid_(grid), catalogue_(ParseFunctionCatalogue(BuiltinFunctionCatalogue())) {
    setWindowTitle(QStringLiteral("Редактор выражений"));
    // The default hooks show a message box and run the parameter dialog modally; replacing them,
    // as tests do, avoids any modal window. AskParameters answers nothing when its dialog is
    // cancelled.
    ShowError = [this](const QString& caption, const QString& text) {
        QMessageBox::warning(this, caption, text);
    };
    AskParameters = [this](const QString& templ) -> std::optional<QString> {
        TAddFunctionDialog d(templ, this);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.Result();
    };
    TCellHandle cell = grid.GetActiveCell();
    auto* layout = new QVBoxLayout(this);

    // The editor starts from the active cell's text decoded from CP1251, and Apply encodes it
    // back.
    Expression = new QPlainTextEdit(FromCp1251(cell.Text()));
    Expression->setMinimumSize(480, 90);
    // The highlighter is parented to the text document, which owns it and deletes it.
    new TExpressionHighlighter(Expression->document());
    layout->addWidget(Expression);

    // Operator buttons and the condition template, inserted at the caret.
    auto* ops = new QHBoxLayout;
    // The operators carry their surrounding spaces into the text while the button caption is
    // trimmed; none of them contains '(', so they are inserted without asking for parameters.
    for (const char* op :
         {" + ", " - ", " * ", " / ", ">", "<", "<>", "=", " and ", " or ", ">=", "<="}) {
        const QString text = QString::fromLatin1(op);
        auto* b = new QPushButton(text.trimmed());
        b->setMaximumWidth(42);
        connect(b, &QPushButton::clicked, this, [this, text] { InsertText(text); });
        ops->addWidget(b);
    }
    Condition = new QPushButton(QStringLiteral("if"));
    Condition->setMaximumWidth(42);
    connect(Condition, &QPushButton::clicked, this, [this] { InsertText(kConditionTemplate); });
    ops->addWidget(Condition);
    ops->addStretch();
    layout->addLayout(ops);

    // The catalogue: categories, their functions, the chosen function's text and description.
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Категория")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Функция")), 0, 1);
    Categories = new QListWidget;
    Functions = new QListWidget;
    for (const TFunctionCategory& c : catalogue_)
        Categories->addItem(U(c.Name));
    lists->addWidget(Categories, 1, 0);
    lists->addWidget(Functions, 1, 1);
    layout->addLayout(lists);
    FunctionText = new QLabel;
    Description = new QLabel;
    Description->setWordWrap(true);
    Description->setMinimumHeight(48);
    Description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* info = new QFormLayout;
    info->addRow(QStringLiteral("Функция:"), FunctionText);
    info->addRow(QStringLiteral("Описание:"), Description);
    layout->addLayout(info);
    connect(Categories, &QListWidget::currentRowChanged, this,
            [this](int row) { showCategory(row); });
    // A cleared or empty list reports row -1, which is ignored. Otherwise the row indexes the
    // functions of the current category in the order showCategory listed them.
    connect(Functions, &QListWidget::currentRowChanged, this, [this](int row) {
        const int cat = Categories->currentRow();
        if (cat < 0 || row < 0) return;
        const TCatalogueFunction& f =
            catalogue_[static_cast<size_t>(cat)].Functions[static_cast<size_t>(row)];
        FunctionText->setText(U(f.Text));
        Description->setText(U(f.Description));
    });
    // A double click inserts the function's text; a text with '(' first asks for its parameters.
    connect(Functions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
        const int cat = Categories->currentRow(), row = Functions->currentRow();
        if (cat < 0 || row < 0) return;
        InsertText(
            U(catalogue_[static_cast<size_t>(cat)].Functions[static_cast<size_t>(row)].Text));
    });
    // Selecting the first category fires currentRowChanged, which fills the function list through
    // showCategory.
    if (!catalogue_.empty()) Categories->setCurrentRow(0);

    DuringBuild = new QRadioButton(QStringLiteral("Вычислять во время формирования документа"));
    AfterBuild = new QRadioButton(QStringLiteral("Вычислять после формирования документа"));
    ((cell.Options() & kOptCalcAfterBuild) ? AfterBuild : DuringBuild)->setChecked(true);
    layout->addWidget(DuringBuild);
    layout->addWidget(AfterBuild);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // A button with the action role does not close the dialog, so a syntax check leaves the editor
    // open.
    Check = buttons->addButton(QStringLiteral("Проверить синтаксис"), QDialogButtonBox::ActionRole);
    connect(Check, &QPushButton::clicked, this, [this] { CheckSyntax(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Lists the functions of a category.
void TExpressionEditor::showCategory(int row) {
    // Clearing the function list makes it report row -1, which the handler ignores, so the text
    // and description labels are cleared here explicitly; a row outside the catalogue leaves the
    // list empty.
    Functions->clear();
    FunctionText->clear();
    Description->clear();
    if (row < 0 || static_cast<size_t>(row) >= catalogue_.size()) return;
    for (const TCatalogueFunction& f : catalogue_[static_cast<size_t>(row)].Functions)
        Functions->addItem(U(f.Name));
}

// Only text containing '(' is treated as a template. Without an AskParameters hook it is inserted
// as given.
void TExpressionEditor::InsertText(const QString& text) {
    QString piece = text;
    if (text.contains(QLatin1Char('('))) {
        const auto filled = AskParameters ? AskParameters(text) : std::optional<QString>(text);
        if (!filled) return;
        piece = *filled;
    }
    // Works on the whole text as UTF-16, the same units as the cursor position, so the caret,
    // clamped to the text length, indexes the string directly.
    std::u16string all = Expression->toPlainText().toStdU16String();
    size_t caret = static_cast<size_t>(Expression->textCursor().position());
    caret = std::min(caret, all.size());
    InsertAtCaret(all, caret, piece.toStdU16String());
    // Replacing the whole text resets the cursor, so it is put back at the position caret holds
    // after InsertAtCaret. Focus returns to the editor so the user can keep typing.
    Expression->setPlainText(QString::fromStdU16String(all));
    QTextCursor cursor = Expression->textCursor();
    cursor.setPosition(static_cast<int>(caret));
    Expression->setTextCursor(cursor);
    Expression->setFocus();
}

// The syntax checker takes CP1251 bytes, so the text is encoded first, and a character outside
// that code page is reported under the syntax error caption. A returned error text, also CP1251,
// is decoded for display; true means no error.
bool TExpressionEditor::CheckSyntax() {
    const auto caption = QStringLiteral("Ошибка в синтаксисе функции !");
    std::string source;
    try {
        source = text::utf16ToCp1251(Expression->toPlainText().toStdU16String());
    } catch (const text::EncodingError&) {
        if (ShowError)
            ShowError(caption, QStringLiteral("Выражение содержит символы, которые нельзя "
                                              "сохранить в документе."));
        return false;
    }
    if (const auto error = CheckFormulaSyntax(grid_, source)) {
        if (ShowError) ShowError(caption, FromCp1251(*error));
        return false;
    }
    return true;
}

// The text is encoded, then stored. The option byte is touched only after SetText succeeds, so any
// failure leaves the cell's calculation choice as it was.
bool TExpressionEditor::Apply() {
    std::string text;
    try {
        text = text::utf16ToCp1251(Expression->toPlainText().toStdU16String());
    } catch (const text::EncodingError&) {
        if (ShowError)
            ShowError(windowTitle(), QStringLiteral("Выражение содержит символы, которые нельзя "
                                                    "сохранить в документе."));
        return false;
    }
    TCellHandle cell = grid_.GetActiveCell();
    try {
        cell.SetText(text);
    } catch (const std::exception& e) {
        if (ShowError) ShowError(windowTitle(), QString::fromUtf8(e.what()));
        return false;
    }
    // Only the calc-after-build bit is set or cleared; the cell's other option bits are kept.
    const uint8_t opts = cell.Options();
    cell.SetOptions(AfterBuild->isChecked() ? (opts | kOptCalcAfterBuild)
                                            : static_cast<uint8_t>(opts & ~kOptCalcAfterBuild));
    return true;
}

// Closes only when Apply succeeded, so the user can correct a refused expression.
void TExpressionEditor::accept() {
    if (Apply()) QDialog::accept();
}

}  // namespace zentra::report

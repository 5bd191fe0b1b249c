// The function editor ("Редактор выражений") over the current cell, and its "Добавить функцию"
// dialog that asks for a template's parameters. Thin Qt views over expression_tools.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "document/view/expression_tools.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace zentra::report {

class TKelvoGrid;

// One labelled input per "<parameter>" of a template.
class TAddFunctionDialog : public QDialog {
  public:
    TAddFunctionDialog(const QString& templ, QWidget* parent = nullptr);
    // The template with the inputs written in place of its parameters.
    QString Result() const;
    std::vector<QLineEdit*> Inputs;

  private:
    QString templ_;
};

class TExpressionEditor : public QDialog {
  public:
    TExpressionEditor(TKelvoGrid& grid, QWidget* parent = nullptr);

    // Inserts a text at the caret (a blank in front unless after a blank or "("); a template
    // with "(" first asks for its parameters, and nothing is inserted when that is cancelled.
    void InsertText(const QString& text);
    // Runs the expression through the formula evaluator; an error is shown. Answers soundness.
    bool CheckSyntax();
    // Writes the expression and the calculation choice into the current cell; false (with a
    // message) when the text holds a character the document cannot store.
    bool Apply();
    void accept() override;

    // Shows an error with its caption (replaced by tests).
    std::function<void(const QString& caption, const QString& text)> ShowError;
    // Asks for the parameters of a template; nothing when cancelled (replaced by tests).
    std::function<std::optional<QString>(const QString& templ)> AskParameters;

    QPlainTextEdit* Expression;
    QRadioButton *DuringBuild, *AfterBuild;
    QListWidget *Categories, *Functions;
    QLabel *FunctionText, *Description;
    QPushButton* Check;
    QPushButton* Condition;

  private:
    void showCategory(int row);
    TKelvoGrid& grid_;
    std::vector<TFunctionCategory> catalogue_;
};

}  // namespace zentra::report

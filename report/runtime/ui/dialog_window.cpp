// TGenForm: the result belongs to the window, not to the way it was closed, so a close box or
// Esc after a doNone button leaves doNone.
#include "dialog_window.h"

#include "text/cp1251.h"

namespace kelvo::dialogs {

TGenForm::TGenForm(QWidget* parent) : QDialog(parent) {
    setProperty("kelvoClass", QStringLiteral("TGenForm"));
}

Component* TGenForm::find(std::string_view name) {
    for (auto& c : components_)
        if (zentra::text::equalsNoCase(c.name, name)) return &c;
    return nullptr;
}

void TGenForm::showEvent(QShowEvent* event) {
    for (auto& c : components_) {
        if (c.className != "TEventButton" || !c.object) continue;
        auto* b = static_cast<TEventButton*>(c.object.data());
        QObject::disconnect(b, &QPushButton::clicked, this, nullptr);
        QObject::connect(b, &QPushButton::clicked, this, [this, b] { eventButtonClicked(b); });
    }
    QDialog::showEvent(event);
}

void TGenForm::eventButtonClicked(TEventButton* button) {
    result_ = button->DoOnClick;
    if (result_ != doNone) close();
}

}  // namespace kelvo::dialogs

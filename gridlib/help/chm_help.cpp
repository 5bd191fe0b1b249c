// TChmHelp; see chm_help.h.
#include "chm_help.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include "help_source.h"
#include "help_window.h"

namespace zentra::help {

TChmHelp::TChmHelp(QWidget* owner) : QObject(owner), owner_(owner) {
    setObjectName("ChmHelp");
    programFolder = QCoreApplication::applicationDirPath().toStdString();
    action_ = new QAction(QStringLiteral("Справка"), owner);
    action_->setObjectName("aChmHelp");
    action_->setShortcut(QKeySequence(Qt::Key_F1));
    action_->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action_);
    connect(action_, &QAction::triggered, this, [this] { ShowDefaultPage(); });
}

TChmHelp::~TChmHelp() = default;

THelpWindow* TChmHelp::window() const {
    return window_.data();
}

std::filesystem::path TChmHelp::helpFile() const {
    return helpFilePath(programFolder, FileName.toStdString(), ExePath);
}

// The help is opened afresh at every call, so that a file replaced by an update is read anew.
bool TChmHelp::ShowHelp(const QString& page) {
    std::shared_ptr<const HelpSource> source;
    try {
        source = openHelp(helpFile());
    } catch (const HelpError&) {
        return false;  // like a missing file: nothing is shown
    }
    if (!source || !source->read(helpUrl(page).path().toStdString())) return false;
    auto* w = window_ ? window_.data() : new THelpWindow(owner_);
    w->setHelpSource(source);
    w->setHomePage(DefaultPage);
    window_ = w;
    w->showPage(page);
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

}  // namespace zentra::help

// TDataSelectDialog: a read-only field with a button that runs the lookup ("справочник") of a
// database driver library and shows the text the user chose.
#pragma once

#include <QWidget>

#include <string>

class QLineEdit;
class QToolButton;

namespace kelvo::dialogs {

class TDataSelectDialog : public QWidget {
  public:
    explicit TDataSelectDialog(QWidget* parent = nullptr);
    ~TDataSelectDialog() override;

    // Published properties; texts are cp1251 as the driver receives them.
    std::string DBDriver = "Morvane.dll";
    std::string DBConnection;
    std::string SQL;
    std::string Fields;
    bool MultiSelect = false;
    std::string Caption;

    // Runs the lookup: loads the driver the first time and calls its DBExecuteVocab. Throws
    // std::runtime_error (UTF-8) with the two lookup messages; nothing else changes then.
    void lookup();
    // The same from the button and the keys: an error is shown in a message box.
    void lookupShowingErrors();

    bool chosen() const { return chosen_; }
    // The text shown (UTF-8 in the widget), and the driver's result text (its key fields).
    QString text() const;
    void setText(const QString& text);
    const std::string& resultText() const { return result_; }
    QLineEdit* edit() const { return edit_; }
    QToolButton* button() const { return button_; }

    // Where lookup errors go: a message box over the window, unless a host (the answering hook
    // of unattended runs) puts another place.
    static void (*errorSink)(QWidget* window, const QString& message);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* edit_;
    QToolButton* button_;
    void* driver_ = nullptr;
    bool chosen_ = false;
    std::string result_;
};

// Where a driver named by a report may be loaded from: a bare file name only, found in the
// program folder or the library folder (exact name first, then one differing in letter case).
// Empty when the name has a folder part or no such file exists.
std::string resolveDriverPath(const std::string& name, const std::string& programFolder,
                              const std::string& libraryFolder);

}  // namespace kelvo::dialogs

// The update wizard without its window: the connection page and its Next (local network or a
// dial-up entry), the HTTP or FTP transfer of the first step, the offers read from
// "updates.xml", the list page "updatelist.htm", the check boxes, and the download of the
// checked updates with their installation and record. The wizard window and the
// `zentra-update` command both drive this class; it talks to them through RetrievalView.
//
// An update is recorded as installed only after the installer reported success, so a failed
// installation is offered again next time. Names the server chooses for files are accepted
// only as plain base names.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_services.h"
#include "dialup.h"
#include "installer.h"
#include "transfer.h"

namespace zentra::db {
class Database;
}

namespace zentra::updates {

// Pages of the wizard.
enum WizardPage {
    kPageConnection = 0,
    kPageProgress = 1,
    kPageResult = 3,
    kPageError = 4,
    kPageList = 5
};

class ServerSettings;

class RetrievalView : public InstallerView {
  public:
    virtual void showPage(int page) {}
    virtual void nextButton(bool visible, bool enabled) {}
    virtual void closeEnabled(bool enabled) {}
    virtual void busy(bool on) {}  // the hourglass while a transfer runs
    virtual void offersChanged() {}
};

// The wizard's one-shot timer (a window timer in the window, a queue in the command).
class WizardTimer {
  public:
    virtual ~WizardTimer() = default;
    virtual void start(int ms, std::function<void()> fire) = 0;
};

// A timer for programs without an event loop: callbacks wait in a queue until run() takes
// them, sleeping for their intervals (and stopping early when the cancel flag rises).
class QueuedTimer : public WizardTimer {
  public:
    explicit QueuedTimer(const std::atomic<bool>* cancel = nullptr) : cancel_(cancel) {}
    void start(int ms, std::function<void()> fire) override;
    void run();

  private:
    const std::atomic<bool>* cancel_;
    std::vector<std::pair<int, std::function<void()>>> queue_;
};

// Installs a package file; true when it was installed. `unpacked` receives the files a kind 4
// package unpacked.
using PackageInstallFn = std::function<bool(const std::filesystem::path& package, int kind,
                                            bool deleteAfter, std::vector<std::string>& unpacked)>;

// One offered update, as shown in the list.
struct UpdateOffer {
    long long fid = 0;
    std::string number, name, date, comments, file;
    int kind = 4;
    bool checked = false;
};

// "Остатки" 1, "Обновление программы" 2, "Изображения" 3, anything else 4.
int updateKindOf(const std::string& text);

class UpdateRetrieval {
  public:
    UpdateRetrieval(db::Database& db, app::ProgramFolders folders, RetrievalView& view,
                    IDialupManager& dialup, WizardTimer& timer, PackageInstallFn install);
    ~UpdateRetrieval();

    TransferTimeouts timeouts;
    int dialWaitMs = 1000;        // delay between a dial-up state event and the reaction
    int connectedPauseMs = 5000;  // pause after the connection is made, before the transfer
    const std::atomic<bool>* cancel = nullptr;
    TransferProgress* extraProgress = nullptr;  // also told of every transfer report

    // The connection page: the kind and entry from the ini file; the view shows the entries.
    void openConnectionPage();
    bool useDialup = false;
    int selectedEntry = -1;
    // Writes the connection kind and the chosen entry's name back to the ini file.
    void saveConnection();

    // Next on the connection page.
    void next();
    // Next on the list page: downloads, installs and records the checked updates. True when
    // every checked update was downloaded and installed.
    bool fetchChecked();
    // A check box of the list page.
    void setChecked(long long fid, bool checked);

    // The offers of the last list, in list order.
    std::vector<UpdateOffer> offers() const;
    int checkedCount() const { return checked_; }
    // The page the wizard shows, and whether the last step succeeded.
    int page() const { return page_; }
    bool succeeded() const { return succeeded_; }
    bool newsAdded() const { return newsAdded_; }
    // The list page's bytes (cp1251) from the current offers; also written by the first step.
    std::string listPageBytes() const;
    std::filesystem::path listPagePath() const;

  private:
    void onDialEvent(const DialEvent& event);
    void onWaitTimer();
    void transfer();
    void httpTransfer(ServerSettings& s);
    void ftpFirstStep(ServerSettings& s);
    void readUpdateList();
    void writeListPage();
    bool fetchRow(FtpSession& session, const UpdateOffer& row);
    bool install(const std::filesystem::path& package, int kind, std::vector<std::string>& files);
    void record(const UpdateOffer& row, const std::vector<std::string>& files);
    void dropOffer(long long fid);
    void line(const std::string& text);  // log and result box
    void setPage(int page);
    void finish(bool ok);
    FtpOptions ftpOptions(ServerSettings& s) const;
    TransferOptions transferOptions() const;

    db::Database& db_;
    app::ProgramFolders folders_;
    RetrievalView& view_;
    IDialupManager& dialup_;
    WizardTimer& timer_;
    PackageInstallFn install_;
    class ProgressRelay;
    std::unique_ptr<ProgressRelay> progress_;
    int page_ = kPageConnection;
    int checked_ = 0;
    int lastState_ = -2;  // last dial state reported; -1 after an error
    bool dialled_ = false;
    bool succeeded_ = false;
    bool newsAdded_ = false;
    std::string dialError_;
};

// The history page "updatelist.htm" (cp1251 bytes) of the installed updates.
std::string historyPageBytes(db::Database& db, const app::ProgramFolders& folders);
void writeHistoryPage(db::Database& db, const app::ProgramFolders& folders);

// The installed updates, oldest first.
struct InstalledUpdate {
    long long fid = 0;
    std::string number, name, date, comments, file, setupDate;
    int kind = 4;
    std::vector<std::string> files;  // FUPDATEDATA lines
};
std::vector<InstalledUpdate> installedUpdates(db::Database& db);

}  // namespace zentra::updates

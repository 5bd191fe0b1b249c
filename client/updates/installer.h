// Installs one update package into the catalogue database and the program folders. The whole
// package runs in one transaction, committed when every member went through and rolled back
// on a fatal error, so a failed installation leaves the catalogue as it was. The window (or
// the command-line tool) follows the work through InstallerView.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_services.h"
#include "package_reader.h"
#include "price_export.h"

namespace zentra::db {
class Database;
class Transaction;
class Statement;
}  // namespace zentra::db

namespace pugi {
class xml_node;
}

namespace zentra::updates {

class UpdateDocument;

// What the installing page shows. Every call happens on the installer's thread; `pump` lets
// a window repaint (callers decide how often it does anything).
class InstallerView {
  public:
    virtual ~InstallerView() = default;
    virtual void logLine(const std::string& line) {}
    virtual void resultLine(const std::string& line) {}
    virtual void header(const std::string& text) {}
    virtual void fileName(const std::string& text) {}
    virtual void fileSize(const std::string& text) {}
    virtual void progressMax(uint64_t max) {}
    virtual void progress(uint64_t position) {}
    virtual void error(const std::string& text) {}
    virtual void finished() {}
    virtual void pump() {}
};

class PackageInstaller {
  public:
    PackageInstaller(db::Database& db, app::ProgramFolders folders, InstallerView& view);
    ~PackageInstaller();

    std::string packagePath;
    PackageLimits limits;
    PriceExportMethod exportMethod = PriceExportMethod::Joined;

    // Installs the package at packagePath; true when it was installed. `kind` 1 adds the
    // counters to the result; `deleteAfter` removes the package file in every case.
    bool install(int kind, bool deleteAfter);

    long long updatedCount() const { return updated_; }
    long long addedCount() const { return added_; }
    bool newsAdded() const { return newsAdded_; }
    const std::vector<std::string>& unpackedFiles() const { return unpackedFiles_; }
    const std::vector<std::string>& log() const { return log_; }
    const std::string& lastError() const { return lastError_; }

  private:
    void run();
    void logLine(const std::string& line);
    void advance();
    void addToMax(uint64_t n);
    void ensureStandardFolders();
    void processMember(const PackageMember& member);
    void processUpdateXml(const PackageMember& member);
    void processTop100(const PackageMember& member);
    void processProductFile(const PackageMember& member, bool picture);
    void loadPriceList(const pugi::xml_node& update);
    long long storeGroup(const pugi::xml_node& element, long long parent);
    void storeProduct(const pugi::xml_node& element, long long group);
    void loadNews(const pugi::xml_node& news);
    void loadBanners(const pugi::xml_node& banners);
    void unpackFiles(const pugi::xml_node& files);
    void unpackAppUpdate(const std::string& name);
    bool savePicture(const std::string& source, const std::filesystem::path& folder,
                     const std::string& name);
    void exportPrices();
    void saveLog();
    db::Statement& statement(int slot, std::string_view sql);

    db::Database& db_;
    app::ProgramFolders folders_;
    InstallerView& view_;
    PackageReader reader_;
    std::unique_ptr<db::Transaction> tr_;
    std::vector<std::unique_ptr<db::Statement>> statements_;
    std::vector<std::string> log_;
    std::vector<std::string> unpackedFiles_;
    std::string createDate_;
    std::string lastError_;
    long long updated_ = 0;
    long long added_ = 0;
    bool newsAdded_ = false;
    bool pricesLoaded_ = false;
    uint64_t max_ = 0;
    uint64_t position_ = 0;
};

}  // namespace zentra::updates

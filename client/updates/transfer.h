// File transfers over HTTP and FTP (libcurl), without windows. Every transfer writes into a
// temporary file beside its target and renames it into place only when the whole body
// arrived, so a failure, a timeout or a cancel leaves no partial file behind. Progress goes to
// an injected sink (at most one report every `progressIntervalMs`, plus the last one) and a
// cancel flag is polled from curl's progress hook; neither callback lets an exception through.
//
// FTP runs over one easy handle and so over one control connection for the whole session:
// log in, change to a folder, ask sizes, RETR or STOR files, QUIT. Data connections are active
// (PORT; never PASV, no EPRT), as the update and order servers expect.
//
// Gateways. HTTP goes through the proxy host and port when one is given; the proxy is always
// set explicitly (empty when off) with an empty no-proxy list, so http_proxy/no_proxy in the
// environment never override the settings. FTP uses a transparent gateway ("firewall"): the
// control connection is opened to the gateway's host and port, which relays it to the update
// server, and the ordinary log-in of the server follows. Gateway log-ins are not sent (there is
// no FTP command that carries them to a transparent relay), like proxy log-ins over HTTP.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zentra::updates {

struct TransferTimeouts {
    long connectSeconds = 30;  // TCP connect plus the server's greeting
    long stallSeconds = 60;    // no byte in either direction for this long fails the step
};

// Where a transfer reports its position. Calls happen on the transferring thread.
class TransferProgress {
  public:
    virtual ~TransferProgress() = default;
    // `total` is 0 when unknown.
    virtual void transferred(uint64_t done, uint64_t total) = 0;
};

enum class TransferStatus {
    Ok,
    ConnectFailed,  // host not reached, refused, or no greeting in time
    LoginFailed,
    FolderMissing,
    FileMissing,  // 550 on RETR/SIZE, or HTTP 404
    HttpStatus,   // any other non-2xx HTTP status
    TimedOut,
    Cancelled,
    TooLarge,      // more bytes than the cap
    SizeMismatch,  // the received length differs from SIZE
    LocalFile,     // the local file could not be written or read
    Failed,        // any other transfer error
};

struct TransferResult {
    TransferStatus status = TransferStatus::Failed;
    std::string detail;   // curl's or the server's text, for logs
    long httpStatus = 0;  // last HTTP status (0 for FTP)
    uint64_t bytes = 0;   // bytes received or sent
    bool ok() const { return status == TransferStatus::Ok; }
};

// The common part of both protocols' options.
struct TransferOptions {
    TransferTimeouts timeouts;
    TransferProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    int progressIntervalMs = 50;            // at most 20 reports a second
    uint64_t maxBytes = uint64_t{2} << 30;  // cap of a downloaded body
};

// HTTP GET of `url` into `target` (through target + ".part"). A few redirects are followed,
// TLS peers are verified, a status outside 200..299 is a failure.
struct HttpOptions : TransferOptions {
    std::string proxyHost;  // empty: no proxy
    std::string proxyPort;
};
TransferResult httpGetToFile(const std::string& url, const std::filesystem::path& target,
                             const HttpOptions& options);

// "host", "host:port" or "[v6]:port"; the port is 21 when not given. False on a bad port.
bool splitFtpHost(const std::string& text, std::string& host, int& port);

struct FtpOptions : TransferOptions {
    std::string host;  // "host" or "host:port"
    std::string user;
    std::string password;
    std::string gatewayHost;  // transparent gateway; empty: connect to the server itself
    std::string gatewayPort;
    std::string portAddress = "-";  // curl's FTPPORT: "-" is the control connection's address
};

// One FTP session over one control connection. Steps report a TransferResult; after a failed
// log-in the session is closed and further steps fail.
class FtpSession {
  public:
    explicit FtpSession(FtpOptions options);
    ~FtpSession();  // sends QUIT when still connected
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects and logs in (USER, PASS).
    TransferResult login();
    // CWD to an absolute or relative folder; later names are relative to it.
    TransferResult changeFolder(const std::string& folder);
    // SIZE after TYPE I: the file's length, or -1 when the server does not know the file.
    int64_t size(const std::string& name, TransferResult* result = nullptr);
    // RETR into `target` (through target + ".part"). With `expectedSize` >= 0 the received
    // length must match it.
    TransferResult retrieve(const std::string& name, const std::filesystem::path& target,
                            int64_t expectedSize = -1);
    // STOR of a local file under `name` in the current folder.
    TransferResult store(const std::filesystem::path& source, const std::string& name);
    // QUIT and close the control connection.
    void quit();

    bool connected() const;
    const FtpOptions& options() const { return options_; }

  private:
    struct Impl;
    std::string urlFor(const std::string& name) const;
    FtpOptions options_;
    std::unique_ptr<Impl> d_;
    std::string folder_;  // "/" + path + "/" once changed, else "/"
};

}  // namespace zentra::updates

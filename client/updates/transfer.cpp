/*
 * Downloads and uploads files with libcurl: a one-shot HTTP(S) GET into a local file, and an FTP
 * session that logs in once and then changes folder, queries sizes, retrieves and stores over one
 * reused handle. Downloads go through PartFile, so the target appears only after a complete
 * transfer. A CallState per perform carries options, the open file, byte counts and failure flags
 * into curl's callbacks, and resultOf folds those flags and the curl code into one TransferResult.
 * A failed login or broken transfer closes the FTP handle, after which login() must be called
 * again.
 */
#include "transfer.h"

#include <curl/curl.h>

#include <cassert>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace zentra::updates {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init once per process, before the first handle.
void initCurl() {
    // std::call_once runs the global init exactly once, even when several threads start transfers
    // at the same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A file written under a temporary name and renamed into place on commit; removed otherwise.
class PartFile {
  public:
    // The temporary name is the target with ".part" appended; for example, "big.zip" becomes
    // "big.zip.part".
    explicit PartFile(fs::path target) : target_(std::move(target)) {
        part_ = target_;
        part_ += ".part";
    }
    // After a successful commit the part file no longer exists, so this removal finds nothing. On
    // any early return it deletes the partial download.
    ~PartFile() { discard(); }
    bool open() {
        // A stale part file from an earlier run is removed first, because mode "wbx" refuses to
        // open a file that already exists.
        std::error_code ec;
        fs::remove(part_, ec);
        file_ = std::fopen(part_.c_str(), "wbx");
        // A 1 MiB stdio buffer gathers curl's many small write callbacks into larger writes.
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return file_ != nullptr;
    }
    FILE* file() { return file_; }
    // Flushes, closes and renames; false when any of it failed (the part file is removed).
    bool commit() {
        if (!file_) return false;
        // ferror also reports an error left by an earlier buffered write.
        const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        std::error_code ec;
        // Renaming only after the flush and close both succeed means a half-written file never
        // takes the target name.
        if (flushed && closed) fs::rename(part_, target_, ec);
        if (!flushed || !closed || ec) {
            fs::remove(part_, ec);
            return false;
        }
        return true;
    }
    void discard() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        fs::remove(part_, ec);
    }

  private:
    fs::path target_;
    fs::path part_;
    FILE* file_ = nullptr;
};

// What curl's callbacks share with the caller during one perform.
struct CallState {
    const TransferOptions* options = nullptr;
    FILE* sink = nullptr;    // download target
    FILE* source = nullptr;  // upload source
    // Counts bytes written to the sink, or read from the source, so far; it becomes
    // TransferResult::bytes.
    uint64_t received = 0;
    uint64_t total = 0;  // known size for progress, 0 when unknown
    // The callbacks set these flags just before aborting the transfer, so resultOf can tell the
    // cause apart from curl's generic code.
    bool tooLarge = false;
    bool writeFailed = false;
    bool cancelled = false;
    bool reportedEnd = false;
    Clock::time_point lastReport{};

    // Reports at most once per progressIntervalMs unless force is set; callers use force for the
    // final count after success. It does nothing when no progress view is set.
    void report(uint64_t done, bool force) {
        if (!options || !options->progress) return;
        const auto now = Clock::now();
        if (!force && now - lastReport < std::chrono::milliseconds(options->progressIntervalMs))
            return;
        lastReport = now;
        try {
            options->progress->transferred(done, total);
        } catch (...) {
            // A view that fails to repaint must not unwind through curl.
        }
    }
};

// Returning fewer bytes than given makes curl abort with a write error, so each flag is set before
// returning 0. Example: with maxBytes 1000 and 900 already received, a 200-byte chunk sets
// tooLarge and none of it is written.
size_t writeToFile(char* data, size_t size, size_t count, void* user) noexcept {
    auto* st = static_cast<CallState*>(user);
    const size_t n = size * count;
    if (!st->sink) return n;  // header lines of SIZE and log-in steps: nothing to keep
    if (st->received + n > st->options->maxBytes) {
        st->tooLarge = true;
        return 0;
    }
    if (std::fwrite(data, 1, n, st->sink) != n) {
        st->writeFailed = true;
        return 0;
    }
    st->received += n;
    return n;
}

// Read errors during upload reuse writeFailed, so resultOf reports them as a local file problem. A
// zero return with no error marks end of file.
size_t readFromFile(char* data, size_t size, size_t count, void* user) noexcept {
    auto* st = static_cast<CallState*>(user);
    const size_t n = std::fread(data, 1, size * count, st->source);
    if (n == 0 && std::ferror(st->source)) {
        st->writeFailed = true;
        return CURL_READFUNC_ABORT;
    }
    st->received += n;
    return n;
}

// A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK. The cancel flag is polled only
// here, so cancellation takes effect at curl's next progress call.
int progressHook(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                 curl_off_t ulnow) noexcept {
    auto* st = static_cast<CallState*>(user);
    if (st->options->cancel && st->options->cancel->load(std::memory_order_relaxed)) {
        st->cancelled = true;
        return 1;
    }
    if (st->source) {
        if (ultotal > 0) st->total = static_cast<uint64_t>(ultotal);
        st->report(static_cast<uint64_t>(ulnow), false);
    } else if (st->sink) {
        // A size preset by the caller, such as the expected size passed to retrieve, is kept.
        // Otherwise the server's announced length is used once it is known.
        if (st->total == 0 && dltotal > 0) st->total = static_cast<uint64_t>(dltotal);
        st->report(static_cast<uint64_t>(dlnow), false);
    }
    return 0;
}

// The options both protocols share: timeouts, progress, no signals, no environment proxies.
void setCommon(CURL* h, const TransferOptions& o, CallState& st, char* errorBuffer) {
    // NOSIGNAL stops curl from using signals for its timeouts. The 1-byte-per-second low-speed
    // limit over stallSeconds aborts a transfer that has gone silent, and that abort is reported
    // as a timeout.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, o.timeouts.connectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, o.timeouts.stallSeconds);
    // Progress must be switched on for the xferinfo callback to run at all, and cancellation
    // depends on that callback.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progressHook);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &st);
    // The write callback is installed for every perform, including FTP requests with no body; with
    // a null sink it discards what it receives.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
}

// Maps a finished perform to a result (the protocol-specific codes first).
TransferResult resultOf(CURLcode code, const CallState& st, const char* errorBuffer) {
    TransferResult r;
    r.bytes = st.received;
    // The error buffer is preferred because it holds curl's specific message, with the generic
    // text for the code as the fallback. The detail is cleared on success.
    r.detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    if (code == CURLE_OK) {
        r.status = TransferStatus::Ok;
        r.detail.clear();
    } else if (st.cancelled || code == CURLE_ABORTED_BY_CALLBACK) {
        r.status = TransferStatus::Cancelled;
    } else if (st.tooLarge) {
        r.status = TransferStatus::TooLarge;
    } else if (st.writeFailed) {
        r.status = TransferStatus::LocalFile;
    } else {
        switch (code) {
            case CURLE_OPERATION_TIMEDOUT:
            case CURLE_FTP_ACCEPT_TIMEOUT:
                r.status = TransferStatus::TimedOut;
                break;
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_WEIRD_SERVER_REPLY:
                r.status = TransferStatus::ConnectFailed;
                break;
            case CURLE_LOGIN_DENIED:
                r.status = TransferStatus::LoginFailed;
                break;
            case CURLE_REMOTE_FILE_NOT_FOUND:
                r.status = TransferStatus::FileMissing;
                break;
            default:
                r.status = TransferStatus::Failed;
        }
    }
    return r;
}

}  // namespace

// ---- HTTP ---------------------------------------------------------------------------------

TransferResult httpGetToFile(const std::string& url, const fs::path& target,
                             const HttpOptions& options) {
    initCurl();
    PartFile part(target);
    // The part file is created before any network work, so a local failure is reported without
    // connecting.
    if (!part.open()) return {TransferStatus::LocalFile, "cannot create " + target.string()};
    CURL* h = curl_easy_init();
    // On this early return the PartFile destructor removes the empty part file.
    if (!h) return {TransferStatus::Failed, "curl_easy_init failed"};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CallState st;
    st.options = &options;
    st.sink = part.file();
    setCommon(h, options, st, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Always explicit, so the environment's proxy variables never win over the settings.
    const std::string proxy =
        options.proxyHost.empty()
            ? std::string()
            : "http://" + options.proxyHost +
                  (options.proxyPort.empty() ? std::string() : ":" + options.proxyPort);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    const CURLcode code = curl_easy_perform(h);
    TransferResult r = resultOf(code, st, errorBuffer);
    // curl succeeds on any complete HTTP reply, so the status code is read here and checked below.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.httpStatus);
    curl_easy_cleanup(h);
    // Example: a 404 reply becomes FileMissing, and a 500 becomes HttpStatus with the detail "HTTP
    // 500". The body already written is not committed, and the part file is removed when part goes
    // out of scope.
    if (r.ok() && (r.httpStatus < 200 || r.httpStatus > 299)) {
        r.status = r.httpStatus == 404 ? TransferStatus::FileMissing : TransferStatus::HttpStatus;
        r.detail = "HTTP " + std::to_string(r.httpStatus);
    }
    if (r.ok()) {
        st.report(st.received, true);
        if (!part.commit()) return {TransferStatus::LocalFile, "cannot write " + target.string()};
    }
    return r;
}

// ---- FTP ----------------------------------------------------------------------------------

bool splitFtpHost(const std::string& text, std::string& host, int& port) {
    // port defaults to 21 and changes only for a valid suffix. Examples: "host" gives port 21,
    // "host:2121" gives 2121, and "[::1]:990" gives host "[::1]" with its brackets kept. "a:b:c",
    // "host:", "host:0" and "host:123456" are refused.
    port = 21;
    std::string rest = text;
    size_t colon = std::string::npos;
    // A bracketed IPv6 literal may contain colons, so only a colon right after the closing bracket
    // starts the port.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        host = rest.substr(0, close + 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return false;
            colon = close + 1;
        }
    } else {
        colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos && rest.find(':', colon + 1) != std::string::npos)
            return false;
    }
    if (host.empty()) return false;
    if (colon != std::string::npos) {
        const std::string digits = rest.substr(colon + 1);
        // Allowing at most five digits keeps v within int before the range check.
        if (digits.empty() || digits.size() > 5) return false;
        int v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > 65535) return false;
        port = v;
    }
    return true;
}

// Owns the curl handle that every FTP call reuses, so one control connection serves the whole
// session.
struct FtpSession::Impl {
    CURL* h = nullptr;
    std::string base;  // "ftp://host:port"
    bool loggedIn = false;
    bool broken = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The connect-to list must stay valid while the handle uses it, so close() frees it only after
    // cleaning up the handle.
    struct curl_slist* connectTo = nullptr;

    ~Impl() { close(); }
    void close() {
        if (h) curl_easy_cleanup(h);  // sends QUIT on a live control connection
        h = nullptr;
        if (connectTo) curl_slist_free_all(connectTo);
        connectTo = nullptr;
        loggedIn = false;
    }
};

FtpSession::FtpSession(FtpOptions options)
    : options_(std::move(options)), d_(std::make_unique<Impl>()), folder_("/") {}

FtpSession::~FtpSession() = default;

bool FtpSession::connected() const {
    return d_->loggedIn;
}

// Path parts of FTP URLs are percent-encoded by hand; "/" inside a name is refused earlier.
static std::string escapePath(const std::string& s) {
    // Letters, digits, "-", "_", ".", "~" and "/" pass through unchanged. Every other byte becomes
    // %XX in upper-case hex; for example, a space becomes "%20".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FtpSession::urlFor(const std::string& name) const {
    // "%2F" makes the folder absolute, so curl sends one "CWD /folder" and nothing relative.
    std::string path = folder_ == "/" ? std::string("/") : "/%2F" + escapePath(folder_.substr(1));
    return d_->base + path + escapePath(name);
}

TransferResult FtpSession::login() {
    initCurl();
    // Any earlier handle is closed first, so a repeated login always starts a new control
    // connection.
    d_->close();
    std::string host;
    int port = 21;
    if (!splitFtpHost(options_.host, host, port))
        return {TransferStatus::ConnectFailed, "bad host " + options_.host};
    d_->base = "ftp://" + host + ":" + std::to_string(port);
    d_->h = curl_easy_init();
    if (!d_->h) return {TransferStatus::Failed, "curl_easy_init failed"};
    CURL* h = d_->h;
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, options_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, options_.password.c_str());
    curl_easy_setopt(h, CURLOPT_FTPPORT, options_.portAddress.c_str());
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, options_.timeouts.stallSeconds);
    // The accept timeout is given in milliseconds, hence connectSeconds times 1000.
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, options_.timeouts.connectSeconds * 1000L);
    // Empty proxy settings keep environment proxy variables from being used for FTP.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (!options_.gatewayHost.empty()) {
        // Transparent gateway: the server's name stays in the URL, the socket goes to the relay.
        const std::string to = host + ":" + std::to_string(port) + ":" + options_.gatewayHost +
                               ":" + (options_.gatewayPort.empty() ? "21" : options_.gatewayPort);
        d_->connectTo = curl_slist_append(nullptr, to.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, d_->connectTo);
    }
    folder_ = "/";
    curl_easy_setopt(h, CURLOPT_URL, (d_->base + "/").c_str());
    // A no-body request for the root only connects and logs in, so success confirms the
    // credentials without transferring a file.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    CallState st;
    st.options = &options_;
    setCommon(h, options_, st, d_->errorBuffer);
    // The error buffer is cleared before each perform so that a message left by an earlier call is
    // not reported with this one.
    d_->errorBuffer[0] = 0;
    const CURLcode code = curl_easy_perform(h);
    TransferResult r = resultOf(code, st, d_->errorBuffer);
    if (!r.ok()) {
        d_->close();
        return r;
    }
    // Only a successful perform sets loggedIn, and changeFolder, size, retrieve and store all
    // refuse to run without it.
    d_->loggedIn = true;
    return r;
}

TransferResult FtpSession::changeFolder(const std::string& folder) {
    if (!d_->loggedIn) return {TransferStatus::ConnectFailed, "not logged in"};
    const std::string previous = folder_;
    std::string f = folder;
    // Leading and trailing slashes are stripped and the folder is stored as "/name/". "", "/" and
    // "//" all mean the root; for example, "/upd/" and "upd" both become "/upd/".
    while (!f.empty() && f.front() == '/')
        f.erase(0, 1);
    while (!f.empty() && f.back() == '/')
        f.pop_back();
    folder_ = f.empty() ? "/" : "/" + f + "/";
    CURL* h = d_->h;
    // A URL ending in "/" with no body makes curl enter the directory without fetching a file, so
    // a missing folder fails here.
    curl_easy_setopt(h, CURLOPT_URL, urlFor("").c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    CallState st;
    st.options = &options_;
    setCommon(h, options_, st, d_->errorBuffer);
    d_->errorBuffer[0] = 0;
    const CURLcode code = curl_easy_perform(h);
    TransferResult r = resultOf(code, st, d_->errorBuffer);
    // The code curl returns for a refused directory change is mapped to FolderMissing. On any
    // failure the previous folder is restored, so later URLs stay valid.
    if (code == CURLE_REMOTE_ACCESS_DENIED) r.status = TransferStatus::FolderMissing;
    if (!r.ok()) folder_ = previous;
    return r;
}

int64_t FtpSession::size(const std::string& name, TransferResult* result) {
    // Returns -1, with the result filled in when requested, if not logged in or on failure. Unlike
    // retrieve and store, a failed size query leaves the session open.
    TransferResult r{TransferStatus::ConnectFailed, "not logged in"};
    int64_t length = -1;
    if (d_->loggedIn) {
        CURL* h = d_->h;
        curl_easy_setopt(h, CURLOPT_URL, urlFor(name).c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        CallState st;
        st.options = &options_;
        setCommon(h, options_, st, d_->errorBuffer);
        d_->errorBuffer[0] = 0;
        const CURLcode code = curl_easy_perform(h);
        r = resultOf(code, st, d_->errorBuffer);
        curl_off_t cl = -1;
        // A no-body request for a file makes curl ask for its size. A length that is still unknown
        // afterwards is treated as a missing file.
        if (r.ok()) curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
        if (r.ok() && cl < 0) r = {TransferStatus::FileMissing, "SIZE " + name};
        length = r.ok() ? static_cast<int64_t>(cl) : -1;
    }
    if (result) *result = r;
    return length;
}

TransferResult FtpSession::retrieve(const std::string& name, const fs::path& target,
                                    int64_t expectedSize) {
    if (!d_->loggedIn) return {TransferStatus::ConnectFailed, "not logged in"};
    PartFile part(target);
    if (!part.open()) return {TransferStatus::LocalFile, "cannot create " + target.string()};
    CURL* h = d_->h;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(name).c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // resets NOBODY's side effects; FTP ignores it
    CallState st;
    st.options = &options_;
    st.sink = part.file();
    // Presetting total lets progress show a fraction from the start. A negative expectedSize skips
    // both this preset and the size check below.
    st.total = expectedSize > 0 ? static_cast<uint64_t>(expectedSize) : 0;
    setCommon(h, options_, st, d_->errorBuffer);
    d_->errorBuffer[0] = 0;
    const CURLcode code = curl_easy_perform(h);
    TransferResult r = resultOf(code, st, d_->errorBuffer);
    // Example: expectedSize 1000 with 900 bytes received gives SizeMismatch with "received 900 of
    // 1000 bytes", and the part file is discarded.
    if (r.ok() && expectedSize >= 0 && st.received != static_cast<uint64_t>(expectedSize)) {
        r.status = TransferStatus::SizeMismatch;
        r.detail = "received " + std::to_string(st.received) + " of " +
                   std::to_string(expectedSize) + " bytes";
    }
    if (r.ok()) {
        st.report(st.received, true);
        if (!part.commit()) return {TransferStatus::LocalFile, "cannot write " + target.string()};
    }
    // A broken data transfer can leave the control connection out of step: start afresh.
    if (!r.ok() && r.status != TransferStatus::FileMissing) d_->close();
    return r;
}

TransferResult FtpSession::store(const fs::path& source, const std::string& name) {
    if (!d_->loggedIn) return {TransferStatus::ConnectFailed, "not logged in"};
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return {TransferStatus::LocalFile, "cannot read " + source.string()};
    std::error_code ec;
    // If the size cannot be read, total stays 0 and the upload size is left unset, so curl uploads
    // until the read callback reports end of file.
    const auto length = fs::file_size(source, ec);
    CURL* h = d_->h;
    curl_easy_setopt(h, CURLOPT_URL, urlFor(name).c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readFromFile);
    CallState st;
    st.options = &options_;
    st.source = in;
    st.total = ec ? 0 : length;
    curl_easy_setopt(h, CURLOPT_READDATA, &st);
    if (!ec) curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
    setCommon(h, options_, st, d_->errorBuffer);
    d_->errorBuffer[0] = 0;
    const CURLcode code = curl_easy_perform(h);
    std::fclose(in);
    // The upload options are reset right after the perform so later calls on the same handle do
    // not upload.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    TransferResult r = resultOf(code, st, d_->errorBuffer);
    // These two codes always report Failed, even when a callback flag was set.
    if (code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_UPLOAD_FAILED)
        r.status = TransferStatus::Failed;
    if (r.ok()) st.report(st.received, true);
    // Any failed upload closes the session, so login() must be called before the next transfer.
    if (!r.ok()) d_->close();
    return r;
}

void FtpSession::quit() {
    // After quit, connected() is false until the next login().
    d_->close();
}

}  // namespace zentra::updates

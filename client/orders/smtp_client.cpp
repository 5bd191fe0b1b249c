/*
 * Sends a prepared message through libcurl's SMTP support in one easy-handle transfer. sendSmtp
 * sets three callbacks on the handle. readMessage streams the message from an Upload cursor,
 * traceReplies reads the verbose trace for server reply lines and keeps the most telling one, and
 * progress runs the caller's pump while waiting. The result carries libcurl's error text on
 * failure, and the kept reply in every case. smtpServerText builds the server part of the URL from
 * the settings.
 */
#include "smtp_client.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "quantity.h"

namespace zentra::orders {

namespace {

// The cursor over the message; the message itself must outlive the transfer.
struct Upload {
    const std::string* data;
    size_t pos = 0;
};

// Hands libcurl the next piece of the message.
size_t readMessage(char* buffer, size_t size, size_t count, void* userp) {
    auto* up = static_cast<Upload*>(userp);
    size_t room = size * count;
    size_t left = up->data->size() - up->pos;
    // Each call copies at most the buffer's room. Returning 0 at the end tells libcurl the upload
    // is done: a 100-byte message with room 64 goes as 64, then 36, then 0.
    size_t n = left < room ? left : room;
    std::memcpy(buffer, up->data->data() + up->pos, n);
    up->pos += n;
    return n;
}

struct Trace {
    std::string lastReply;  // the last refusal (4xx, 5xx), else the last line
    // Once any 4xx or 5xx line is seen, later ordinary lines no longer overwrite lastReply.
    bool refusal = false;
    // Holds a partial line until its newline arrives in a later callback.
    std::string pending;
};

// Keeps the server's last refusal, or its last line when it refused nothing: after a refused
// recipient the session still ends with "221 Bye", which explains nothing.
int traceReplies(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
    // Only incoming header data, which carries the server's reply lines, is examined.
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* t = static_cast<Trace*>(userp);
    t->pending.append(data, size);
    size_t eol;
    while ((eol = t->pending.find('\n')) != std::string::npos) {
        std::string line = t->pending.substr(0, eol);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool refusal = !line.empty() && (line[0] == '4' || line[0] == '5');
        // For example, "550 no such user" followed by "221 Bye" keeps the 550 line. A later
        // refusal still replaces an earlier one.
        if (!line.empty() && (refusal || !t->refusal)) t->lastReply = line;
        t->refusal = t->refusal || refusal;
        t->pending.erase(0, eol + 1);
    }
    return 0;
}

// Lets the caller's window breathe; never lets an exception into libcurl.
int progress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* pump = static_cast<const std::function<void()>*>(userp);
    try {
        // An empty pump is skipped; any exception is swallowed here.
        if (*pump) (*pump)();
    } catch (...) {
    }
    // Returning 0 never aborts the transfer.
    return 0;
}

}  // namespace

// The server text of the mail settings.
std::string smtpServerText(const std::string& host, const std::string& portText) {
    // An empty or non-numeric port falls back to 25. For example, "mail" with "587" gives
    // "mail:587", and "mail" with "abc" gives "mail".
    std::optional<int> port = parseWholeNumberStrict(portText);
    int p = port.value_or(25);
    if (p == 25) return host;
    return host + ":" + std::to_string(p);
}

// One SMTP session for the whole message.
SmtpResult sendSmtp(const SmtpRequest& r) {
    SmtpResult result;
    // The function-local static runs the global init once per process; a failure is remembered for
    // every later call.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        result.error = "libcurl не инициализирована";
        return result;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "libcurl не инициализирована";
        return result;
    }
    CURL* c = curl.get();
    std::string url = "smtp://" + r.server;
    Upload upload{&r.message};
    Trace trace;
    curl_slist* rcpt = nullptr;
    for (const std::string& a : r.recipients)
        rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
    // The list must live until the transfer ends, because the handle only refers to it.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptGuard(rcpt, curl_slist_free_all);
    std::string from = "<" + r.from + ">";

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only the smtp scheme is allowed for this transfer.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // The upload size is declared up front from the message length.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.message.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, r.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, r.stallTimeoutSeconds);
    // Less than 1 byte per second for the stall time aborts a transfer that has stopped moving.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, r.stallTimeoutSeconds);
    // NOSIGNAL keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Verbose mode is what makes libcurl feed the debug callback with the server's lines.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, traceReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &trace);
    // Progress must be switched on for the xferinfo callback, and so the pump, to run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &r.pump);
    if (!r.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, r.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, r.password.c_str());
    }
    CURLcode rc = curl_easy_perform(c);
    // The reply is copied whatever the outcome, so a failure can still show the server's reason.
    result.lastReply = trace.lastReply;
    if (rc == CURLE_OK) {
        result.ok = true;
    } else {
        result.error = curl_easy_strerror(rc);
    }
    return result;
}

}  // namespace zentra::orders

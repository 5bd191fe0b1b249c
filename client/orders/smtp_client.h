// Sending one prepared message over SMTP with libcurl, from memory: one RCPT per address,
// optional login, connect and stall timeouts, and the server's last reply kept for the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zentra::orders {

struct SmtpRequest {
    std::string server;          // "host" or "host:port"
    std::string user, password;  // login only when `user` is not empty
    std::string from;
    std::vector<std::string> recipients;
    std::string message;  // CR LF text, as buildMimeMessage makes it
    long connectTimeoutSeconds = 30;
    long stallTimeoutSeconds = 60;  // no reply and no progress for this long ends the attempt
    std::function<void()> pump;     // called while waiting (window messages); must not throw
};

struct SmtpResult {
    bool ok = false;
    std::string error;      // libcurl's explanation when not ok
    std::string lastReply;  // the server's last reply line, empty when it never answered
};

// "host" for port 25 (also when the port text is not a number), else "host:port".
std::string smtpServerText(const std::string& host, const std::string& portText);

SmtpResult sendSmtp(const SmtpRequest& request);

}  // namespace zentra::orders

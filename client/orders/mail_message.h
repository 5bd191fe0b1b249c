// The order e-mail as bytes: a multipart/mixed MIME message with a text part (windows-1251,
// quoted-printable) and the workbook as a base64 attachment named by RFC 2047 and RFC 2231.
// Pure functions: texts in (UTF-8), bytes out, nothing read from the clock or the machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client_contact.h"

namespace zentra::orders {

struct MailMessage {
    std::string from;            // one address
    std::string to;              // the recipient field as stored (comma-separated addresses)
    std::string subject;         // UTF-8; CR and LF become blanks
    std::string body;            // UTF-8 with CR LF line ends
    std::string attachmentName;  // UTF-8
    std::string attachment;      // bytes
    std::string date;            // RFC 5322 date text
    std::string messageId;       // "<...>"
};

// An address that can stand in a header and an SMTP command: not empty, no CR, LF, "<", ">",
// ",", blanks or other control characters.
bool isSafeAddress(std::string_view address);
// The addresses of a comma-separated list, trimmed, empty items dropped; nullopt when any item
// is not a safe address or none is left.
std::optional<std::vector<std::string>> splitAddressList(std::string_view list);

// The body lines of the order e-mail, CR LF after each.
std::string orderMailBody(std::string_view number, std::string_view date, std::string_view note,
                          const ClientContact& sender, std::string_view fileName);

// RFC 2047 encoded words (windows-1251, base64), folded; plain ASCII without specials stays.
std::string encodeHeaderWord(std::string_view utf8);
// RFC 2231 extended value: windows-1251''%XX...
std::string encodeRfc2231(std::string_view utf8);
// Quoted-printable with soft breaks, lines kept.
std::string quotedPrintable(std::string_view bytes);
// Base64 in lines of 76 characters with CR LF.
std::string base64Lines(std::string_view bytes);
// "Sun, 13 Dec 2026 13:50:26 +0000" for a UTC time in seconds since 1970.
std::string rfc5322Date(long long unixSeconds);

// The whole message, CR LF throughout. Throws std::invalid_argument for an unsafe From or To.
std::string buildMimeMessage(const MailMessage& message);

}  // namespace zentra::orders

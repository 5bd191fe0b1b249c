/*
 * Turns the order's UTF-8 texts into the bytes of one multipart MIME message. buildMimeMessage
 * first checks the sender with isSafeAddress and the recipients with splitAddressList. It then
 * writes the headers, a quoted-printable text part in windows-1251 and a base64 attachment, with
 * one fixed boundary between the parts. The subject and attachment name are passed through
 * encodeHeaderWord, and the name also through encodeRfc2231. orderMailBody and rfc5322Date produce
 * the body and date texts that a caller puts into MailMessage before building.
 */
#include "mail_message.h"

#include <ctime>
#include <stdexcept>

#include "crypt.h"
#include "text/cp1251.h"

namespace zentra::orders {

namespace {
// utf8ToCp1251 produces this encoding, and the same name is declared in encoded words, RFC 2231
// values and the text part's Content-Type, so all of them must agree.
constexpr std::string_view kCharset = "windows-1251";
// Quoted-printable output writes '=' only before two hex digits or a soft line break, so "=_" in
// this boundary cannot appear in the encoded text part.
constexpr std::string_view kBoundary = "----=_ZentraOrder_Part_0";

// Upper-case hex digit.
char hexDigit(int v) {
    // The "& 15" keeps the index inside the 16 digits, so callers may pass the whole byte: for
    // 0xE9, hexDigit(0xE9 >> 4) is 'E' and hexDigit(0xE9) is '9'.
    return "0123456789ABCDEF"[v & 15];
}
}  // namespace

// One address, nothing that could end a header or an SMTP command.
bool isSafeAddress(std::string_view a) {
    if (a.empty()) return false;
    // Rejects every byte up to and including blank (CR, LF and tab among them), DEL, angle
    // brackets and comma; bytes from 0x80 upward pass.
    for (unsigned char c : a)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',') return false;
    return true;
}

// The recipients of a stored list.
std::optional<std::vector<std::string>> splitAddressList(std::string_view list) {
    std::vector<std::string> out;
    size_t start = 0;
    // Using "<=" runs one more pass after a trailing comma, and that empty item is dropped. For
    // example, "a@x, ,b@y" gives "a@x" and "b@y".
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string item = trimmed(list.substr(start, comma - start));
        if (!item.empty()) {
            if (!isSafeAddress(item)) return std::nullopt;
            out.push_back(std::move(item));
        }
        // When no comma was found, comma equals size, so start becomes size + 1 and the loop ends.
        start = comma + 1;
    }
    // A list made only of blanks and commas is refused in the same way as a bad address.
    if (out.empty()) return std::nullopt;
    return out;
}

// The fixed letter around the order.
std::string orderMailBody(std::string_view number, std::string_view date, std::string_view note,
                          const ClientContact& s, std::string_view fileName) {
    std::string b;
    // Every line, the last one included, ends with CR LF.
    auto line = [&b](std::string_view t) {
        b += t;
        b += "\r\n";
    };
    line("Заказ N " + std::string(number) + " от " + std::string(date));
    if (!note.empty()) {
        line("");
        // A note typed with bare LF or CR still ends its lines with CR LF.
        std::string n;
        // For example, "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd". The LF of a CR LF pair is
        // skipped, so that pair gives only one break.
        for (size_t i = 0; i < note.size(); ++i) {
            if (note[i] == '\r') {
                n += "\r\n";
                if (i + 1 < note.size() && note[i + 1] == '\n') ++i;
            } else if (note[i] == '\n') {
                n += "\r\n";
            } else {
                n += note[i];
            }
        }
        line(n);
    }
    line("");
    line("<< " + std::string(fileName) + " >>");
    line("");
    line(std::string(40, '-'));
    line("Организация:     " + s.organisation);
    line("Адрес:           " + s.address);
    line("Контактное лицо: " + s.person);
    line("Телефон:         " + s.phone);
    line("E-mail:          " + s.email);
    return b;
}

// Encoded words of at most 75 characters, folded with CR LF blank.
std::string encodeHeaderWord(std::string_view utf8) {
    std::string bytes = text::utf8ToCp1251(utf8);
    bool plain = true;
    for (unsigned char c : bytes)
        if (c < 0x20 || c > 0x7E || c == '=' || c == '?' || c == '"') plain = false;
    // '=', '?' and '"' force encoding because this result also goes inside the quoted name=
    // parameter.
    if (plain && bytes.size() <= 70) return bytes;
    std::string out;
    // Each encoded word is 71 characters: 17 for "=?windows-1251?B?", 52 for the base64 of 39
    // bytes, and 2 for "?=".
    constexpr size_t kChunk = 39;  // 52 base64 characters per word
    // For example, 100 bytes give words from slices of 39, 39 and 22 bytes, and every word after
    // the first starts on a continuation line.
    for (size_t i = 0; i < bytes.size() || i == 0; i += kChunk) {
        if (!out.empty()) out += "\r\n ";
        out += "=?" + std::string(kCharset) + "?B?" + app::base64Encode(bytes.substr(i, kChunk)) +
               "?=";
        if (bytes.empty()) break;
    }
    return out;
}

// Attribute value in the extended form, every non-token byte as %XX.
std::string encodeRfc2231(std::string_view utf8) {
    std::string bytes = text::utf8ToCp1251(utf8);
    std::string out = std::string(kCharset) + "''";
    for (unsigned char c : bytes) {
        // Only letters, digits, '.', '-' and '_' stay as they are; for example, a blank becomes
        // "%20".
        bool token = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                     c == '.' || c == '-' || c == '_';
        if (token) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hexDigit(c >> 4);
            out += hexDigit(c);
        }
    }
    return out;
}

// Lines of at most 76 characters; blanks before a line end encoded.
std::string quotedPrintable(std::string_view bytes) {
    std::string out;
    size_t col = 0;
    auto put = [&](std::string_view piece) {
        // Breaking before a piece that would pass column 75 leaves room for the '=' soft break,
        // and an encoded triple is never split.
        if (col + piece.size() > 75) {
            out += "=\r\n";
            col = 0;
        }
        out += piece;
        col += piece.size();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // A CR LF pair is kept as a hard break and resets the column. A lone CR or LF falls
        // through and is encoded as =0D or =0A.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            col = 0;
            ++i;
            continue;
        }
        // A blank or tab just before CR or at the end is encoded, so "a \r\n" becomes "a=20\r\n".
        bool atLineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\r';
        bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        if (literal) {
            char ch = static_cast<char>(c);
            put(std::string_view(&ch, 1));
        } else {
            char enc[3] = {'=', hexDigit(c >> 4), hexDigit(c)};
            put(std::string_view(enc, 3));
        }
    }
    return out;
}

// Base64 wrapped for a MIME body.
std::string base64Lines(std::string_view bytes) {
    std::string b64 = app::base64Encode(bytes);
    std::string out;
    // For example, 100 base64 characters give a line of 76 and a line of 24, each ending with CR
    // LF; empty input gives "".
    for (size_t i = 0; i < b64.size(); i += 76) {
        out += b64.substr(i, 76);
        out += "\r\n";
    }
    return out;
}

// English day and month names whatever the process locale.
std::string rfc5322Date(long long unixSeconds) {
    // The fixed tables are indexed by tm_wday (0–6) and tm_mon (0–11), so the names do not depend
    // on the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // For example, 0 seconds gives "Thu, 01 Jan 1970 00:00:00 +0000".
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

// Headers, text part, attachment.
std::string buildMimeMessage(const MailMessage& m) {
    if (!isSafeAddress(m.from)) throw std::invalid_argument("Недопустимый адрес отправителя");
    if (!splitAddressList(m.to)) throw std::invalid_argument("Недопустимый адрес получателя");
    std::string subject = m.subject;
    // CR and LF in the subject are blanked so it cannot open a new header. Message-ID and Date are
    // refused instead.
    for (char& c : subject)
        if (c == '\r' || c == '\n') c = ' ';
    for (char c : m.messageId + m.date)
        if (c == '\r' || c == '\n') throw std::invalid_argument("Недопустимый заголовок письма");

    std::string out;
    auto header = [&out](std::string_view name, std::string_view value) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    };
    header("From", m.from);
    // The header shows the stored list; the SMTP envelope recipients are given separately.
    header("To", trimmed(m.to));
    header("Subject", encodeHeaderWord(subject));
    header("Date", m.date);
    header("Message-ID", m.messageId);
    header("MIME-Version", "1.0");
    header("Content-Type", "multipart/mixed; boundary=\"" + std::string(kBoundary) + "\"");
    out += "\r\nThis is a multi-part message in MIME format.\r\n\r\n";

    out += "--" + std::string(kBoundary) + "\r\n";
    header("Content-Type", "text/plain; charset=\"" + std::string(kCharset) + "\"");
    header("Content-Transfer-Encoding", "quoted-printable");
    out += "\r\n";
    // The body is converted to windows-1251 before encoding, matching the charset declared just
    // above.
    out += quotedPrintable(text::utf8ToCp1251(m.body));
    out += "\r\n";

    out += "--" + std::string(kBoundary) + "\r\n";
    header("Content-Type",
           "application/vnd.ms-excel;\r\n name=\"" + encodeHeaderWord(m.attachmentName) + "\"");
    header("Content-Transfer-Encoding", "base64");
    header("Content-Disposition", "attachment;\r\n filename*=" + encodeRfc2231(m.attachmentName));
    out += "\r\n";
    // base64Lines ends with CR LF, so the closing delimiter starts on its own line.
    out += base64Lines(m.attachment);
    out += "--" + std::string(kBoundary) + "--\r\n";
    return out;
}

}  // namespace zentra::orders

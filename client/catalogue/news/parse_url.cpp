#include "parse_url.h"

#include <cctype>

namespace zentra::catalogue::news {

namespace {

// A scheme is a letter followed by letters, digits, "+", "-" or "."; one letter alone is a
// drive ("c:\file"), not a scheme.
size_t schemeLength(std::string_view s) {
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon < 2) return 0;
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return colon;
}

}  // namespace

// Splits from the outside in: fragment, query, scheme, authority, then path and document.
TParseURL::TParseURL(std::string_view url) {
    std::string_view rest = url;
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const size_t q = rest.find('?'); q != std::string_view::npos) {
        query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (const size_t n = schemeLength(rest); n > 0) {
        scheme = std::string(rest.substr(0, n));
        rest = rest.substr(n + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const size_t end = rest.find_first_of("/\\");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view info = authority.substr(0, at);
            const size_t colon = info.find(':');
            user = std::string(info.substr(0, colon));
            if (colon != std::string_view::npos) password = std::string(info.substr(colon + 1));
            authority = authority.substr(at + 1);
        }
        // "[::1]:8080": the port follows the closing bracket of an address.
        const size_t bracket = authority.rfind(']');
        const size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos &&
            (bracket == std::string_view::npos || colon > bracket)) {
            port = std::string(authority.substr(colon + 1));
            authority = authority.substr(0, colon);
        }
        host = std::string(authority);
    }
    const size_t slash = rest.find_last_of("/\\");
    if (slash == std::string_view::npos) {
        document = std::string(rest);
    } else {
        path = std::string(rest.substr(0, slash + 1));
        document = std::string(rest.substr(slash + 1));
    }
    std::string_view q = query;
    while (!q.empty()) {
        const size_t amp = q.find('&');
        const std::string_view item = q.substr(0, amp);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            params.emplace_back(
                std::string(item.substr(0, eq)),
                eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        q = q.substr(amp + 1);
    }
}

std::string TParseURL::value(std::string_view name) const {
    for (const auto& [n, v] : params)
        if (n == name) return v;
    return {};
}

bool TParseURL::has(std::string_view name) const {
    for (const auto& p : params)
        if (p.first == name) return true;
    return false;
}

}  // namespace zentra::catalogue::news

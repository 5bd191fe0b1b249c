// Links met in the client's pages, split into their parts. The news pages link to themselves
// with query-only links ("?pagenav=2"); everything else is judged by its scheme.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentra::catalogue::news {

// scheme://user:password@host:port/path/document?name=value&...#fragment, every part optional.
// Parts are kept as written (no percent decoding): links are compared, never resolved.
class TParseURL {
  public:
    explicit TParseURL(std::string_view url);

    std::string scheme;  // without ":", as written
    std::string user;
    std::string password;
    std::string host;
    std::string port;
    std::string path;      // up to and including the last "/" before the document
    std::string document;  // after the last "/"
    std::string query;     // after "?", without the fragment
    std::string fragment;  // after "#"
    std::vector<std::pair<std::string, std::string>> params;  // query parameters in order

    // The value of the first parameter named exactly `name`; empty text when absent.
    std::string value(std::string_view name) const;
    // True when the query names the parameter (with or without a value).
    bool has(std::string_view name) const;
};

}  // namespace zentra::catalogue::news

// "update.xml": the bytes are transcoded to UTF-8 first (a byte-order mark or the declared
// encoding decides; without either, windows-1251, unless the text is valid UTF-8 with
// non-ASCII characters), then parsed from memory. Values are read as the installer needs them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/datetime.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace zentra::updates {

struct DecodedXml {
    std::string utf8;
    std::string encoding;  // canonical name the bytes were read in
    std::string how;       // "BOM", "declared" or "assumed"
};

// Transcodes a document to UTF-8. Throws EncodingFailure for an unknown declared encoding or
// bytes invalid in the encoding.
DecodedXml decodeXml(std::string_view bytes);

class XmlFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class UpdateDocument {
  public:
    UpdateDocument();
    ~UpdateDocument();
    // Decodes and parses; throws EncodingFailure or XmlFailure.
    void load(std::string_view bytes);
    const DecodedXml& decoded() const { return decoded_; }

    // The first element named `name` anywhere in the document (document order), or null.
    pugi::xml_node find(const char* name) const;
    // The text of the first child node of the first such element; nullopt when there is none.
    std::optional<std::string> value(const char* name) const;

  private:
    std::unique_ptr<pugi::xml_document> doc_;
    DecodedXml decoded_;
};

// The text of the element's first child node (an empty element reads as empty text).
std::string firstChildText(const pugi::xml_node& element);
// The text of the child element `name` of `parent` read that way; empty when missing.
std::string childText(const pugi::xml_node& parent, const char* name);

// Dates of packages: "dd.MM.yyyy", or ISO "yyyy-mm-dd". nullopt for anything else.
std::optional<text::Date> parsePackageDate(std::string_view text);
// Prices: "," is the separator when the text holds one, "." otherwise; blanks around ignored.
std::optional<double> parsePackagePrice(std::string_view text);
// Integers with optional blanks and sign.
std::optional<long long> parsePackageInteger(std::string_view text);

}  // namespace zentra::updates

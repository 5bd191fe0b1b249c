/*
 * Renders a settings file as tab-separated text lines, with names converted from cp1251 to UTF-8.
 * Each section's data is parsed, and each nonempty component stream is read only to prove that it
 * decodes. Any failure is rethrown with the section or component name added, so a damaged file
 * yields no partial listing.
 */
#include "ufs_dump.h"

#include "component_stream.h"
#include "text/cp1251.h"
#include "ufs_file.h"

namespace zentra::formsetup {

namespace {

std::string utf8(const std::string& cp1251) {
    return text::cp1251ToUtf8(cp1251);
}

}  // namespace

std::string dumpUfs(std::string_view file) {
    std::string out;
    // Joins the fields with TAB and ends the line with a newline; one call gives one line of the
    // listing.
    auto line = [&out](std::initializer_list<std::string> fields) {
        bool first = true;
        for (const auto& f : fields) {
            if (!first) out += '\t';
            out += f;
            first = false;
        }
        out += '\n';
    };
    for (const auto& s : parseUfsFile(file)) {
        line({"section", utf8(s.name), std::to_string(s.data.size())});
        SectionData d;
        try {
            d = parseSectionData(s.data);
        } catch (const UfsError& e) {
            throw UfsError("раздел \"" + utf8(s.name) + "\": " + e.what());
        }
        const auto& b = d.bounds;
        line({"bounds", std::to_string(b.left), std::to_string(b.top), std::to_string(b.width),
              std::to_string(b.height), std::to_string(b.windowState)});
        for (const auto& r : d.splitters)
            line({"splitter", utf8(r.splitter), utf8(r.neighbour), std::to_string(r.left),
                  std::to_string(r.top), std::to_string(r.width), std::to_string(r.height)});
        for (const auto& r : d.pages)
            line({"page", utf8(r.pageControl), utf8(r.activePage)});
        for (const auto& r : d.components) {
            line({"record", utf8(r.name), utf8(r.className), std::to_string(r.stream.size())});
            // An empty stream has nothing to decode but still gets its record line.
            if (r.stream.empty()) continue;
            try {
                readComponentStream(r.stream);
            } catch (const StreamError& e) {
                throw StreamError("компонент \"" + utf8(r.name) + "\" раздела \"" + utf8(s.name) +
                                  "\": " + e.what());
            }
        }
    }
    return out;
}

}  // namespace zentra::formsetup

// Links from the supplier's pages, any bytes: the parser and the router must never crash, and
// a link handed to the desktop always has the scheme http or mailto.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link_router.h"
#include "parse_url.h"
#include "text/cp1251.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zentra::catalogue::news;
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const TParseURL u(url);
    // Parts never hold more than the link had.
    assert(u.scheme.size() + u.host.size() + u.path.size() + u.document.size() <= size);
    for (const auto& [name, value] : u.params)
        assert(name.size() + value.size() <= u.query.size());
    const LinkRoute r = routeNewsLink(url);
    if (r.action == LinkAction::OpenExternal) {
        assert(zentra::text::equalsNoCase(u.scheme, "http") ||
               zentra::text::equalsNoCase(u.scheme, "mailto"));
    }
    const LinkRoute d = routeDesktopLink(url);
    assert(d.action == LinkAction::OpenExternal || d.action == LinkAction::Ignore);
    return 0;
}

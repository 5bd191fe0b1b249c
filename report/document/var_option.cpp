/*
 * Splits a NAME:TYPE=VALUE argument at the first ':' and the first '=' after it, converts the name
 * and value to cp1251, parses the value by the upper-cased type and stores it in the variable set.
 * Every problem comes back as a message text; an empty answer means the variable was set.
 */
#include "var_option.h"

#include "text/cp1251.h"
#include "text/format_settings.h"

namespace zentra::report {

namespace zs = zentra::script;
namespace zt = zentra::text;

std::string ParseVarOption(const std::string& arg, zs::Variables& vars) {
    const auto colon = arg.find(':');
    // '=' is searched for only after the colon, so the value may hold ':' and '=': "N:PCHAR=a=b"
    // gives the value "a=b". An empty name is rejected; an empty value is not.
    const auto eq = colon == std::string::npos ? std::string::npos : arg.find('=', colon);
    if (colon == std::string::npos || eq == std::string::npos || colon == 0)
        return "--var wants NAME:TYPE=VALUE, got '" + arg + "'";
    std::string name, value;
    try {
        name = zt::utf8ToCp1251(arg.substr(0, colon));
        value = zt::utf8ToCp1251(arg.substr(eq + 1));
    } catch (const std::exception& e) {
        return e.what();
    }
    const std::string type = zt::upperUtf8(arg.substr(colon + 1, eq - colon - 1));
    // The raw UTF-8 value is what the number parsers and the messages see; the cp1251 `value` is
    // stored only for PCHAR and VARIANT.
    const std::string raw = arg.substr(eq + 1);
    const std::string bad = "'" + raw + "' is not a " + type + " value";
    if (type == "INTEGER") {
        auto v = zt::parseMachineInteger(raw);
        if (!v) return bad;
        vars.setVariable(name, *v, zs::kTypeInteger);
    } else if (type == "DOUBLE") {
        auto v = zt::parseMachineNumber(raw);
        if (!v) return bad;
        vars.setVariable(name, *v, zs::kTypeDouble);
    } else if (type == "BOOLEAN") {
        const std::string v = zt::lowerUtf8(raw);
        // Any case of true, false, 1 or 0 is accepted; every other text is an error.
        if (v != "true" && v != "false" && v != "1" && v != "0") return bad;
        vars.setVariable(name, v == "true" || v == "1", zs::kTypeBoolean);
    } else if (type == "PCHAR" || type == "VARIANT") {
        vars.setVariable(name, value, type == "PCHAR" ? zs::kTypeText : zs::kTypeVariant);
    } else {
        return "unknown type '" + type + "'";
    }
    return {};
}

}  // namespace zentra::report

// kvauto: the automation layer from the shell.
//   kvauto register|unregister LIB      self-registration of a server library
//   kvauto list                         the classes visible through the registry
//   kvauto describe PROGID              the class's members, dispatch ids and help strings
//   kvauto call PROGID STEP...          Prop=value | Prop? | Method(arg, ...)
//   kvauto quick --csv FILE ... --result OUT       a quick table report of a CSV file
//   kvauto quick-tree --tree FILE ... --result OUT a quick tree report of a JSON tree
// Values are typed by a prefix: i: integer, d: floating, b: Boolean, s: text, n: null; text
// when untyped. Exit 0 success; 1 a member failed (its text on standard error, UTF-8);
// 2 usage or registry error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "kv_object.h"

using kvauto::Object;
using kvauto::Variant;

namespace {

// Status 1 means the object was made but a member failed: a failed step in call, a failure or
// non-empty last-error text in quick.
constexpr int kExitMember = 1;
// Status 2 covers bad command lines, values that do not parse, registry failures and objects that
// cannot be created or described.
constexpr int kExitUsage = 2;

// Returns kExitUsage so callers can end with return Usage().
int Usage() {
    std::cerr << "usage: kvauto register|unregister LIB\n"
                 "       kvauto list\n"
                 "       kvauto describe PROGID\n"
                 "       kvauto call PROGID STEP...   (STEP: Prop=value | Prop? | "
                 "Method(arg, ...))\n"
                 "       kvauto quick --csv FILE [--title TEXT] --col 'Title:FIELD:WIDTH'... "
                 "[--pick COL:STORE:SHOW]...\n"
                 "                    [--font NAME] [--size N] [--landscape] [--screenshot "
                 "DIALOG.png] --result OUT\n"
                 "       kvauto quick-tree --tree FILE [--title TEXT] [--font NAME] [--size N] "
                 "[--landscape] [--screenshot DIALOG.png] --result OUT\n"
                 "values: i:INT d:NUMBER b:true|false s:TEXT n: (null); untyped is text\n";
    return kExitUsage;
}

// An explicit type name, as parameters may carry, wins; properties and return values pass nullptr
// so only vt decides; any other vt gives an empty name, and Describe then prints "name : " with
// nothing after.
std::string TypeName(KvVarType vt, const char* typeName) {
    if (typeName) return typeName;
    switch (vt) {
        case KV_VT_I2:
            return "int16";
        case KV_VT_I4:
            return "int32";
        case KV_VT_I8:
            return "int64";
        case KV_VT_R8:
            return "double";
        case KV_VT_DATE:
            return "date";
        case KV_VT_STR:
            return "text";
        case KV_VT_BOOL:
            return "Boolean";
        case KV_VT_VARIANT:
            return "variant";
        case KV_VT_DISPATCH:
            return "object";
        default:
            return "";
    }
}

// 39 bytes hold the 38-character braced form, as in {11111111-2222-3333-4444-555555555555}, plus
// the terminator.
std::string Guid(const KvGuid& g) {
    char out[39];
    kv_guid_format(&g, out);
    return out;
}

// A typed value from the command line; nullopt when the prefix's value does not parse.
std::optional<Variant> ParseValue(const std::string& s) {
    // A prefix is one letter and a colon. An unknown letter falls through to plain text of the
    // whole string, so "x:abc" stays "x:abc". "s:" gives empty text and "n:" gives null.
    if (s.size() >= 2 && s[1] == ':') {
        const std::string v = s.substr(2);
        switch (s[0]) {
            case 's':
                return Variant::Text(v);
            case 'n':
                if (!v.empty()) return std::nullopt;
                return Variant::Null();
            case 'i': {
                Variant out;
                // The variant coercion decides which spellings parse; it accepts " 42 " and rounds
                // "2.5" to 3.
                if (KV_FAILED(kv_variant_change_type(out.raw(), Variant::Text(v).raw(), KV_VT_I8)))
                    return std::nullopt;
                // Any dot or comma is then refused, so "i:2.5" fails rather than silently becoming
                // 3.
                if (v.find_first_of(".,") != std::string::npos) return std::nullopt;
                const int64_t n = out.raw()->u.i8;
                // Values that fit go as int32, larger ones as int64: "i:42" gives Int(42),
                // "i:9000000000" gives Int64.
                if (n >= INT32_MIN && n <= INT32_MAX) return Variant::Int(static_cast<int32_t>(n));
                return Variant::Int64(n);
            }
            case 'd': {
                Variant out;
                // The same coercion as for integers, here without any rounding check.
                if (KV_FAILED(kv_variant_change_type(out.raw(), Variant::Text(v).raw(), KV_VT_R8)))
                    return std::nullopt;
                return out;
            }
            case 'b':
                // Only these exact spellings count; "TRUE" or "yes" give nullopt although the
                // coercion table accepts "TRUE".
                if (v == "true" || v == "True" || v == "1" || v == "-1") return Variant::Bool(true);
                if (v == "false" || v == "False" || v == "0") return Variant::Bool(false);
                return std::nullopt;
            default:
                break;
        }
    }
    // Strings of fewer than two characters, or without a colon second, are text as given.
    return Variant::Text(s);
}

// Arguments split at commas outside double quotes; quotes are removed, \" is a quote.
std::vector<std::string> SplitArgs(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // An escaped quote is literal text and does not toggle the quoted state.
        if (c == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
            cur += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ',' && !quoted) {
            out.push_back(cur);
            cur.clear();
        } else if (!quoted && (c == ' ' || c == '\t') && cur.empty()) {
            // blanks before an argument
        } else {
            cur += c;
            any = true;
        }
    }
    // Empty input gives no arguments, so "Run()" passes none, while `""` gives one empty argument
    // and "," gives two.
    if (any || !out.empty()) out.push_back(cur);
    for (auto& a : out)
        while (!a.empty() && (a.back() == ' ' || a.back() == '\t'))
            a.pop_back();
    return out;
}

// Report texts break lines with CR (LF); the terminal wants LF.
std::string Lines(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Decides which step form a string takes; the cast to unsigned char keeps bytes above 127 valid
// for std::isalnum.
bool IsName(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Creates the object, then prints class, library and interface lines, one line per member, the
// events line and the enumerations, in that order.
int Describe(const std::string& progId) {
    Object o;
    try {
        o = Object::create(progId);
    } catch (const kvauto::Error& e) {
        std::cerr << "kvauto: " << e.what() << "\n";
        return kExitUsage;
    }
    const KvTypeInfo* ti = o.typeInfo();
    if (!ti) {
        std::cerr << "kvauto: " << progId << " has no type information\n";
        return kExitUsage;
    }
    std::cout << progId << "  class " << ti->className << " " << Guid(ti->clsid) << "  \""
              << (ti->classHelp ? ti->classHelp : "") << "\"\n";
    std::cout << "library " << ti->libraryName << " " << ti->major << "." << ti->minor << " "
              << Guid(ti->libid) << " lcid " << ti->lcid << "  \""
              << (ti->libraryHelp ? ti->libraryHelp : "") << "\"\n";
    std::cout << "interface " << ti->interfaceName << " " << Guid(ti->iid) << "  \""
              << (ti->interfaceHelp ? ti->interfaceHelp : "") << "\"\n";
    for (uint32_t i = 0; i < ti->memberCount; ++i) {
        const KvMemberInfo& m = ti->members[i];
        // The dispatch id is padded to six characters so member names line up: "12" becomes "12
        // ".
        std::string line = std::to_string(m.dispid);
        line.resize(6, ' ');
        if (m.kind == KV_KIND_PROPERTY) {
            line += "property " + std::string(m.name) + " : " + TypeName(m.vt, nullptr);
        } else {
            line += "method   " + std::string(m.name) + "(";
            for (uint16_t p = 0; p < m.paramCount; ++p) {
                const KvParamInfo& pi = m.params[p];
                if (p) line += ", ";
                // By-reference parameters are marked "var ".
                if (pi.flags & KV_PARAM_BYREF) line += "var ";
                line += std::string(pi.name) + " : " + TypeName(pi.vt, pi.typeName);
            }
            line += ")";
            // A method whose return type is empty prints no ": type".
            if (m.vt != KV_VT_EMPTY) line += " : " + TypeName(m.vt, nullptr);
        }
        if (m.help) line += "  \"" + std::string(m.help) + "\"";
        std::cout << "  " << line << "\n";
    }
    if (ti->eventsName)
        std::cout << "events " << ti->eventsName << " " << Guid(ti->eventsIid) << "  \""
                  << (ti->eventsHelp ? ti->eventsHelp : "") << "\"\n";
    for (uint32_t i = 0; i < ti->enumCount; ++i) {
        const KvEnumInfo& e = ti->enums[i];
        std::cout << "enum " << e.name << ":";
        for (uint32_t k = 0; k < e.count; ++k)
            std::cout << (k ? ", " : " ") << e.items[k].name << " = " << e.items[k].value;
        std::cout << "\n";
    }
    return 0;
}

// Prints a value the way a shell script can read it back.
void Print(const Variant& v) {
    // Null prints as "null", so it stays distinct from empty text, which prints an empty line.
    if (v.type() == KV_VT_NULL) {
        std::cout << "null\n";
        return;
    }
    // When toText throws kvauto::Error for a value with no text form, "(object)" is printed
    // instead.
    try {
        std::cout << v.toText() << "\n";
    } catch (const kvauto::Error&) {
        std::cout << "(object)\n";
    }
}

int Call(const std::string& progId, const std::vector<std::string>& steps) {
    // Every step is checked before the object is made, so a typo runs nothing.
    struct Step {
        enum Kind { Put, Get, Method } kind;
        std::string name;
        std::vector<Variant> args;
    };
    std::vector<Step> plan;
    for (const std::string& s : steps) {
        Step st;
        const auto paren = s.find('(');
        const auto eq = s.find('=');
        // Forms are tried in order: Get, then Method, then Put. "Text=f(x)" has '=' before '(' and
        // so puts the text "f(x)"; "Run(a=1)" has '(' first and calls Run with the text "a=1".
        if (!s.empty() && s.back() == '?' && IsName(s.substr(0, s.size() - 1))) {
            st.kind = Step::Get;
            st.name = s.substr(0, s.size() - 1);
        } else if (paren != std::string::npos && (eq == std::string::npos || paren < eq) &&
                   s.back() == ')' && IsName(s.substr(0, paren))) {
            st.kind = Step::Method;
            st.name = s.substr(0, paren);
            // The argument text lies between the first '(' and the final ')'.
            for (const auto& a : SplitArgs(s.substr(paren + 1, s.size() - paren - 2))) {
                auto v = ParseValue(a);
                if (!v) {
                    std::cerr << "kvauto: bad value '" << a << "' in " << s << "\n";
                    return kExitUsage;
                }
                st.args.push_back(std::move(*v));
            }
        } else if (eq != std::string::npos && IsName(s.substr(0, eq))) {
            st.kind = Step::Put;
            st.name = s.substr(0, eq);
            auto v = ParseValue(s.substr(eq + 1));
            if (!v) {
                std::cerr << "kvauto: bad value in " << s << "\n";
                return kExitUsage;
            }
            st.args.push_back(std::move(*v));
        } else {
            std::cerr << "kvauto: a step is Prop=value, Prop? or Method(arg, ...): '" << s << "'\n";
            return kExitUsage;
        }
        plan.push_back(std::move(st));
    }
    Object o;
    try {
        o = Object::create(progId);
    } catch (const kvauto::Error& e) {
        std::cerr << "kvauto: " << e.what() << "\n";
        return kExitUsage;
    }
    for (Step& st : plan) {
        Variant result;
        std::string text;
        // A method step passes both the method and property-get flags, leaving it to the object to
        // resolve Name(args) either way.
        const uint16_t flags = st.kind == Step::Put ? KV_DISPATCH_PROPERTYPUT
                               : st.kind == Step::Get
                                   ? KV_DISPATCH_PROPERTYGET
                                   : KV_DISPATCH_METHOD | KV_DISPATCH_PROPERTYGET;
        const KvStatus status = o.invoke(st.name, flags, st.args, &result, &text);
        // The first failing step ends the run; steps before it have already taken effect on the
        // object.
        if (KV_FAILED(status)) {
            std::cerr << "kvauto: " << st.name << ": " << Lines(text) << "\n";
            return kExitMember;
        }
        // Puts print nothing, gets always print, methods print only a non-empty result.
        if (st.kind == Step::Get || (st.kind == Step::Method && !result.isEmpty())) Print(result);
    }
    return 0;
}

// One tab-separated line per entry; the context pointer is unused.
void ListEntry(const KvClassEntry* e, void*) {
    std::cout << e->progId << "\t" << e->clsid << "\t" << e->server << "\t" << e->file << "\n";
}

// The quick table or tree report of a file through the report object's members, headless:
// the properties dialog takes the values given here and the result goes to --result.
int Quick(bool tree, const std::vector<std::string>& a) {
    std::string source, title, font, result, screenshot;
    // Zero means no font size given; orientation is 0 unless --landscape sets it to 1.
    int size = 0, orientation = 0;
    struct Column {
        std::string title, field;
        int width;
    };
    struct Pick {
        int col;
        std::string store, show;
    };
    std::vector<Column> cols;
    std::vector<Pick> picks;
    auto bad = [](const std::string& what) {
        std::cerr << "kvauto: " << what << "\n";
        return Usage();
    };
    // The whole string must be consumed, so "12px" fails; stoi's exceptions for non-numbers and
    // out-of-range values become false.
    auto number = [](const std::string& s, int& out) {
        try {
            size_t used = 0;
            out = std::stoi(s, &used);
            return used == s.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& k = a[i];
        if (k == "--landscape") {
            orientation = 1;
            continue;
        }
        // Every option but --landscape takes the next argument, so an option last on the line
        // fails here.
        if (i + 1 >= a.size()) return bad(k + " needs a value");
        const std::string v = a[++i];
        // Only the source option of the chosen mode is known; the other one reaches "unknown
        // option".
        if (k == (tree ? "--tree" : "--csv")) {
            source = v;
        } else if (k == "--title") {
            title = v;
        } else if (k == "--font") {
            font = v;
        } else if (k == "--size") {
            // Accepted sizes run from 1 to 1000, so zero stays the "not given" value.
            if (!number(v, size) || size < 1 || size > 1000) return bad("--size " + v);
        } else if (k == "--result") {
            result = v;
        } else if (k == "--screenshot") {
            screenshot = v;
        } else if (k == "--col" && !tree) {
            // Title:FIELD:WIDTH; the title may hold colons, the last two fields may not.
            const auto w = v.rfind(':');
            const auto f =
                w == std::string::npos || w == 0 ? std::string::npos : v.rfind(':', w - 1);
            Column c;
            if (f == std::string::npos || !number(v.substr(w + 1), c.width))
                return bad("--col wants Title:FIELD:WIDTH, not '" + v + "'");
            c.title = v.substr(0, f);
            c.field = v.substr(f + 1, w - f - 1);
            cols.push_back(c);
        } else if (k == "--pick" && !tree) {
            // COL:STORE:SHOW; the shown text may hold colons.
            const auto p1 = v.find(':');
            const auto p2 = p1 == std::string::npos ? p1 : v.find(':', p1 + 1);
            Pick p;
            if (p2 == std::string::npos || !number(v.substr(0, p1), p.col))
                return bad("--pick wants COL:STORE:SHOW, not '" + v + "'");
            p.store = v.substr(p1 + 1, p2 - p1 - 1);
            p.show = v.substr(p2 + 1);
            picks.push_back(p);
        } else {
            return bad("unknown option " + k);
        }
    }
    if (source.empty() || result.empty())
        return bad(std::string(tree ? "--tree" : "--csv") + " and --result are required");
    if (!tree && cols.empty()) return bad("at least one --col is required");
    // The screenshot path goes through the environment and is set before the object is created and
    // called.
    if (!screenshot.empty()) ::setenv("KELVO_QUICK_DIALOG_SCREENSHOT", screenshot.c_str(), 1);
    Object o;
    try {
        o = Object::create("KelvoReport.GenerateReport");
    } catch (const kvauto::Error& e) {
        std::cerr << "kvauto: " << e.what() << "\n";
        return kExitUsage;
    }
    // Each member call throws with the member's name and its failure text, so the first failure
    // skips every later step; the result is copied out only when asked for.
    auto step = [&](const std::string& name, uint16_t flags, std::vector<Variant> args,
                    Variant* out = nullptr) {
        Variant r;
        std::string text;
        const KvStatus st = o.invoke(name, flags, args, &r, &text);
        if (KV_FAILED(st)) throw std::runtime_error(name + ": " + Lines(text));
        if (out) *out = r;
    };
    const uint16_t method = KV_DISPATCH_METHOD, put = KV_DISPATCH_PROPERTYPUT,
                   get = KV_DISPATCH_PROPERTYGET;
    try {
        Variant handle;
        // The open call's result is a handle, handed to Rpt_SetDataSet for a table and to
        // Rpt_TreeViewCreate for a tree.
        step(tree ? "Rpt_OpenTree" : "Rpt_OpenCsv", method, {Variant::Text(source)}, &handle);
        if (!tree) step("Rpt_SetDataSet", method, {handle});
        step("Rpt_SetTitle", method, {Variant::Text(title)});
        if (!font.empty()) step("FontName", put, {Variant::Text(font)});
        if (size) step("FontSize", put, {Variant::Int(size)});
        // Orientation is always sent, so portrait is set explicitly when --landscape is absent.
        step("PageOrientation", put, {Variant::Int(orientation)});
        for (const Column& c : cols)
            step("Rpt_AddColumn", method,
                 {Variant::Text(c.title), Variant::Text(c.field), Variant::Int(c.width)});
        for (const Pick& p : picks)
            step("Rpt_AddPickListItem", method,
                 {Variant::Int(p.col), Variant::Text(p.store), Variant::Text(p.show)});
        // The result name must be set before the create call that writes the report.
        step("ResultFileName", put, {Variant::Text(result)});
        if (tree)
            step("Rpt_TreeViewCreate", method, {handle});
        else
            step("Rpt_Create", method, {});
        Variant error, name;
        // Both are read after creation; "written" is printed even when the error text is
        // non-empty, and only the exit status reports it.
        step("Rpt_LastError", get, {}, &error);
        step("Rpt_DefaultFileName", get, {}, &name);
        std::cout << "written " << result << " (default file name \"" << name.toText() << "\")\n";
        // The box text went to standard error already; the exit status tells scripts.
        if (!error.toText().empty()) return kExitMember;
    } catch (const std::exception& e) {
        std::cerr << "kvauto: " << e.what() << "\n";
        return kExitMember;
    }
    return 0;
}

}  // namespace

// Each command checks its own argument count; a wrong count or unknown command ends in Usage and
// status 2. quick and quick-tree take any count and check options themselves.
int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    try {
        if ((cmd == "register" || cmd == "unregister") && argc == 3) {
            KvErrorInfo err{};
            // The second argument is true only for unregister.
            const KvStatus st = kv_register_server(argv[2], cmd == "unregister", &err);
            if (KV_FAILED(st)) {
                std::cerr << "kvauto: " << kvauto::DescribeFailure(st, err) << "\n";
                // The error info is cleared only after its text has been described.
                kv_errorinfo_clear(&err);
                return kExitUsage;
            }
            char folder[4096];
            kv_registry_write_folder(folder, sizeof folder);
            // "register" or "unregister" plus "ed" gives "registered" or "unregistered", followed
            // by the folder the registry writes to.
            std::cout << cmd << "ed " << argv[2] << " (" << folder << ")\n";
            return 0;
        }
        if (cmd == "list" && argc == 2) {
            return KV_FAILED(kv_registry_list(ListEntry, nullptr)) ? kExitUsage : 0;
        }
        if (cmd == "describe" && argc == 3) return Describe(argv[2]);
        if (cmd == "quick" || cmd == "quick-tree")
            return Quick(cmd == "quick-tree", std::vector<std::string>(argv + 2, argv + argc));
        if (cmd == "call" && argc >= 3)
            return Call(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    } catch (const std::exception& e) {
        // A std::exception escaping any command ends with status 2.
        std::cerr << "kvauto: " << e.what() << "\n";
        return kExitUsage;
    }
    return Usage();
}

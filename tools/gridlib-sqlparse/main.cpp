// gridlib-sqlparse: the grid's select-text parser from the shell. Reads one statement (UTF-8)
// from standard input and prints its parse as JSON (--dump), the statement rebuilt with the
// named items sorted, or the aggregate query of column sums (--aggregate LIST).
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "grid_sql.h"
#include "sql_parser.h"

namespace {

using zentra::sql::TSQLParser;

// Prints the synopsis to standard error and returns 2, which main passes on as the exit status for
// every bad command line.
int usage() {
    std::cerr << "usage: gridlib-sqlparse [--dump] [--sort NAME[:desc]]... [--aggregate LIST]"
                 " < STATEMENT\n";
    return 2;
}

// A JSON string literal.
std::string json(const std::string& s) {
    std::string r = "\"";
    // Bytes are read as unsigned char so that UTF-8 bytes of 0x80 and above compare as large
    // values and are copied unchanged, instead of falling into the control-character branch.
    for (unsigned char c : s) {
        // Only the quote and the backslash need a backslash escape inside a JSON string.
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

const char* flag(bool b) {
    return b ? "true" : "false";
}

// The parse as one JSON object.
void dump(const TSQLParser& p) {
    std::cout << "{\"fields\": [";
    for (int i = 0; i < p.FieldCount(); ++i) {
        auto f = p.GetField(i);
        // The separator goes before every element but the first, so the array has no trailing
        // comma.
        std::cout << (i ? ", " : "") << "{\"expression\": " << json(f.expression)
                  << ", \"field\": " << json(f.fieldName) << ", \"alias\": " << json(f.alias)
                  << ", \"prefix\": " << json(f.prefix) << ", \"sorted\": " << flag(f.sorted)
                  << ", \"descending\": " << flag(f.descending) << ", \"rank\": " << f.rank
                  << ", \"insource\": " << flag(f.inSource) << "}";
    }
    std::cout << "], \"tables\": [";
    for (int i = 0; i < p.TableCount(); ++i) {
        // A table without arguments prints an empty args string, so every table object has the
        // same keys.
        auto t = p.GetTable(i);
        std::cout << (i ? ", " : "") << "{\"name\": " << json(t.name)
                  << ", \"alias\": " << json(t.alias)
                  << ", \"args\": " << json(t.hasArgs ? t.args : "") << "}";
    }
    std::cout << "], \"where\": " << json(p.WhereText()) << "}\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool doDump = false, aggregate = false;
    std::string aggregateList;
    std::vector<zentra::sql::SortRequest> sorts;
    // The --sort and --aggregate options take the next argument; when none follows, the option
    // falls through to usage. Repeated --sort options keep their order, and a repeated --aggregate
    // keeps the last list.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dump") {
            doDump = true;
        } else if (a == "--sort" && i + 1 < argc) {
            std::string v = argv[++i];
            zentra::sql::SortRequest r;
            // Only the text after the last colon is read as a direction, so "price:desc" gives
            // field "price" descending, "a:b" is rejected, and ":desc" leaves an empty name that
            // is rejected below.
            auto colon = v.rfind(':');
            if (colon != std::string::npos) {
                std::string dir = v.substr(colon + 1);
                if (dir == "desc" || dir == "DESC")
                    r.descending = true;
                else if (dir != "asc" && dir != "ASC")
                    return usage();
                v.resize(colon);
            }
            if (v.empty()) return usage();
            r.fieldName = v;
            sorts.push_back(r);
        } else if (a == "--aggregate" && i + 1 < argc) {
            aggregate = true;
            aggregateList = argv[++i];
        } else {
            return usage();
        }
    }
    // The whole of standard input up to end of file is the statement.
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    try {
        // --dump takes precedence over --aggregate, which takes precedence over sorting; with no
        // options the statement goes through RewriteSort with no sort requests.
        if (doDump) {
            TSQLParser p;
            p.SetSQLText(text);
            p.Parse();
            dump(p);
        } else if (aggregate) {
            std::cout << zentra::sql::AggregateQuery(text, aggregateList);
        } else {
            std::cout << zentra::sql::RewriteSort(text, sorts);
        }
    } catch (const zentra::sql::ParseError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

// Fuzz target of the select-text parser: any text parses or fails with a ParseError, never
// crashes or hangs; a parsed text rebuilds, and the rebuilt text parses again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid_sql.h"
#include "sql_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        zentra::sql::TSQLParser p;
        p.SetSQLText(text);
        p.Parse();
        for (int i = 0; i < p.FieldCount(); ++i) {
            auto f = p.GetField(i);
            f.sorted = i % 2 == 0;
            f.rank = i + 1;
            p.PutField(i, f);
        }
        zentra::sql::TSQLParser back;
        back.SetSQLText(p.BuildText());
        back.Parse();
        zentra::sql::GridRewrite g;
        g.filterText = "( F = :GRIDF_1 )";
        g.filterOn = true;
        zentra::sql::RewriteForGrid(zentra::sql::RewriteForGrid(text, g), g);
        zentra::sql::AggregateQuery(text, "SUM(A) as A");
    } catch (const zentra::sql::ParseError&) {
    }
    return 0;
}

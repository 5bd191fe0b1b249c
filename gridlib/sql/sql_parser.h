// The select-text parser behind the grid's sorting, filtering and sums: splits one SELECT into
// its select items, FROM items and WHERE text, lets the caller change the sort and the
// condition, and writes the statement again. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse_engine.h"

namespace zentra::sql {

// One select item.
struct TSQLField {
    bool inSource = false;  // named in the source statement's ORDER BY
    bool sorted = false;    // to be sorted when the text is rebuilt
    int sortColumn = -1;    // 0-based select-list position of its sort column, when read back
    bool descending = false;
    int rank = 0;            // 1-based place in the ORDER BY
    std::string expression;  // as written, without a trailing AS and alias
    std::string fieldName;   // identifier after the table prefix, or the first token
    std::string alias;       // name after a final AS, or empty
    std::string prefix;      // identifier before the first ".", or empty
};
using TSQLFields = std::vector<TSQLField>;

// One FROM item: a table or a selectable procedure with its arguments.
struct TSQLTable {
    std::string name;
    std::string alias;
    bool hasArgs = false;
    std::string args;  // "(" ... ")" as written
};
using TSQLTables = std::vector<TSQLTable>;

class TSQLParser {
  public:
    void SetSQLText(std::string text) { sqlText_ = std::move(text); }
    const std::string& SQLText() const { return sqlText_; }
    // Reads SQLText; throws ParseError with the message and line. Items read before a failure
    // stay.
    void Parse();
    // The statement written from the items, FROM items and WHERE text (CR LF line ends).
    std::string BuildText() const;

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TSQLField GetField(int index) const { return fields_.at(index); }
    void PutField(int index, const TSQLField& item) { fields_.at(index) = item; }
    int TableCount() const { return static_cast<int>(tables_.size()); }
    TSQLTable GetTable(int index) const { return tables_.at(index); }
    const std::string& WhereText() const { return where_; }
    void SetWhereText(std::string text) { where_ = std::move(text); }
    bool WithSelectList() const { return withSelectList_; }
    void SetWithSelectList(bool on) { withSelectList_ = on; }

    // Index of the first item a grid column named `name` sorts: an item whose alias equals it,
    // or an item without alias whose field name does (without case); -1 when none.
    int FindColumnItem(std::string_view name) const;
    // Clears the sorted and in-source-order flags of every item.
    void ClearSort();

  private:
    void parseSelect(TParseEngine& e);
    void parseFrom(TParseEngine& e);
    void parseWhere(TParseEngine& e);
    void parseOrder(TParseEngine& e);

    std::string sqlText_;
    TSQLFields fields_;
    TSQLTables tables_;
    std::string where_;
    bool withSelectList_ = true;
};

// Splits one select item's text into expression, field name, alias and prefix.
TSQLField SplitSelectItem(std::string_view text);

}  // namespace zentra::sql

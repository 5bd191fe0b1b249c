// A stand-in for the lookup window of a database driver, for the dialog tests: it answers from
// its arguments, without any window.
//   SQL "choose":   1; the text names what it received ("Caption|Fields|Connection|multi"), the
//                   result is "42;7"
//   SQL "flood":    1; both buffers filled to their last byte, no terminating NUL
//   anything else:  0; buffers untouched
#include <cstdint>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) uint8_t DBExecuteVocab(
    const char* Caption, const char* DBConnection, const char* Fields, const char* Sql,
    uint8_t MultiSelect, char** ResultBuffer, char** TextBuffer) {
    const std::string sql = Sql ? Sql : "";
    if (sql == "choose") {
        const std::string text = std::string(Caption) + "|" + Fields + "|" + DBConnection + "|" +
                                 (MultiSelect ? "multi" : "single");
        std::memcpy(*TextBuffer, text.c_str(), text.size() + 1);
        std::memcpy(*ResultBuffer, "42;7", 5);
        return 1;
    }
    if (sql == "flood") {
        std::memset(*ResultBuffer, '7', 8192);
        std::memset(*TextBuffer, 'x', 10240);
        return 1;
    }
    return 0;
}

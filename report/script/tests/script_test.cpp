// The script object: modules and INCLUDE from the base directory, host variables of each type,
// GetVariableValue, warnings, and positions that do not depend on the library in front.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rtl_source.h"
#include "test_util.h"
#include "text/cp1251.h"

namespace zs = zentra::script;
namespace fs = std::filesystem;

namespace {

// Each instance makes its own folder under the system temp directory and removes it with
// everything in it when it goes out of scope, so files written by one test never reach another;
// tests use base() as the script's base directory.
class TempDir {
  public:
    TempDir() {
        // The process id tells apart test processes running side by side, and counter_ tells apart
        // the folders of one process; it grows by one with each construction.
        path_ = fs::temp_directory_path() /
                ("kelvo_script_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // Ends in a slash because tests append file names straight onto it, as in base() + "util.pas",
    // and compare module paths and error texts built the same way.
    std::string base() const { return path_.string() + "/"; }
    void write(const std::string& name, const std::string& bytes) const {
        // Binary mode writes the bytes unchanged, which the line-end and encoding cases depend on.
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before a script reads it.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

  private:
    fs::path path_;
    static inline int counter_ = 0;
};

TEST(ScriptModules, EmptyReportScriptIsNotRun) {
    // An empty report script is refused at compile time with position (0:-1), and the finishing
    // hook is never called.
    const kt::Outcome o = kt::run("", true);
    EXPECT_FALSE(o.compiled);
    EXPECT_EQ(o.compileError, "[Error] (0:-1): Программа незадана");
    EXPECT_EQ(o.finishCalls, 0);
}

TEST(ScriptModules, IncludeCompilesTheModuleFirstAndItsGlobalsAreVisible) {
    TempDir dir;
    // the included module is UTF-8 with LF line ends; it is converted on reading
    dir.write("util.pas",
              "var Shared : pchar;\n// comment at the end of a line\n"
              "procedure Greet; begin Shared := 'привет' end;\n");
    zs::Script script;
    script.baseDirectory = dir.base();
    // With the runtime library in front, modules() holds three entries: the library as RunTime.s,
    // then Main, then the included file.
    script.librarySource = std::string(zs::rtlSource());
    // kt::cp turns the UTF-8 literal into cp1251, the encoding the compiler takes; util.pas stays
    // UTF-8 on disk.
    script.source = kt::cp(
        "include 'util.pas';\nvar Mine : pchar;\n"
        "procedure Main; begin Greet; Mine := Shared + '!' end;\n");
    EXPECT_EQ(script.run(), zs::RunStatus::Finished) << kt::u8(script.lastMessage());
    ASSERT_EQ(script.modules().size(), 3u);
    EXPECT_EQ(script.modules()[0].name, "RunTime.s");
    EXPECT_EQ(script.modules()[1].name, "Main");  // entered before its INCLUDEs are read
    EXPECT_TRUE(script.modules()[1].isMain);
    EXPECT_EQ(script.modules()[2].name, "util.pas");
    EXPECT_EQ(script.modules()[2].path, dir.base() + "util.pas");
    std::string text;
    // An empty routine name looks only among the main module's globals, and names match in any
    // letter case. The text comes back in cp1251: 'привет' from Greet plus '!' gives "привет!".
    EXPECT_TRUE(script.getVariableValue("", "MINE", text));
    EXPECT_EQ(kt::u8(text), "привет!");
    EXPECT_FALSE(script.getVariableValue("", "Shared", text));  // module globals are not searched
    // A failed lookup also empties the output, so the "привет!" left from the call before is gone.
    EXPECT_EQ(text, "");
    EXPECT_FALSE(script.getVariableValue("", "ActiveCol", text));  // nor library globals
}

TEST(ScriptModules, IncludeFallsBackToANameInOtherLetterCase) {
    TempDir dir;
    dir.write("inc_lf.inc", "var FromInc : integer;\n");
    zs::Script script;
    script.baseDirectory = dir.base();
    // The include names INC_LF.INC while only inc_lf.inc exists; the recorded path is the name
    // actually found on disk.
    script.source = kt::cp("include 'INC_LF.INC';\nprocedure Main; begin FromInc := 1 end;\n");
    EXPECT_EQ(script.run(), zs::RunStatus::Finished) << kt::u8(script.lastMessage());
    ASSERT_EQ(script.modules().size(), 3u);
    EXPECT_EQ(script.modules()[2].path, dir.base() + "inc_lf.inc");
}

TEST(ScriptModules, MissingIncludeAndIncludeCycleAreCompileErrors) {
    TempDir dir;
    // a.pas and b.pas include each other, so Main → a → b → a enters a.pas twice, and the error
    // names a.pas.
    dir.write("a.pas", "include 'b.pas';\nvar A1 : integer;\n");
    dir.write("b.pas", "include 'a.pas';\nvar B1 : integer;\n");
    struct Case {
        std::string source;
        std::string error;
    };
    for (const Case& c :
         {Case{"include 'nope.pas';\nprocedure Main; begin end;",
               "[Error] (0:7): Файл не найден '" + dir.base() + "nope.pas'"},
          Case{"include 'a.pas';\nprocedure Main; begin end;",
               "[Error] (0:7): Циклическое включение модуля '" + dir.base() + "a.pas'"}}) {
        zs::Script script;
        script.baseDirectory = dir.base();
        script.source = kt::cp(c.source);
        std::string error;
        script.onError = [&](int, const std::string& t, int, int) { error = kt::u8(t); };
        EXPECT_EQ(script.run(), zs::RunStatus::Error);
        // A compile error leaves errorState set, and run() then answers Error.
        EXPECT_TRUE(script.errorState());
        EXPECT_EQ(error, c.error);
    }
}

TEST(ScriptHostVariables, EachTypeReachesTheGlobalOfTheSameName) {
    zs::Script script;
    script.source =
        kt::cp(std::string("var Count : integer; Price : double; Paid : boolean;"
                           " Name : pchar; Any : variant; Other : integer;\n") +
               kt::kSendEventDecl +
               "procedure Main;\nvar Hidden : integer;\nbegin\n"
               "  SendEvent('V', Count, Price, Paid, Name, Any, Other, Hidden)\nend;\n");
    // Names match globals in any letter case. Hidden is a local and "unknown" matches no global,
    // so both are passed over without an error. Other has no host value and stays 0.
    script.hostVariables.setVariable("count", 3LL, zs::kTypeInteger);
    script.hostVariables.setVariable("PRICE", 2.75, zs::kTypeDouble);
    script.hostVariables.setVariable("Paid", true, zs::kTypeBoolean);
    script.hostVariables.setVariable("name", kt::cp("Болт М6"), zs::kTypeText);
    script.hostVariables.setVariable("any", std::string("42"), zs::kTypeVariant);
    script.hostVariables.setVariable("hidden", 9LL, zs::kTypeInteger);  // a local: ignored
    script.hostVariables.setVariable("unknown", 1LL, zs::kTypeInteger);
    // Replaces the entry of the same name, so eight calls leave seven entries.
    script.hostVariables.setVariable("COUNT", 4LL, zs::kTypeInteger);  // replaces "count"
    EXPECT_EQ(script.hostVariables.count(), 7);
    std::vector<std::string> events;
    script.onSendEvent = [&](std::string_view e, std::span<const zs::EventArg> a, std::string&) {
        events.push_back(kt::eventLine(e, a));
    };
    ASSERT_EQ(script.run(), zs::RunStatus::Finished);
    // The double prints with a comma, 2.75 as "2,75", and the variant text "42" arrives as the
    // number 42.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "V COUNT=4 PRICE=2,75 PAID=1 NAME=Болт М6 ANY=42 OTHER=0 HIDDEN=0"}));
}

// A double host variable may be given as a number or as text. "2.5e3" parses to 2500, while 1
// followed by 400 zeros is beyond a double's range. Both kinds of failure are compile errors that
// quote the name in lower case, "price".
TEST(ScriptHostVariables, LargeNumbersArriveAndNumbersNoDoubleHoldsAreCompileErrors) {
    const std::string source = std::string("var Price : double;\n") + kt::kSendEventDecl +
                               "procedure Main;\nbegin\n  SendEvent('V', Price)\nend;\n";
    struct Case {
        zs::HostVariant value;
        std::string event;  // or the compile error
    };
    for (const Case& c : {
             Case{1e20, "V PRICE=1E20"},
             Case{std::string("2.5e3"), "V PRICE=2500"},
             Case{std::string("1") + std::string(400, '0'),
                  "[Error] (3:1): Значение \"1" + std::string(400, '0') +
                      "\" переменной \"price\" слишком велико"},
             Case{std::string("abc"),
                  "[Error] (3:1): Значение \"abc\" переменной \"price\" не является числом"},
         }) {
        zs::Script script;
        script.source = kt::cp(source);
        script.hostVariables.setVariable("Price", c.value, zs::kTypeDouble);
        std::string got;
        script.onSendEvent = [&](std::string_view e, std::span<const zs::EventArg> a,
                                 std::string&) { got = kt::eventLine(e, a); };
        script.onError = [&](int, const std::string& t, int, int) { got = kt::u8(t); };
        // The status is not checked; got ends up holding either the event line or the error text,
        // whichever handler fired.
        script.run();
        EXPECT_EQ(got, c.event);
    }
}

TEST(ScriptHostVariables, AssignKeepsOrderAndReplacesByName) {
    zs::Variables a, b;
    a.setVariable("X", 1LL, zs::kTypeInteger);
    b.setVariable("y", 2LL, zs::kTypeInteger);
    b.setVariable("x", std::string("t"), zs::kTypeText);
    // Assign keeps a's order and replaces by name: X becomes b's x, taking its new spelling and
    // text type, and y is appended after it. The result is x, y, not b's own order y, x.
    a.assign(b);
    ASSERT_EQ(a.count(), 2);
    EXPECT_EQ(a.get(0).name, "x");
    EXPECT_EQ(a.get(0).type, zs::kTypeText);
    EXPECT_EQ(a.get(1).name, "y");
}

TEST(ScriptVariables, LocalsOfAReportRoutineAreReadable) {
    zs::Script script;
    script.source = kt::cp(
        "var G : double;\nprocedure Fill;\nvar Qty : integer; Items : array of integer;\n"
        "begin Qty := 7; Items[2] := 5 end;\n"
        "procedure Main; begin G := 1.5; Fill end;\n");
    ASSERT_EQ(script.run(), zs::RunStatus::Finished);
    std::string text;
    // A routine name reads that routine's locals after the run has ended, in any letter case.
    EXPECT_TRUE(script.getVariableValue("fill", "qty", text));
    EXPECT_EQ(text, "7");
    EXPECT_TRUE(script.getVariableValue("", "g", text));
    EXPECT_EQ(text, "1,5");
    // Lookup inside a routine does not fall back to globals, and Main has no local Qty.
    EXPECT_FALSE(script.getVariableValue("fill", "g", text));
    EXPECT_FALSE(script.getVariableValue("main", "qty", text));
}

TEST(ScriptPositions, ErrorsInTheReportScriptDoNotDependOnTheLibraryInFront) {
    const std::string src = "procedure Main;\nbegin\n  x := 1\nend;\n";
    EXPECT_EQ(kt::compileError(src, false), "[Error] (2:3): Неизвестный идентификатор \"x\"");
    EXPECT_EQ(kt::compileError(src, true), "[Error] (2:3): Неизвестный идентификатор \"x\"");
}

TEST(ScriptPositions, LfAndCrLfFilesCompileAlike) {
    const std::string lf =
        "// a comment line\nvar x : integer;\nprocedure Main;\nbegin\n  y := 1\nend;\n";
    std::string crlf;
    // Puts a CR before each LF, turning every line end into CRLF.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(kt::compileError(lf), "[Error] (4:3): Неизвестный идентификатор \"y\"");
    EXPECT_EQ(kt::compileError(crlf), kt::compileError(lf));
}

TEST(ScriptWarnings, EmptySqlGoesToTheErrorHandlerAsKindOne) {
    zs::Script script;
    script.librarySource = std::string(zs::rtlSource());
    script.source =
        kt::cp("var d : pchar;\nprocedure Main;\nbegin\n  execsql connect(d, d) endsql\nend;\n");
    std::vector<std::pair<int, std::string>> got;
    script.onError = [&](int kind, const std::string& t, int col, int line) {
        got.emplace_back(kind, kt::u8(t) + " @" + std::to_string(col) + "," + std::to_string(line));
    };
    EXPECT_TRUE(script.compile());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 1);
    EXPECT_EQ(got[0].second,
              "[Warning] (3:0): Текст SQL запроса не задан. При выполнение может произойти ошибка. "
              "@-1,3");
    EXPECT_EQ(script.lastMessage(), "");
}

TEST(ScriptRun, SqlStatementsReachTheExternalCallSeam) {
    // The SQL statement calls Query_Create of Runtime.lib: with an empty library folder the
    // call step reports the missing library.
    TempDir dir;
    const kt::Outcome o = kt::run(
        "var d : pchar; n : integer;\nprocedure Main;\nbegin\n"
        "  execsql connect(d, d) select 1 from t sqlreturns :n endsql\nend;\n",
        true, [&](zs::Script& s) { s.libraryDirectory = dir.base(); });
    ASSERT_TRUE(o.compiled) << o.compileError;
    EXPECT_EQ(o.runError.substr(0, o.runError.find('\r')), "Библиотека \"runtime.lib\" ненайдена");
}

TEST(ScriptRun, ReadScriptFileTakesUtf8OnlyWithCyrillicLettersOrAMark) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::string cp1251;  // what the compiler gets
    };
    for (const Case& c : {
             Case{"u.pas", "// Итог\n", kt::cp("// Итог\n")},
             Case{"c.pas", kt::cp("// Итог\n"), kt::cp("// Итог\n")},
             // cp1251 "В№1" is C2 B9 31, valid UTF-8 for "¹1": still cp1251
             Case{"n.pas",
                  "s := '\xC2\xB9"
                  "1';\n",
                  "s := '\xC2\xB9"
                  "1';\n"},
             Case{"bom.pas", "\xEF\xBB\xBF// \xE2\x84\x96 1\n", kt::cp("// № 1\n")},
         }) {
        dir.write(c.name, c.bytes);
        // readScriptFile always returns cp1251. UTF-8 input is converted only when it has Cyrillic
        // letters or the byte-order mark; cp1251 input comes back unchanged.
        EXPECT_EQ(zs::readScriptFile(dir.base() + c.name), c.cp1251) << c.name;
    }
    // a UTF-8 script with a character cp1251 cannot hold (the emoji; € it can) is refused
    dir.write("bad.pas", "// Итог \xE2\x82\xAC\xF0\x9F\x98\x80\n");
    EXPECT_THROW(zs::readScriptFile(dir.base() + "bad.pas"), zentra::text::EncodingError);
}

TEST(ScriptModules, IncludedCp1251ModuleThatLooksLikeUtf8StaysCp1251) {
    TempDir dir;
    // INCLUDE files go through the same detection, so a cp1251 module whose bytes also happen to
    // be valid UTF-8 keeps its cp1251 text.
    dir.write("num.inc", kt::cp("const Mark = 'В") + "\xB9" + "1';\n");  // "В№1"
    zs::Script script;
    script.baseDirectory = dir.base();
    script.source =
        kt::cp("include 'num.inc';\nvar S : pchar;\nprocedure Main; begin S := Mark end;\n");
    ASSERT_EQ(script.run(), zs::RunStatus::Finished) << kt::u8(script.lastMessage());
    std::string text;
    EXPECT_TRUE(script.getVariableValue("", "S", text));
    EXPECT_EQ(kt::u8(text), "В№1");
}

}  // namespace

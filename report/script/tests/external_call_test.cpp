// The external-call step: libraries loaded by dlopen from the library folder, routines called
// through libffi by declared types, the result rules of cell 0, and the run-time messages. The
// routines live in our own test library (build/bin/KelvoTestExt.lib) and in the system's libm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "external_call.h"
#include "test_util.h"

namespace zs = zentra::script;
namespace fs = std::filesystem;

namespace {

// Folder that holds the test library, fixed at build time by a macro; every run that calls its
// routines sets it as the script's library directory.
const std::string kExtDir = KELVO_TEST_EXTLIB_DIR;

// Declarations of the test library's routines, as a report author writes them.
const char* kDecls =
    "function ExtMinusOne : integer; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtByte(Value : integer) : boolean; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtBoolArg(B : boolean) : integer; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtMix(A : integer; D : double; S : pchar; B : integer) : double; external; "
    "pascal; 'KelvoTestExt.lib';\n"
    "function ExtHalf(X : double) : double; external; register; 'KelvoTestExt.lib';\n"
    "function ExtBracket(S : pchar) : pchar; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtNullText : pchar; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtCalls : integer; external; stdcall; 'kelvotestext.LIB';\n"
    "function ExtSafeDiv(A, B : integer) : integer; external; safecall; 'KelvoTestExt.lib';\n"
    "function ExtFail(Message : pchar) : integer; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtFailValue(Message : pchar) : integer; external; stdcall; 'KelvoTestExt.lib';\n"
    "procedure ExtSetEndRunFile(Path : pchar); external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtNothing : integer; external; stdcall; 'KelvoTestExt.lib';\n"
    "function cos(X : double) : double; external; cdecl; 'libm.so.6';\n"
    "function pow(X, Y : double) : double; external; cdecl; 'libm.so.6';\n"
    "function floor(X : double) : double; external; cdecl; 'libm.so.6';\n"
    "function ExtMany(I1 : integer; D1 : double; I2 : integer; D2 : double; I3 : integer; "
    "D3 : double; I4 : integer; D4 : double; I5 : integer; D5 : double; I6 : integer; "
    "D6 : double; I7 : integer; D7 : double; I8 : integer; D8 : double; I9 : integer; "
    "D9 : double; I10 : integer; D10 : double) : double; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtIdentity(X : variant) : double; external; stdcall; 'KelvoTestExt.lib';\n"
    "function ExtWeigh6(A : integer; B : boolean; S : pchar; C, D, E : integer) : double; "
    "external; cdecl; 'KelvoTestExt.lib';\n"
    "function ExtWeigh7(I1, I2, I3, I4, I5, I6, I7 : integer) : integer; external; cdecl; "
    "'KelvoTestExt.lib';\n"
    "function ExtSafeWeigh5(A1, A2, A3, A4, A5 : integer) : integer; external; safecall; "
    "'KelvoTestExt.lib';\n"
    "function ExtSafeWeigh6(A1, A2, A3, A4, A5, A6 : integer) : integer; external; safecall; "
    "'KelvoTestExt.lib';\n"
    "function ExtScribble(S : pchar) : integer; external; stdcall; 'KelvoTestExt.lib';\n";

// Builds a whole script: the shared variables n, d, b, s and v, then the extra text (some error
// cases pass routine declarations here rather than variables), the SendEvent declaration, every
// routine in kDecls, and a Main whose body is pasted in as given. The body needs no trailing
// semicolon because "end" follows directly.
std::string program(const std::string& vars, const std::string& body) {
    return "var n : integer; d : double; b : boolean; s : pchar; v : variant;\n" + vars +
           std::string(kt::kSendEventDecl) + kDecls + "procedure Main;\nbegin\n" + body +
           "\nend;\n";
}

// Runs a script with the library folder set before it starts. A null caller leaves the machine's
// own external caller in place; a given one replaces it for this run only.
kt::Outcome runIn(const std::string& libDir, const std::string& source,
                  zs::ExternalCaller* caller = nullptr) {
    // The setup lambda captures by reference, so libDir and caller must outlive kt::run; both are
    // parameters of this call, which covers that.
    return kt::run(source, false, [&](zs::Script& s) {
        s.libraryDirectory = libDir;
        if (caller) s.machine().externals = caller;
    });
}

// The run-time error without the machine-state lines.
std::string message(const kt::Outcome& o) {
    // If the machine-state marker is absent, find gives npos and substr keeps the whole error
    // text, so messages without that block still compare.
    return o.runError.substr(0, o.runError.find("\r************* VirtualMachine State"));
}

std::string callError(const std::string& routine, const std::string& library,
                      const std::string& text) {
    // Expected layout of a failed call: routine name, then library name on the next '\r'-separated
    // line, 48 asterisks, then the reason. In the tables the library name always appears
    // lowercased, whatever spelling the declaration used.
    return "Ошибка во время вызова процедуры \"" + routine + "\"\rиз библиотеки \"" + library +
           "\"\r" + std::string(48, '*') + "\r" + text;
}

// One success case: a test name, a Main body, and the exact SendEvent lines it must produce, in
// order.
struct CallCase {
    const char* name;
    const char* body;
    std::vector<std::string> events;
};

class ExternalCallResults : public ::testing::TestWithParam<CallCase> {};

// A success case must compile, finish with an empty run error, and emit exactly the listed events;
// any extra or missing event fails the case.
TEST_P(ExternalCallResults, Events) {
    const CallCase& c = GetParam();
    const kt::Outcome o = runIn(kExtDir, program("", c.body));
    ASSERT_TRUE(o.compiled) << o.compileError;
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(o.events, c.events);
}

// Worked numbers from the table: ExtByte(300) gives 300 & 255 = 44 and ExtByte(-1) gives 255;
// ExtBoolArg(2.9) is truncated to 2; the ExtHalf loop sums n/2 for n = 0..999, which is 999*1000/4
// = 249750. The name lambda turns each case's name into its test name, so names must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, ExternalCallResults,
    ::testing::Values(
        // -1 stays -1, so "handle > -1" is false for a failed DialogCreate-like routine
        CallCase{"IntegerMinusOneIsSigned",
                 "n := ExtMinusOne; if n > -1 then SendEvent('BAD', n) else SendEvent('OK', n);",
                 {"OK N=-1"}},
        CallCase{"BooleanResultIsTheLowByte",
                 "n := ExtByte(300); SendEvent('R', n); n := ExtByte(-1); SendEvent('R', n);",
                 {"R N=44", "R N=255"}},
        CallCase{"BooleanArgumentIsTruncatedAnd255",
                 "n := ExtBoolArg(257); SendEvent('R', n); n := ExtBoolArg(2.9); SendEvent('R', n);"
                 "n := ExtBoolArg(true); SendEvent('R', n);",
                 {"R N=1", "R N=2", "R N=1"}},
        CallCase{"DoubleResult", "d := ExtHalf(5); SendEvent('R', d);", {"R D=2,5"}},
        // arguments go in declaration order, each converted by its declared type
        CallCase{"MixedArgumentsInDeclarationOrder",
                 "d := ExtMix(2, 1.25, 'abc', 7); SendEvent('R', d);",
                 {"R D=302019"}},
        CallCase{"ArgumentsConvertByDeclaredType",
                 "d := ExtMix(2.9, '1,25', 12345, -2.7); SendEvent('R', d);",
                 {"R D=502010"}},
        CallCase{"TextRoundTripsCp1251",
                 "s := ExtBracket('Болт М6'); SendEvent('R', s); s := ExtBracket(12.5); "
                 "SendEvent('R', s); s := ExtBracket(''); SendEvent('R', s);",
                 {"R S=[Болт М6]", "R S=[12,5]", "R S=[]"}},
        CallCase{"TextResultIsCopiedBeforeTheNextCall",
                 "s := ExtBracket('a') + ExtBracket('b'); SendEvent('R', s);",
                 {"R S=[a][b]"}},
        CallCase{"SafecallResultThroughTrailingPointer",
                 "n := ExtSafeDiv(7, 2); SendEvent('R', n);",
                 {"R N=3"}},
        CallCase{"SystemMathsLibraryWithCdecl",
                 "d := cos(0); SendEvent('R', d); d := pow(2, 10); SendEvent('R', d); "
                 "d := floor(-2.5); SendEvent('R', d);",
                 {"R D=1", "R D=1024", "R D=-3"}},
        // the declared spelling 'kelvotestext.LIB' finds KelvoTestExt.lib; one load, one count
        CallCase{
            "CaseInsensitiveFileNameAndOneLoadPerRun",
            "n := ExtCalls; n := ExtCalls; SendEvent('R', n); n := ExtCalls; SendEvent('R', n);",
            {"R N=2", "R N=3"}},
        // 1..10 and 100..1000: sum(k*k) + sum(k*100k)/100 = 385 + 385
        CallCase{"TwentyArgumentsSomeOnTheStack",
                 "d := ExtMany(1, 100, 2, 200, 3, 300, 4, 400, 5, 500, 6, 600, 7, 700, 8, 800, 9, "
                 "900, 10, 1000); SendEvent('R', d);",
                 {"R D=770"}},
        CallCase{"CallInALoopReusesTheSite",
                 "n := 0; d := 0; while n < 1000 do begin d := d + ExtHalf(n); n := n + 1; end; "
                 "SendEvent('R', d);",
                 {"R D=249750"}},
        // integer-class arguments of every kind in all six argument registers, then one more
        // than they hold; a safecall result pointer as the sixth register and past them
        CallCase{"SixIntegerClassArgumentsFillTheRegisters",
                 "d := ExtWeigh6(-1, 257, 'abc', 2, 3, 4); SendEvent('R', d);",
                 {"R D=432309"}},
        CallCase{"SevenIntegersPutOneOnTheStack",
                 "n := ExtWeigh7(1, 2, 3, 4, 5, 6, -7); SendEvent('R', n);",
                 {"R N=42"}},
        CallCase{"SafecallResultPointerInTheLastRegisterAndOnTheStack",
                 "n := ExtSafeWeigh5(1, 2, 3, 4, 5); SendEvent('R', n); "
                 "n := ExtSafeWeigh6(1, 2, 3, 4, 5, 6); SendEvent('R', n);",
                 {"R N=55", "R N=91"}},
        CallCase{"ArgumentsComputedOnTheStack",
                 "n := 2; d := ExtMix(n + 1, 1.25, 'ab' + 'c', 7); SendEvent('R', d); "
                 "n := ExtWeigh7(n, n, n, n, n, n, n * 2); SendEvent('R', n);",
                 {"R D=303019", "R N=70"}},
        // a routine writing into its text never reaches the variable or the literal it came from
        CallCase{
            "WritesIntoATextArgumentStayOutOfCellsAndLiterals",
            "s := 'abc'; n := ExtScribble(s); SendEvent('R', n); n := ExtScribble(s); "
            "SendEvent('R', s); d := 0; while d < 2 do begin n := ExtScribble('xyz'); "
            "d := d + 1; end; SendEvent('R', n); n := ExtScribble(s + 'd'); SendEvent('R', n);",
            {"R N=3", "R S=abc", "R N=3", "R N=4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One failure case: extra declarations or variables, the Main body, and the run error expected
// once the machine-state block is cut off.
struct ErrorCase {
    const char* name;
    const char* vars;
    const char* body;
    std::string expected;
};

class ExternalCallErrors : public ::testing::TestWithParam<ErrorCase> {};

// Beyond the message, every failure must end the run with Error status, show CALL as the failing
// command in the machine state, and still call the finish hook exactly once.
TEST_P(ExternalCallErrors, Message) {
    const ErrorCase& c = GetParam();
    const kt::Outcome o = runIn(kExtDir, program(c.vars, c.body));
    ASSERT_TRUE(o.compiled) << o.compileError;
    EXPECT_EQ(o.status, zs::RunStatus::Error);
    EXPECT_EQ(message(o), c.expected);
    EXPECT_NE(o.runError.find("* Command Name: CALL"), std::string::npos) << o.runError;
    EXPECT_EQ(o.finishCalls, 1);
}

// Library names in these messages are lowercased; names with "..", an absolute path or a drive
// letter are refused before any lookup. A backslash subfolder inside the folder is still searched,
// which is why the "sub" case gives the plain not-found text.
INSTANTIATE_TEST_SUITE_P(
    Table, ExternalCallErrors,
    ::testing::Values(
        ErrorCase{"MissingLibraryNamedInLowerCase",
                  "function F : integer; external; stdcall; 'NoSuchLib.DLL';\n", "n := F",
                  "Библиотека \"nosuchlib.dll\" ненайдена"},
        ErrorCase{"MissingRoutine", "", "n := ExtNothing",
                  "В библиотеке \"kelvotestext.lib\" ненайдена процедура \"ExtNothing\""},
        ErrorCase{
            "RoutineNamesAreExactLetters",
            "function EXTSTRLEN(S : pchar) : integer; external; stdcall; 'KelvoTestExt.lib';\n",
            "n := EXTSTRLEN('abc')",
            "В библиотеке \"kelvotestext.lib\" ненайдена процедура \"EXTSTRLEN\""},
        ErrorCase{"VariantArgument", "", "v := 5; d := ExtHalf(v)",
                  callError("ExtHalf", "kelvotestext.lib",
                            "Задан неверный тип параметров в процедуре \"ExtHalf\"")},
        ErrorCase{"UndefinedArgument", "", "d := ExtHalf(ExtNullText)",
                  callError("ExtHalf", "kelvotestext.lib",
                            "Задан неверный тип параметров в процедуре \"ExtHalf\"")},
        ErrorCase{"VariantParameterDeclared", "", "d := ExtIdentity(1)",
                  callError("ExtIdentity", "kelvotestext.lib",
                            "Задан неверный тип параметров в процедуре \"ExtIdentity\"")},
        ErrorCase{"TextThatIsNoNumberForADoubleParameter", "", "d := ExtHalf('abc')",
                  callError("ExtHalf", "kelvotestext.lib", "Значение \"abc\" не является числом")},
        ErrorCase{
            "NegativeSafecallStatus", "", "n := ExtSafeDiv(1, 0)",
            callError("ExtSafeDiv", "kelvotestext.lib", "Процедура вернула код ошибки 0x80004005")},
        ErrorCase{"LibraryErrorTextThroughKrLastError", "",
                  "n := ExtFail('Плохая дата 31.02.2026')",
                  callError("ExtFail", "kelvotestext.lib", "Плохая дата 31.02.2026")},
        ErrorCase{"NameLeavingTheLibraryFolderIsRefused",
                  "function F : integer; external; stdcall; '..\\bin\\KelvoTestExt.lib';\n",
                  "n := F",
                  "Библиотека \"..\\bin\\kelvotestext.lib\" ненайдена: имя библиотеки ведёт за "
                  "пределы папки библиотек"},
        ErrorCase{"AbsoluteNameIsRefused",
                  "function cosA(X : double) : double; external; cdecl; "
                  "'/lib/x86_64-linux-gnu/libm.so.6';\n",
                  "d := cosA(0)",
                  "Библиотека \"/lib/x86_64-linux-gnu/libm.so.6\" ненайдена: имя библиотеки ведёт "
                  "за пределы папки библиотек"},
        ErrorCase{"WindowsDrivePathIsRefused",
                  "function F : integer; external; stdcall; 'C:\\Kelvo\\KelvoTestExt.lib';\n",
                  "n := F",
                  "Библиотека \"c:\\kelvo\\kelvotestext.lib\" ненайдена: имя библиотеки ведёт "
                  "за пределы папки библиотек"},
        ErrorCase{"SubfolderInsideTheLibraryFolderIsSearched",
                  "function F : integer; external; stdcall; 'sub\\KelvoTestExt.lib';\n", "n := F",
                  "Библиотека \"sub\\kelvotestext.lib\" ненайдена"}),
    [](const auto& info) { return std::string(info.param.name); });

// A routine that reports failure through its return value does not stop the run: the script sees
// the value, here -1, and goes on to later calls. The host's onCallFailure gets the formatted
// reason once.
TEST(ExternalCall, FailureValuesReachTheScriptAndTheReasonTheHost) {
    std::vector<std::string> failures;
    const kt::Outcome o =
        kt::run(program("",
                        "n := ExtFailValue('Файл не найден');\n"
                        "if n > -1 then SendEvent('BAD', n) else SendEvent('OK', n);\n"
                        "n := ExtMinusOne; SendEvent('GOES_ON', n);"),
                false, [&](zs::Script& s) {
                    s.libraryDirectory = kExtDir;
                    // Collects every reported failure; the test expects exactly one.
                    s.machine().onCallFailure = [&](const std::string& t) {
                        failures.push_back(kt::u8(t));
                    };
                    // Checked at finish, after the successful ExtMinusOne call, so this also
                    // requires that a later successful call leaves lastCallFailure unchanged.
                    s.machine().onFinish = [&] {
                        EXPECT_EQ(kt::u8(s.machine().lastCallFailure()),
                                  failures.empty() ? "" : failures[0]);
                    };
                });
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(o.events, (std::vector<std::string>{"OK N=-1", "GOES_ON N=-1"}));
    EXPECT_EQ(failures, std::vector<std::string>{
                            callError("ExtFailValue", "kelvotestext.lib", "Файл не найден")});
}

// The same library routine behaves two ways. Called directly, Query_Create returns 0 and the run
// goes on. Reached through execsql or a for-select statement, its failure becomes a run error with
// the library's reason.
TEST(ExternalCall, SqlStatementsRaiseWhereDirectCallsGetTheFailureValue) {
    const std::string decls =
        "var h : integer;\n" + std::string(kt::kSendEventDecl) +
        "function Query_Create(D, P, S : pchar) : integer; external; stdcall; 'KelvoTestExt.lib';\n"
        "function Query_Execute(H : integer) : boolean; external; stdcall; 'KelvoTestExt.lib';\n"
        "function Query_EOF(H : integer) : boolean; external; stdcall; 'KelvoTestExt.lib';\n"
        "procedure Query_Free(H : integer); external; stdcall; 'KelvoTestExt.lib';\n"
        "procedure Query_Next(H : integer); external; stdcall; 'KelvoTestExt.lib';\n"
        "function Field_AsInteger(H, I : integer) : integer; external; stdcall; "
        "'KelvoTestExt.lib';\n";
    // Direct call: no run error, and the handle 0 reaches the script.
    const kt::Outcome direct =
        runIn(kExtDir, decls +
                           "procedure Main;\nbegin\n  h := Query_Create('d', 'p', 'select 1');\n"
                           "  SendEvent('H', h)\nend;\n");
    EXPECT_EQ(direct.runError, "");
    EXPECT_EQ(direct.events, std::vector<std::string>{"H H=0"});
    // Both SQL forms must fail on Query_Create with the text "no database". No event may be sent,
    // not the row event and not the AFTER event after the statement.
    for (const char* statement :
         {"execsql connect('d', 'p') select 1 from t endsql",
          "for connect('d', 'p') select 1 from t into :h do SendEvent('ROW', h)"}) {
        // Each statement is placed in a fresh Main, so each form is its own run.
        const kt::Outcome sql = runIn(kExtDir, decls + "procedure Main;\nbegin\n  " + statement +
                                                   ";\n  SendEvent('AFTER')\nend;\n");
        ASSERT_TRUE(sql.compiled) << sql.compileError;
        EXPECT_EQ(message(sql), callError("Query_Create", "kelvotestext.lib", "no database"))
            << statement;
        EXPECT_TRUE(sql.events.empty()) << statement;
    }
}

// With VAR parameters, the routine's results must still come back (ExtHalf(5) gives 5/2,
// ExtBracket gives [ab]), while d, s and n keep 5, 'ab' and 5.
TEST(ExternalCall, VarArgumentsOfExternalRoutinesKeepTheCallersValue) {
    // Old reports declare VAR parameters on library routines; the routine gets the value and
    // the variable must keep it.
    const kt::Outcome o = runIn(
        kExtDir,
        std::string("var d, r : double; n : integer; s, t : pchar;\n") + kt::kSendEventDecl +
            "function ExtHalf(var X : double) : double; external; register; 'KelvoTestExt.lib';\n"
            "function ExtBracket(var S : pchar) : pchar; external; stdcall; 'KelvoTestExt.lib';\n"
            "function ExtByte(var Value : integer) : boolean; external; stdcall; "
            "'KelvoTestExt.lib';\n"
            "procedure Main;\nbegin\n  d := 5; r := ExtHalf(d); s := 'ab'; t := ExtBracket(s);\n"
            "  n := 5; r := ExtByte(n); SendEvent('R', d, r, s, t, n)\nend;\n");
    // The expected single event packs all five values: the VAR variables unchanged and r holding
    // the last result, ExtByte(5) = 5.
    ASSERT_TRUE(o.compiled) << o.compileError;
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(o.events, std::vector<std::string>{"R D=5 R=5 S=ab T=[ab] N=5"});
}

// ExtBracket first leaves a text in cell 0. ExtNullText then returns a null text, and cell 0 must
// become undefined with no store behind it, rather than keep the earlier text.
TEST(ExternalCall, NullTextResultLeavesCellZeroUndefined) {
    zs::Value cell0;
    const kt::Outcome o =
        kt::run(program("", "s := ExtBracket('x'); ExtNullText;"), false, [&](zs::Script& s) {
            s.libraryDirectory = kExtDir;
            // Cell 0 is read in onFinish because that is the last point where the machine's data
            // is still that of this run.
            s.machine().onFinish = [&] { cell0 = s.machine().data.cell(0).v; };
        });
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(cell0.type, zs::kTypeUndefined);
    EXPECT_EQ(cell0.store, zs::Store::None);
}

// A caller passed in from outside keeps its counters across runs. Two libraries give two loads per
// run, repeated calls into a library do not load it again, and openCount returns to zero once each
// run ends.
TEST(ExternalCall, LibraryLoadedOncePerRunAndReleasedAtReset) {
    zs::LibraryCaller caller;
    const std::string src = program("",
                                    "n := ExtCalls; d := ExtHalf(1); s := ExtBracket('a'); "
                                    "n := ExtCalls; d := cos(0); SendEvent('R', n);");
    // ExtCalls counts its own calls: its two calls plus those of ExtHalf and ExtBracket, all in
    // the same library, make 4 by the second ExtCalls. This matches the single load per run.
    kt::Outcome o = runIn(kExtDir, src, &caller);
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(o.events, std::vector<std::string>{"R N=4"});
    EXPECT_EQ(caller.loadCount(), 2);  // the test library and libm, once each
    EXPECT_EQ(caller.openCount(), 0);  // released when the run ended
    // The second run must load both libraries again (2 + 2 = 4) instead of reusing anything from
    // the first.
    o = runIn(kExtDir, src, &caller);
    EXPECT_EQ(caller.loadCount(), 4);  // a new run loads again
    EXPECT_EQ(caller.openCount(), 0);
}

TEST(ExternalCall, KrEndRunIsCalledAtResetAlsoAfterAnError) {
    // The process id in the file name keeps concurrent test processes from sharing one marker.
    const fs::path marker =
        fs::temp_directory_path() / ("kelvo_endrun_" + std::to_string(::getpid()) + ".txt");
    // The first pass ends normally; the second ends with ExtFail's error. In both cases the marker
    // file must exist, so the end-run routine runs at reset whatever the outcome.
    for (const char* tail : {"", " n := ExtFail('стоп');"}) {
        fs::remove(marker);
        const kt::Outcome o =
            runIn(kExtDir, program("", "ExtSetEndRunFile('" + marker.string() + "');" + tail));
        // *tail == 0 is true only for the empty tail, the pass that must finish without error.
        EXPECT_EQ(o.runError.empty(), *tail == 0) << o.runError;
        EXPECT_TRUE(fs::exists(marker)) << tail;
    }
    fs::remove(marker);
}

// A file with the right name but no shared-library content gives the same not-found first line as
// a missing file. The loader's own reason is appended after a '\r'.
TEST(ExternalCall, AFileThatIsNoLibraryGivesTheNotFoundMessageWithTheLoaderReason) {
    const fs::path dir = fs::temp_directory_path() / ("kelvo_badlib_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A temporary ofstream, so the file is closed before the run tries to load it.
    std::ofstream(dir / "Broken.lib") << "not a shared library\n";
    const kt::Outcome o =
        runIn(dir.string() + "/",
              program("function F : integer; external; stdcall; 'Broken.lib';\n", "n := F"));
    EXPECT_EQ(o.status, zs::RunStatus::Error);
    EXPECT_EQ(message(o).substr(0, message(o).find('\r')), "Библиотека \"broken.lib\" ненайдена");
    EXPECT_NE(message(o).find('\r'), std::string::npos) << "the loader's reason follows";
    fs::remove_all(dir);
}

}  // namespace

namespace {

// The fused form of the call tail must report errors at the same instruction as the plain one,
// and give the same results.
TEST(ExternalCall, FusedAndPlainCallTailsAgree) {
    // Each body runs once with sequence fusing on and once with it off. Run errors, including the
    // failing instruction and machine state, and event lists must match exactly. The bodies cover
    // a safecall error, a missing routine, text results, cell, literal and computed arguments, a
    // variant argument and ExtFail.
    for (const char* body :
         {"d := ExtHalf(3); SendEvent('R', d); n := ExtSafeDiv(1, 0)", "n := ExtNothing",
          "s := ExtBracket('a'); SendEvent('R', s)",
          // arguments from cells and literals, then computed ones
          "n := 4; d := ExtHalf(n); SendEvent('R', d); d := ExtHalf(n + 1); "
          "SendEvent('R', d); n := ExtSafeDiv(n, n - 4)",
          "v := 5; d := ExtHalf(v)", "n := ExtFail('x' + 'y')", "n := ExtFail('x')"}) {
        kt::Outcome fused, plain;
        // fuse selects which Outcome the run is assigned to, so both forms use the same source
        // text.
        for (bool fuse : {true, false}) {
            (fuse ? fused : plain) = kt::run(program("", body), false, [&](zs::Script& s) {
                s.libraryDirectory = kExtDir;
                s.machine().limits.fuseSequences = fuse;
            });
        }
        EXPECT_EQ(fused.runError, plain.runError) << body;
        EXPECT_EQ(fused.events, plain.events) << body;
    }
}

// A step limit reached at a call names the same instruction, with the same machine state, in
// both forms: whole calls of constants and calls with computed arguments.
TEST(ExternalCall, StepLimitAtACallNamesTheSameInstructionFusedOrPlain) {
    // two counted points a pass (the call, the jump back); a call before the loop moves the
    // limit from the jump onto the call
    for (const char* body :
         {"while true do n := ExtMinusOne", "n := ExtMinusOne; while true do n := ExtMinusOne",
          "while true do begin n := n + 1; d := ExtHalf(n + 1); end;",
          "n := ExtMinusOne; while true do begin n := n + 1; "
          "d := ExtHalf(n + 1); end;"}) {
        // With maxSteps 5000 the plain form must hit the step limit. The fused form must report
        // the same instruction and state, which the full run-error comparison checks.
        kt::Outcome fused, plain;
        for (bool fuse : {true, false}) {
            (fuse ? fused : plain) = kt::run(program("", body), false, [&](zs::Script& s) {
                s.libraryDirectory = kExtDir;
                s.machine().limits.fuseSequences = fuse;
                s.machine().limits.maxSteps = 5000;
            });
        }
        // Only the plain run is checked for compiling; the equality below then also covers the
        // fused run.
        ASSERT_TRUE(plain.compiled) << plain.compileError;
        EXPECT_NE(plain.runError.find("Превышено допустимое число шагов программы"),
                  std::string::npos)
            << body << plain.runError;
        EXPECT_EQ(fused.runError, plain.runError) << body;
    }
}

}  // namespace

namespace {

// An UnavailableExternalCaller turns any external call into a run error naming the routine and the
// lowercased library, before any library is looked up.
TEST(ExternalCall, AHostCanRefuseAllLibraries) {
    zs::UnavailableExternalCaller none;
    const kt::Outcome o = runIn(kExtDir, program("", "d := ExtHalf(3)"), &none);
    EXPECT_EQ(message(o),
              "Вызовы внешних процедур запрещены: процедура \"ExtHalf\" из библиотеки "
              "\"kelvotestext.lib\"");
}

}  // namespace

namespace {

// The library is copied into a "drivers" subfolder. The declaration names it with a backslash and
// in lowercase, and the call must still resolve to that file.
TEST(ExternalCall, NamesWithASeparatorLoadFromASubfolderOfTheLibraryFolder) {
    const fs::path dir = fs::temp_directory_path() / ("kelvo_sublib_" + std::to_string(::getpid()));
    fs::create_directories(dir / "drivers");
    // overwrite_existing lets a stale copy left by an earlier run with the same pid be replaced.
    fs::copy_file(fs::path(kExtDir) / "KelvoTestExt.lib", dir / "drivers" / "KelvoTestExt.lib",
                  fs::copy_options::overwrite_existing);
    const kt::Outcome o = runIn(
        dir.string() + "/", program("function ExtStrLen(S : pchar) : integer; external; stdcall; "
                                    "'drivers\\kelvotestext.lib';\n",
                                    "n := ExtStrLen('abcd'); SendEvent('R', n);"));
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(o.events, std::vector<std::string>{"R N=4"});
    fs::remove_all(dir);
}

}  // namespace

namespace {

// Forwards to the shared-library caller and asks the machine to stop after a given call.
class StoppingCaller : public zs::ExternalCaller {
  public:
    // The real caller that does the loading and calling; this class only adds the stop.
    zs::LibraryCaller libraries;
    // Must be set before the run makes its first call, since call() dereferences it once the count
    // reaches stopAfter.
    zs::Machine* machine = nullptr;
    int stopAfter = 0;
    int calls = 0;
    // The stop is requested after the routine has returned and its result is stored, so the run
    // ends after the call and not in the middle of it.
    void call(const zs::ExternalCall& call, zs::Value& result) override {
        libraries.call(call, result);
        if (++calls == stopAfter) machine->stop();
    }
    // Forwarded so the machine's release at the end of the run closes the libraries; the test
    // checks openCount is 0 afterwards.
    void releaseLibraries() override { libraries.releaseLibraries(); }
};

// Stop requested while an external routine runs ends the run right after it, from cells and
// literals as from computed arguments.
TEST(ExternalCall, StopDuringACallEndsTheRunAfterIt) {
    // One call on a plain cell argument and one on a computed argument; the stop must behave the
    // same for both.
    for (const char* call : {"ExtBracket(s)", "ExtBracket(s + '')"}) {
        StoppingCaller caller;
        // With stopAfter = 3, the third ExtBracket call triggers the stop. Only the events of
        // passes 1 and 2 are sent, and the third pass's SendEvent never runs.
        caller.stopAfter = 3;
        const kt::Outcome o =
            kt::run(program("", std::string("s := 'a'; for n := 1 to 10 do begin s := ") + call +
                                    "; SendEvent('R', n, s); end;"),
                    false, [&](zs::Script& s) {
                        s.libraryDirectory = kExtDir;
                        s.machine().externals = &caller;
                        caller.machine = &s.machine();
                    });
        EXPECT_EQ(o.status, zs::RunStatus::Stopped) << call;
        EXPECT_EQ(o.events, (std::vector<std::string>{"R N=1 S=[a]", "R N=2 S=[[a]]"})) << call;
        EXPECT_EQ(caller.calls, 3) << call;
        EXPECT_EQ(caller.libraries.openCount(), 0) << call;
    }
}

// Counts how often the machine gives the host a chance to process events.
class CountingPump : public zs::EventPump {
  public:
    int count = 0;
    void pump() override { ++count; }
};

// A call that takes longer than the pump budget is followed by a pump; quick calls right after
// it are not.
TEST(ExternalCall, ACallLongerThanTheBudgetIsFollowedByAPump) {
    // With a 100 ms interval, the 150 ms usleep exceeds the budget and is followed by one pump.
    // The two usleep(0) calls right after stay under it, so the count must be exactly 1.
    CountingPump pump;
    const kt::Outcome o =
        kt::run(program("function usleep(Us : integer) : integer; external; cdecl; 'libc.so.6';\n",
                        "n := usleep(150000); n := usleep(0); n := usleep(0);"),
                false, [&](zs::Script& s) {
                    s.libraryDirectory = kExtDir;
                    s.machine().pump = &pump;
                    s.machine().limits.pumpInterval = std::chrono::milliseconds(100);
                });
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(pump.count, 1);
}

// A run started from a SendEvent handler, with its own caller or with the outer run's, calls
// another routine at the same instruction number; the outer run's later calls at that site
// still reach its own routine, resolved again when the inner run released the shared caller.
TEST(ExternalCall, ARunInsideAnEventHandlerLeavesTheOuterCallSitesRight) {
    // The loop template has a single '%' where a call expression is put; body() replaces the first
    // '%' only.
    const std::string loop = "for n := 1 to 2 do begin s := %; SendEvent('R', s); end;";
    auto body = [&](const std::string& call) {
        std::string b = loop;
        b.replace(b.find('%'), 1, call);
        return b;
    };
    const std::string outer = program(
        "function ExtStrLen(S : pchar) : integer; external; stdcall; "
        "'KelvoTestExt.lib';\n",
        body("ExtStrLen('abcd')"));
    const std::string inner = program("", body("ExtBracket('abcd')"));
    // The inner run, started from the outer run's first event, uses either its own default caller
    // or the outer run's caller. In both cases the outer loop's second ExtStrLen call must still
    // return 4, not reach the inner run's ExtBracket at the same instruction number.
    for (bool shared : {false, true}) {
        zs::LibraryCaller caller;
        kt::Outcome in;
        bool ranInner = false;
        const kt::Outcome o = kt::run(outer, false, [&](zs::Script& s) {
            s.libraryDirectory = kExtDir;
            s.machine().externals = &caller;
            // The previous handler is copied so events are still recorded before the inner run
            // starts.
            auto record = s.onSendEvent;
            s.onSendEvent = [&, record](std::string_view e, std::span<const zs::EventArg> a,
                                        std::string& answer) {
                record(e, a, answer);
                // ranInner limits the inner run to the outer loop's first event, so only one
                // nested run happens.
                if (ranInner) return;
                ranInner = true;
                in = runIn(kExtDir, inner, shared ? &caller : nullptr);
            };
        });
        EXPECT_EQ(o.runError, "") << shared;
        EXPECT_EQ(o.events, (std::vector<std::string>{"R S=4", "R S=4"})) << shared;
        EXPECT_EQ(in.runError, "") << shared;
        EXPECT_EQ(in.events, (std::vector<std::string>{"R S=[abcd]", "R S=[abcd]"})) << shared;
        // Both runs on the shared caller must have released every library by the end.
        EXPECT_EQ(caller.openCount(), 0) << shared;
    }
}

// One caller running two programs in turn whose calls of different routines share their
// instruction numbers: each run reaches its own routine.
TEST(ExternalCall, ACallSiteNumberReusedByTheNextRunReachesItsNewRoutine) {
    zs::LibraryCaller caller;
    const std::string strlenDecl =
        "function ExtStrLen(S : pchar) : integer; external; stdcall; 'KelvoTestExt.lib';\n";
    // Two rounds of alternating programs on one caller: each run must call its own routine at a
    // reused instruction number, whichever program ran before.
    for (int round = 0; round < 2; ++round) {
        kt::Outcome o = runIn(
            kExtDir, program(strlenDecl, "s := ExtStrLen('abc'); SendEvent('R', s);"), &caller);
        EXPECT_EQ(o.events, std::vector<std::string>{"R S=3"});
        o = runIn(kExtDir, program("", "s := ExtBracket('abc'); SendEvent('R', s);"), &caller);
        EXPECT_EQ(o.events, std::vector<std::string>{"R S=[abc]"});
    }
}

// A library file replaced between two runs of one caller is what the next run calls: nothing
// resolved in an earlier run survives its end.
TEST(ExternalCall, ALibraryReplacedBetweenRunsIsLoadedAfresh) {
    // The process id keeps the temporary folder apart from other test processes.
    const fs::path dir =
        fs::temp_directory_path() / ("kelvo_swaplib_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path lib = dir / "Swap.lib";
    const std::string src =
        program("function ExtStrLen(S : pchar) : integer; external; stdcall; 'Swap.lib';\n",
                "n := ExtStrLen('abcd'); SendEvent('R', n);");
    zs::LibraryCaller caller;
    // copy_file without overwrite options fails if the target exists, so the old file is removed
    // first.
    auto copyTestLibrary = [&] {
        fs::remove(lib);
        fs::copy_file(fs::path(kExtDir) / "KelvoTestExt.lib", lib);
    };
    copyTestLibrary();
    kt::Outcome o = runIn(dir.string() + "/", src, &caller);
    EXPECT_EQ(o.events, std::vector<std::string>{"R N=4"});
    // The library is replaced by a file that is no shared library. The next run must report not
    // found, which shows nothing resolved in the first run is reused.
    fs::remove(lib);
    std::ofstream(lib) << "no longer a shared library\n";
    o = runIn(dir.string() + "/", src, &caller);
    EXPECT_EQ(message(o).substr(0, message(o).find('\r')), "Библиотека \"swap.lib\" ненайдена");
    copyTestLibrary();
    o = runIn(dir.string() + "/", src, &caller);
    EXPECT_EQ(o.runError, "");
    EXPECT_EQ(o.events, std::vector<std::string>{"R N=4"});
    // Three runs but two loads: the failed second run adds nothing, and the third run loads the
    // restored file afresh.
    EXPECT_EQ(caller.loadCount(), 2);
    fs::remove_all(dir);
}

}  // namespace

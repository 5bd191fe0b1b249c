// kelvo-sf: prints a report (".rpt") or print grid (".sf") file as JSON, and builds such files
// from the same JSON, so report files can be authored from text sources kept in git.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "document/binary_io.h"
#include "document/file_io.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "document/report_file.h"
#include "kelvo_sf_json.h"
#include "kelvo_sf_print.h"

using namespace zentra::report;

namespace {

// Prints the command forms and returns 2. main also shows this text when RunPrintCommand reports a
// usage error.
int usage() {
    std::cerr << "usage: kelvo-sf dump FILE\n"
                 "       kelvo-sf build SOURCE.json OUT.sf|OUT.rpt\n"
                 "       kelvo-sf pages FILE.sf\n"
                 "       kelvo-sf export FILE.sf OUT.htm|.html|.xls|.xlsx|.dbf|.pdf|.sf [--from N] [--to M]\n"
                 "       kelvo-sf print FILE.sf [--printer NAME] [--from N] [--to M]\n";
    return 2;
}

// A report file starts with a 32-bit length and one of the two report magics.
bool isReport(std::string_view bytes) {
    // The first byte must equal the magic's length and the next three must be zero, as in a
    // little-endian 32-bit length. The 17-byte magic needs bytes 17, 0, 0, 0 before it.
    for (std::string_view magic :
         {std::string_view("Kelvo_REPORT(4.2)"), std::string_view("PD#RMX#Kelvo")}) {
        if (bytes.size() >= 4 + magic.size() &&
            static_cast<unsigned char>(bytes[0]) == magic.size() && bytes[1] == 0 &&
            bytes[2] == 0 && bytes[3] == 0 && bytes.substr(4, magic.size()) == magic)
            return true;
    }
    return false;
}

// Anything not recognised as a report is read as a print grid, and the JSON is printed with
// two-space indents.
int dump(const char* path) {
    std::string bytes = ReadWholeFile(path);
    Json j;
    if (isReport(bytes)) {
        j = ReportToJson(LoadReportStream(bytes));
    } else {
        TKelvoGrid g;
        LoadGridStream(g, bytes);
        j = GridToJson(g);
    }
    std::cout << j.dump(2) << "\n";
    return 0;
}

int build(const char* source, const std::string& out) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("Не удалось открыть файл \"") + source + "\"");
    Json j = Json::parse(in);
    // The extension is the last four characters, lowercased, so OUT.RPT and out.Sf both match.
    std::string ext = out.size() >= 4 ? out.substr(out.size() - 4) : "";
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string bytes;
    if (ext == ".rpt") {
        TReportFile rep;
        ReportFromJson(j, rep);
        bytes = SaveReportStream(rep);
        // A read-back failure throws before WriteFileAtomic, so the output file is not written.
        LoadReportStream(bytes);  // what we write must read back
    } else if (out.size() >= 3 && (ext.substr(1) == ".sf")) {
        TKelvoGrid g;
        GridFromJson(j, g);
        bytes = SaveGridStream(g);
        TKelvoGrid check;
        LoadGridStream(check, bytes);
    } else {
        throw std::runtime_error("Расширение выходного файла должно быть .sf или .rpt");
    }
    WriteFileAtomic(out, bytes);
    return 0;
}

}  // namespace

// An exception from any command ends in a message on standard error and status 1.
int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    try {
        if (cmd == "dump" && argc == 3) return dump(argv[2]);
        if (cmd == "build" && argc == 4) return build(argv[2], argv[3]);
        // RunPrintCommand returns -1 for a command it does not know and 2 for bad arguments; 2
        // shows the usage text.
        if (int rc = RunPrintCommand(cmd, argc, argv); rc >= 0) return rc == 2 ? usage() : rc;
        return usage();
    } catch (const std::exception& e) {
        std::cerr << "kelvo-sf: " << e.what() << "\n";
        return 1;
    }
}

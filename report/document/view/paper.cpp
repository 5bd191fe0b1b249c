/*
 * Holds the fixed table of paper sizes that page settings choose from by position, and hands it
 * out as a read-only span. Each entry pairs a name, a printer paper code and the size in
 * millimetres and inches. Papers measured in millimetres get their inch sizes by dividing by 25.4,
 * while inch papers list both sizes by hand. The position in the table, not the code, is the paper
 * index: the codes skip values (there is no 2, 10, 48 or 49), so index 7 is A4 with code 9, the
 * entry kDefaultPaperIndex points at. The list holds exactly kPaperCount entries, 78.
 */
#include "paper.h"

#include <array>

namespace zentra::report {
namespace {

// Millimetres per inch, used only to derive the inch sizes of metric papers at compile time; for
// A4, 210 / 25.4 gives about 8.27 inches and 297 / 25.4 about 11.69.
constexpr double kMmPerInch = 25.4;

// Sizes are those of the printer paper codes; papers defined in inches keep their exact inch
// sizes and round their millimetres. "TABLOID" is 11 x 17 inches (a landscape 11 x 7 would make
// every tabloid page come out wrong).
constexpr std::array<TPaperFormat, kPaperCount> kPapers{{
    {"LETTER", 1, 216, 279, 8.5, 11},
    {"TABLOID", 3, 279, 432, 11, 17},
    {"LEDGER", 4, 432, 279, 17, 11},
    {"LEGAL", 5, 216, 356, 8.5, 14},
    {"STATEMENT", 6, 140, 216, 5.5, 8.5},
    {"EXECUTIVE", 7, 184, 267, 7.25, 10.5},
    {"A3", 8, 297, 420, 297 / kMmPerInch, 420 / kMmPerInch},
    {"A4", 9, 210, 297, 210 / kMmPerInch, 297 / kMmPerInch},
    {"A5", 11, 148, 210, 148 / kMmPerInch, 210 / kMmPerInch},
    {"B4", 12, 250, 354, 250 / kMmPerInch, 354 / kMmPerInch},
    {"B5", 13, 182, 257, 182 / kMmPerInch, 257 / kMmPerInch},
    {"Folio", 14, 216, 330, 8.5, 13},
    {"QUARTO", 15, 215, 275, 215 / kMmPerInch, 275 / kMmPerInch},
    {"10x14", 16, 254, 356, 10, 14},
    {"11x17", 17, 279, 432, 11, 17},
    {"Note", 18, 216, 279, 8.5, 11},
    {"Envelope #9", 19, 98, 225, 3.875, 8.875},
    {"Envelope #10", 20, 105, 241, 4.125, 9.5},
    {"Envelope #11", 21, 114, 264, 4.5, 10.375},
    {"Envelope #12", 22, 121, 279, 4.75, 11},
    {"Envelope #14", 23, 127, 292, 5, 11.5},
    {"C sheet", 24, 432, 559, 17, 22},
    {"D sheet", 25, 559, 864, 22, 34},
    {"E sheet", 26, 864, 1118, 34, 44},
    {"DL Envelope", 27, 110, 220, 110 / kMmPerInch, 220 / kMmPerInch},
    {"C5 Envelope", 28, 162, 229, 162 / kMmPerInch, 229 / kMmPerInch},
    {"C3 Envelope", 29, 324, 458, 324 / kMmPerInch, 458 / kMmPerInch},
    {"C4 Envelope", 30, 229, 324, 229 / kMmPerInch, 324 / kMmPerInch},
    {"C6 Envelope", 31, 114, 162, 114 / kMmPerInch, 162 / kMmPerInch},
    {"C65 Envelope", 32, 114, 229, 114 / kMmPerInch, 229 / kMmPerInch},
    {"B4 Envelope", 33, 250, 353, 250 / kMmPerInch, 353 / kMmPerInch},
    {"B5 Envelope", 34, 176, 250, 176 / kMmPerInch, 250 / kMmPerInch},
    {"B6 Envelope", 35, 176, 125, 176 / kMmPerInch, 125 / kMmPerInch},
    {"Italy Envelope", 36, 110, 230, 110 / kMmPerInch, 230 / kMmPerInch},
    {"Monarch Envelope", 37, 98, 190, 3.875, 7.5},
    {"6 3/4 Envelope", 38, 92, 165, 3.625, 6.5},
    {"US Std Fanfold", 39, 378, 279, 14.875, 11},
    {"German Std Fanfold", 40, 216, 305, 8.5, 12},
    {"German Legal Fanfold", 41, 216, 330, 8.5, 13},
    {"B4 (ISO)", 42, 250, 353, 250 / kMmPerInch, 353 / kMmPerInch},
    {"Japanese Postcard", 43, 100, 148, 100 / kMmPerInch, 148 / kMmPerInch},
    {"9x11", 44, 229, 279, 9, 11},
    {"10x11", 45, 254, 279, 10, 11},
    {"15x11", 46, 381, 279, 15, 11},
    {"Invite Envelope", 47, 220, 220, 220 / kMmPerInch, 220 / kMmPerInch},
    {"Letter Extra", 50, 241, 305, 9.5, 12},
    {"Legal Extra", 51, 241, 381, 9.5, 15},
    {"Tabloid Extra", 52, 297, 457, 11.69, 18},
    {"A4 Extra", 53, 235, 322, 9.27, 12.69},
    {"Letter Transverse", 54, 216, 279, 8.5, 11},
    {"A4 Transverse", 55, 210, 297, 210 / kMmPerInch, 297 / kMmPerInch},
    {"Letter Extra Transverse", 56, 241, 305, 9.5, 12},
    {"SuperA SuperA A4", 57, 227, 356, 227 / kMmPerInch, 356 / kMmPerInch},
    {"SuperB SuperB A3", 58, 305, 487, 305 / kMmPerInch, 487 / kMmPerInch},
    {"Letter Plus", 59, 216, 322, 8.5, 12.69},
    {"A4 Plus", 60, 210, 330, 210 / kMmPerInch, 330 / kMmPerInch},
    {"A5 Transverse", 61, 148, 210, 148 / kMmPerInch, 210 / kMmPerInch},
    {"B5 (JIS) Transverse", 62, 182, 257, 182 / kMmPerInch, 257 / kMmPerInch},
    {"A3 Extra", 63, 322, 445, 322 / kMmPerInch, 445 / kMmPerInch},
    {"A5 Extra", 64, 174, 235, 174 / kMmPerInch, 235 / kMmPerInch},
    {"B5 (ISO) Extra", 65, 201, 276, 201 / kMmPerInch, 276 / kMmPerInch},
    {"A2", 66, 420, 594, 420 / kMmPerInch, 594 / kMmPerInch},
    {"A3 Transverse", 67, 297, 420, 297 / kMmPerInch, 420 / kMmPerInch},
    {"A3 Extra Transverse", 68, 322, 445, 322 / kMmPerInch, 445 / kMmPerInch},
    {"Japanese Double Postcard", 69, 200, 148, 200 / kMmPerInch, 148 / kMmPerInch},
    {"A6", 70, 105, 148, 105 / kMmPerInch, 148 / kMmPerInch},
    {"PRC 16K", 93, 146, 215, 146 / kMmPerInch, 215 / kMmPerInch},
    {"PRC 32K", 94, 97, 151, 97 / kMmPerInch, 151 / kMmPerInch},
    {"PRC Envelope #1", 96, 102, 165, 102 / kMmPerInch, 165 / kMmPerInch},
    {"PRC Envelope #2", 97, 102, 176, 102 / kMmPerInch, 176 / kMmPerInch},
    {"PRC Envelope #3", 98, 125, 176, 125 / kMmPerInch, 176 / kMmPerInch},
    {"PRC Envelope #4", 99, 110, 208, 110 / kMmPerInch, 208 / kMmPerInch},
    {"PRC Envelope #5", 100, 110, 220, 110 / kMmPerInch, 220 / kMmPerInch},
    {"PRC Envelope #6", 101, 120, 230, 120 / kMmPerInch, 230 / kMmPerInch},
    {"PRC Envelope #7", 102, 160, 230, 160 / kMmPerInch, 230 / kMmPerInch},
    {"PRC Envelope #8", 103, 120, 309, 120 / kMmPerInch, 309 / kMmPerInch},
    {"PRC Envelope #9", 104, 229, 324, 229 / kMmPerInch, 324 / kMmPerInch},
    {"PRC Envelope #10", 105, 324, 458, 324 / kMmPerInch, 458 / kMmPerInch},
}};

}  // namespace

// Returns a view over the whole table, always kPaperCount entries long. The table has static
// storage duration, so the span stays valid for the life of the program and may be kept.
std::span<const TPaperFormat> PaperFormats() {
    // The constexpr std::array converts implicitly to a span of const elements. Several entries
    // share a size but differ in name and code (LETTER and Note are both 216 x 279), so a size
    // does not identify a paper; only the index does.
    return kPapers;
}

}  // namespace zentra::report

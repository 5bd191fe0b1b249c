// How a grid prints: a cell report made on a report server through four calls, and the walk
// over the grid's data set that makes them (PrintData). The server is reached through this
// small interface so that the grid does not care whether it is the automation object or the
// cell report of this process, and tests record the calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset.h"

namespace zentra::grid {

class PickList;
class ServiceUi;

// The cell report members of the report server. Texts are UTF-8; the server converts.
class ReportServer {
  public:
    virtual ~ReportServer() = default;
    virtual void QRCreate(const std::string& title, const std::string& key,
                          const std::string& fontName, int fontSize) = 0;
    // The row is passed by reference and the text as a wide string by reference on the wire;
    // a server may change neither here.
    virtual void QRSetCellData(int col, int& row, std::string& text, const std::string& format) = 0;
    virtual void QRShowModal(int mode) = 0;
    virtual void QRFree() = 0;
};

// Makes the report server. create() returns null when it has shown why not (the library is
// missing); registration errors and a failed second creation are thrown.
class ReportServerFactory {
  public:
    virtual ~ReportServerFactory() = default;
    // Whether a server can be made now, asked without messages (the print item shows then).
    virtual bool available() = 0;
    virtual std::unique_ptr<ReportServer> create() = 0;
};

// One visible column of the print-out.
struct PrintColumn {
    std::vector<std::string> caption;  // title lines (UTF-8)
    int width = 64;                    // pixels
    int field = -1;                    // data set field, -1 when none
    const PickList* pickList = nullptr;
    enum class Align { Left, Right, Center } align = Align::Left;
};

// The comma text of one cell's format with the keys in their fixed order; a value holding a
// blank or a comma is quoted with the key, as the server's comma-text reader expects.
struct CellFormat {
    std::string align = "Left", vAlign = "Center", cellFrames, width;
    bool wordWrap = false;
    int fontSize = 0;
    std::string textFormat;
    bool bold = false, italic = false, underline = false;
    std::string text() const;
};

// Prints the data set's records under a title row and a caption row: QRCreate(title, key,
// "Arial", 10), the cells, QRShowModal(0), and QRFree in every case once the server exists.
// Any error is shown as its message + "\r\n" + "Ошибка в методе ExecutePrint."; returns false
// then. The data set's position and controls are restored.
bool PrintData(ReportServer& server, data::DataSet& ds, const std::vector<PrintColumn>& columns,
               const std::string& title, const std::string& key, ServiceUi& ui);

}  // namespace zentra::grid

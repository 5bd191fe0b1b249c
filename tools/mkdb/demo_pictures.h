// Product pictures and description files of the demo program folder, drawn by the program
// itself (QImage and QPainter, written as JPEG with QImageWriter).
#pragma once

#include <filesystem>

namespace zentra::db {
class Database;
}

namespace zentra::mkdb {

// Writes "ProdImg/" pictures for some of the first products (a third named only by the product
// code, a third by FPICTURE) and "ProdDescr/" description files (FANNOTATION) for others, one
// of them with a link. Needs QtGui; starts an offscreen application when there is none.
void writeDemoPictures(db::Database& db, const std::filesystem::path& folder);

}  // namespace zentra::mkdb

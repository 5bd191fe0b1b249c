// The news, banners and pictures of the demo program folder: more news items, so the list has
// two pages; the demo banners' pictures in "Html/Banners/" (sized for the strip); the location
// map of setting 22 and the page images the news pages refer to, all drawn with QPainter; and
// two products whose names the search must take as text ("O'Hara" and one holding SQL).
#pragma once

#include <filesystem>
#include <string>

#include "text/datetime.h"

class QImage;

namespace zentra::db {
class Database;
}

namespace zentra::mkdb {

// Adds news items and dresses the banners of `db` and writes the pictures into `folder`/Html (and
// the map named by setting 22). Needs no display.
void writeDemoNews(db::Database& db, const std::filesystem::path& folder, text::Date today);

// A GIF file of the picture (at most 256 colours; no compression, which any reader reads).
std::string gifBytes(const QImage& image);

}  // namespace zentra::mkdb

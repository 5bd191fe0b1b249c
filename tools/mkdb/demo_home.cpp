/*
 * Writes PNG files without any image library and fills the demo folder's "Html" and "Help" parts.
 * gradientPng lays out raw RGB scanlines and wraps them in a zlib stream of stored blocks
 * (storedZlib). Each part is then framed as a PNG chunk whose length and CRC come from putBE and
 * crc32. writeDemoHtml writes the style sheets and these pictures, links each top-level group to
 * its picture through FDATA and commits. installHelp copies the compiled help, or else the help
 * book's pages.
 */
#include "demo_home.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include "database.h"
#include "statement.h"

namespace zentra::mkdb {

namespace fs = std::filesystem;

namespace {

uint32_t crc32(const std::string& bytes, size_t from) {
    // The 256-entry lookup table is built once, on the first call, and reused for every chunk.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as the PNG CRC-32 does; `from` lets the caller
    // skip the length field already in `bytes`.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBE(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((v >> s) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    putBE(png, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and data only, so it starts after the length written just above.
    const size_t start = png.size();
    png += type;
    png += data;
    putBE(png, crc32(png, start));
}

// zlib stream of stored blocks: no compressor needed for a few small pictures.
std::string storedZlib(const std::string& raw) {
    std::string z = "\x78\x01";
    size_t pos = 0;
    // A do-while, so an empty input still yields one final block of length zero. Blocks hold at
    // most 65535 bytes: 70000 bytes become a block of 65535 and a final block of 4465.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // Each stored block header is the final-block flag, then LEN little-endian, then its ones'
        // complement NLEN.
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 of the uncompressed bytes, written big-endian, closes the zlib stream.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBE(z, (b << 16) | a);
    return z;
}

}  // namespace

std::string gradientPng(int width, int height, unsigned top, unsigned bottom) {
    std::string raw;
    raw.reserve(static_cast<size_t>((width * 3 + 1) * height));
    // Each scanline starts with a filter byte, so a row takes width*3+1 bytes.
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        // t runs from 0 on the first row to 1 on the last, blending `top` into `bottom`; a one-row
        // picture takes `top` alone.
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
        for (int x = 0; x < width; ++x) {
            // The white band covers rows strictly between 2/5 and 3/5 of the height and columns
            // strictly inside the outer tenths: for 400x40 that is rows 17 to 23 and columns 41 to
            // 359.
            const bool band =
                y > height * 2 / 5 && y < height * 3 / 5 && x > width / 10 && x < width * 9 / 10;
            // Shifts 16, 8 and 0 take the red, green and blue bytes of the colours in that order.
            for (int s = 16; s >= 0; s -= 8) {
                const double c = ((top >> s) & 0xFF) * (1 - t) + ((bottom >> s) & 0xFF) * t;
                raw += static_cast<char>(band ? 255 : static_cast<int>(c));
            }
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    putBE(ihdr, static_cast<uint32_t>(width));
    putBE(ihdr, static_cast<uint32_t>(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", storedZlib(raw));
    chunk(png, "IEND", {});
    return png;
}

void writeDemoHtml(db::Database& db, const fs::path& folder) {
    const fs::path html = folder / "Html";
    fs::create_directories(html / "NewsImages");
    fs::create_directories(html / "Banners");
    auto write = [](const fs::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("не удалось записать " + file.string());
    };
    const std::string css =
        "body { font-family: Arial, sans-serif; font-size: 10pt; color: #1e2a36; }\r\n"
        "h1 { font-size: 13pt; color: #3d6a99; }\r\n"
        ".news_date { color: #7a8a99; font-size: 9pt; }\r\n"
        ".news_title { color: #2a5d9f; font-size: 11pt; font-weight: bold; }\r\n"
        ".news_createdate { color: #7a8a99; font-size: 8pt; }\r\n"
        ".news_next { color: #2a5d9f; font-size: 9pt; }\r\n"
        ".page_nav { color: #2a5d9f; font-weight: bold; }\r\n"
        ".news_text { color: #1e2a36; }\r\n"
        "a { color: #2a5d9f; }\r\n";
    write(html / "template.css", css);
    write(html / "updatelist.css", css + "td { padding: 2px 6px; }\r\n");
    write(html / "header.png", gradientPng(400, 40, 0x3d6a99, 0x8fb3d9));
    write(html / "brand.png", gradientPng(220, 110, 0xf0c75a, 0xc0392b));
    // Pairs of top and bottom colours, chosen by the group's position and cycled, so the seventh
    // group reuses the first pair.
    static const unsigned colours[][2] = {{0x2e86c1, 0xaed6f1}, {0x27ae60, 0xa9dfbf},
                                          {0xd35400, 0xf5cba7}, {0x8e44ad, 0xd7bde2},
                                          {0x16a085, 0xa2d9ce}, {0x7f8c8d, 0xd5dbdb}};
    // Top-level groups are those with FPARENT 0, with FID 0 itself left out; this order decides
    // which colour each group gets.
    db::Statement top(
        db, "SELECT FID FROM TDIRECTORIES WHERE FPARENT = 0 AND FID <> 0 ORDER BY FORDER, FID");
    top.execute();
    // All ids are read before any update is made.
    std::vector<long long> ids;
    while (top.fetch())
        ids.push_back(top.value(0).toInt());
    // Only groups whose FDATA is still NULL are linked, so an existing value stays; the picture
    // file is written either way.
    db::Statement set(db,
                      "UPDATE TDIRECTORIES SET FDATA = :PDATA WHERE FID = :PID AND FDATA IS NULL");
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string name = "group-" + std::to_string(ids[i]) + ".png";
        const auto& c = colours[i % std::size(colours)];
        write(html / name, gradientPng(220, 110, c[0], c[1]));
        set.setParam("PDATA", name);
        set.setParam("PID", ids[i]);
        set.execute();
    }
    // commitRetaining makes the links durable while keeping the default transaction open for the
    // steps that follow.
    db.defaultTransaction().commitRetaining();
}

std::string installHelp(const fs::path& folder, const fs::path& chm, const fs::path& book) {
    const fs::path help = folder / "Help";
    fs::create_directories(help);
    // A compiled help file takes precedence: it replaces any earlier copy and its path is
    // returned.
    if (fs::is_regular_file(chm)) {
        fs::copy_file(chm, help / "Help.chm", fs::copy_options::overwrite_existing);
        return (help / "Help.chm").string();
    }
    // The project file of the compiler is no page.
    for (const auto& e : fs::recursive_directory_iterator(book)) {
        const fs::path rel = fs::relative(e.path(), book);
        if (e.is_directory()) {
            fs::create_directories(help / rel);
        } else if (e.path().extension() != ".hhp") {
            fs::copy_file(e.path(), help / rel, fs::copy_options::overwrite_existing);
        }
    }
    // Returned with a trailing slash, unlike the file path of the compiled case.
    return help.string() + "/";
}

}  // namespace zentra::mkdb

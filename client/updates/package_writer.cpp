/*
 * Builds update packages with libzip and generates test content for them. writePackage writes to a
 * temporary file beside the target, adds each member in the given order after checking its name,
 * picks the name encoding, enciphers when asked, and renames the file into place only after libzip
 * has written it all. packageFolderFiles turns a folder into the ordered member list writePackage
 * expects; bigUpdateXml produces a large windows-1251 price list for benchmarks;
 * embeddedPictureText wraps graphic bytes in a component text with a hex picture block.
 */
#include "package_writer.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crypt.h"
#include "encodings.h"
#include "safe_files.h"
#include "text/cp1251.h"
#include "text/markup.h"

namespace zentra::updates {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unchanged; a file that cannot be opened throws with its path.
std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

void writePackage(const std::vector<PackageFile>& files, const fs::path& out, bool utf8Names,
                  bool allowUnsafeNames) {
    // The process id in the temporary name keeps two processes writing the same target from
    // sharing one temporary file; a leftover from an earlier run with the same id is removed
    // first.
    const fs::path tmp = out.string() + ".tmp" + std::to_string(getpid());
    fs::remove(tmp);
    int error = 0;
    zip_t* zip = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("cannot create " + tmp.string());
    // libzip reads the buffers at close time; they stay here until then.
    std::vector<std::string> kept;
    // Reserving for every file up front means push_back never reallocates, so the data pointers
    // already handed to zip_source_buffer stay valid until zip_close reads them.
    kept.reserve(files.size());
    try {
        for (const PackageFile& f : files) {
            if (!allowUnsafeNames && !safeRelativeName(f.name, false))
                throw std::runtime_error("unsafe member name: " + f.name);
            std::string rawName;
            zip_flags_t flags = ZIP_FL_ENC_UTF_8;
            // utf8ToCp866 fills rawName when it succeeds; when it fails, or UTF-8 names were asked
            // for, the name is stored as UTF-8 under the flag set above, matching how
            // PackageReader::list decodes names.
            if (!utf8Names && utf8ToCp866(f.name, rawName)) {
                flags = ZIP_FL_ENC_CP437;  // stored as given, without the UTF-8 flag
            } else {
                rawName = f.name;
            }
            // Enciphering happens before the bytes are handed to libzip, so the stored member is
            // the cipher stream and readDeciphered reverses it.
            kept.push_back(f.encipher ? app::encipherStream(f.bytes, app::CryptKey::Workstation)
                                      : f.bytes);
            // With freep 0 the source borrows kept.back() rather than copying it; the string must
            // outlive zip_close.
            zip_source_t* src = zip_source_buffer(zip, kept.back().data(), kept.back().size(), 0);
            if (!src) throw std::runtime_error(zip_strerror(zip));
            const zip_int64_t idx = zip_file_add(zip, rawName.c_str(), src, flags);
            // A source that was not added is still owned here and is freed; once zip_file_add
            // succeeds libzip owns it.
            if (idx < 0) {
                zip_source_free(src);
                throw std::runtime_error(std::string("cannot add ") + f.name + ": " +
                                         zip_strerror(zip));
            }
            // Enciphered bytes do not compress; storing them keeps big packages quick to make.
            if (f.encipher) zip_set_file_compression(zip, idx, ZIP_CM_STORE, 0);
        }
        // zip_close is where libzip reads the sources and writes the temporary file; on failure
        // the handle stays open, which is why the catch block can still discard it.
        if (zip_close(zip) != 0)
            throw std::runtime_error(std::string("cannot write: ") + zip_strerror(zip));
    } catch (...) {
        // Discarding and removing the temporary file leaves `out` exactly as it was before the
        // call.
        zip_discard(zip);
        fs::remove(tmp);
        throw;
    }
    // Renaming only after a successful close means `out` never receives a half-written archive
    // from this function.
    fs::rename(tmp, out);
}

std::vector<PackageFile> packageFolderFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        // is_regular_file follows links, so links are excluded by a separate test; subfolders are
        // skipped and never descended into.
        if (!e.is_regular_file() || e.is_symlink()) continue;
        names.push_back(e.path().filename().string());
    }
    // Plain byte order of the names fixes member order, so the same folder always gives the same
    // package.
    std::sort(names.begin(), names.end());
    std::vector<PackageFile> files;
    const auto xml = std::find(names.begin(), names.end(), "update.xml");
    if (xml != names.end()) {
        // "update.xml" skips the name checks of the loop below, since its name is fixed.
        files.push_back({"update.xml", readWhole(dir / "update.xml"), true});
        names.erase(xml);
    }
    for (const auto& n : names) {
        // Names are checked before any file is read, so an unsafe folder fails before writePackage
        // is reached.
        if (!text::isValidUtf8(n) || !safeRelativeName(n, false))
            throw std::runtime_error("unsafe file name in package folder: " + n);
        // Only "top100.txt" is stored plain; every other member, including unknown ones, is
        // enciphered.
        files.push_back({n, readWhole(dir / n), n != "top100.txt"});
    }
    return files;
}

// The block is one length byte for the class name, the name, an optional four-byte little-endian
// graphic length, then the graphic; for a class name of 7 bytes the hex text starts with "07". It
// is written as uppercase hex, 32 bytes (64 digits) per line.
std::string embeddedPictureText(const std::string& className, const std::string& graphic,
                                bool sizePrefix) {
    std::string data;
    data += static_cast<char>(className.size());
    data += className;
    if (sizePrefix) {
        const uint32_t n = static_cast<uint32_t>(graphic.size());
        // Byte i carries bits 8i to 8i+7, so a 300-byte graphic (0x12C) gives the bytes 2C 01 00
        // 00.
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>(n >> (8 * i));
    }
    data += graphic;
    static const char* kHex = "0123456789ABCDEF";
    std::string text = "object Image1: TImage\n  Left = 0\n  Top = 0\n  Picture.Data = {\n";
    for (size_t i = 0; i < data.size(); i += 32) {
        text += "    ";
        for (size_t k = i; k < data.size() && k < i + 32; ++k) {
            text += kHex[static_cast<unsigned char>(data[k]) >> 4];
            text += kHex[static_cast<unsigned char>(data[k]) & 15];
        }
        text += "\n";
    }
    text += "  }\nend\n";
    return text;
}

std::string bigUpdateXml(int products) {
    std::string x;
    // The reserve is only an estimate of the output size to spare reallocations; the loop is
    // correct whatever size it guesses.
    x.reserve(static_cast<size_t>(products) * 520 + 1'000'000);
    x += "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n";
    x += "<CreateDate>01.12.2026</CreateDate><UpdateVer>1</UpdateVer>"
         "<UpdateGUID>{BIG}</UpdateGUID><UpdateName>Полный прайс-лист</UpdateName>"
         "<UpdateType>1</UpdateType><ModifyPrice>да</ModifyPrice>\r\n<Update>\r\n";
    const int leaves = 2000;
    auto group = [&](const std::string& name, int order) {
        x += "<Item IsDir=\"yes\"><Name>" + name +
             "</Name><DirType>0</DirType><BegDate>01.01.2020</BegDate>"
             "<EndDate/><Visible>1</Visible><Order>" +
             std::to_string(order) + "</Order><Comments>Группа " + name + "</Comments></Item>\r\n";
    };
    // An empty item with RetDirLevel 1 closes the most recently opened group; each group call
    // below is matched by exactly one close.
    auto close = [&]() { x += "<Item IsDir=\"yes\" RetDirLevel=\"1\"/>\r\n"; };
    int leaf = 0;
    for (int a = 0; a < 20; ++a) {
        group("Раздел " + std::to_string(a + 1), a);
        for (int b = 0; b < 10; ++b) {
            group("Подраздел " + std::to_string(a + 1) + "." + std::to_string(b + 1), b);
            for (int c = 0; c < 10; ++c, ++leaf) {
                group("Группа " + std::to_string(a + 1) + "." + std::to_string(b + 1) + "." +
                          std::to_string(c + 1),
                      c);
                // Integer division shares the products so that the leaves' ranges tile 0 to
                // `products` exactly: with 5,000 products leaf 0 gets 0..2, leaf 1 gets 2..5 and
                // leaf 1999 ends at 5,000. The long long keeps products times leaf from
                // overflowing int at the 10,000,000 the tool allows.
                const int first =
                    static_cast<int>(static_cast<long long>(products) * leaf / leaves);
                const int last =
                    static_cast<int>(static_cast<long long>(products) * (leaf + 1) / leaves);
                for (int p = first; p < last; ++p) {
                    const std::string n = std::to_string(p + 1);
                    // Values derive from p: for p = 1234 the price is 10 + 244 and 4 tenths,
                    // written "254,40"; seven consecutive products share one analog group, and
                    // every 50th product is flagged new.
                    x += "<Item><Code>B" + n + "</Code><Name>Товар номер " + n +
                         "</Name><State>1</State>"
                         "<Price>" +
                         std::to_string(10 + p % 990) + "," + std::to_string(p % 10) +
                         "0</Price>"
                         "<CreateDate>01.11.2026</CreateDate><UpdateDate>01.12.2026</UpdateDate>"
                         "<AnalogGroup>A" +
                         std::to_string(p / 7) + "</AnalogGroup><isNew>" +
                         std::to_string(p % 50 == 0) +
                         "</isNew><ClientGroupID>0</ClientGroupID>"
                         "<Certification>РОСС RU." +
                         n +
                         "</Certification><Attributes>"
                         "<A SetupId=\"1\">X-" +
                         n + "</A><A SetupId=\"2\">Завод " + std::to_string(p % 37) +
                         "</A><A SetupId=\"3\">Россия</A><A SetupId=\"4\">12</A><A SetupId=\"5\">" +
                         std::to_string(20 + p % 990) + "</A></Attributes></Item>\r\n";
                }
                close();
            }
            close();
        }
        close();
    }
    x += "</Update>\r\n<News>\r\n";
    for (int i = 1; i <= 10; ++i) {
        x += "<N><Id>" + std::to_string(9000 + i) + "</Id><NewDate>0" + std::to_string(i % 9 + 1) +
             ".12.2026</NewDate><Title>Новость " + std::to_string(i) + "</Title><IntoText>Кратко " +
             text::escapeMarkup("<b>") + "</IntoText><Text>Полный текст новости " +
             std::to_string(i) + "</Text><ImgCount>0</ImgCount></N>\r\n";
    }
    x += "</News>\r\n</Data>\r\n";
    // The text is built as UTF-8 and converted at the end, so the bytes match the windows-1251
    // encoding the prolog declares.
    return text::utf8ToCp1251(x);
}

}  // namespace zentra::updates

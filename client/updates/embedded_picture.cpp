/*
 * Extracts the graphic bytes from the textual stream of an image component. pictureData finds the
 * Picture.Data property and decodes its hex block. parseEmbeddedPicture checks the "object"
 * header, splits off the length-prefixed class name and drops an optional 32-bit size before the
 * graphic. sniffImage recognises a format by its leading signature; it decides where the graphic
 * starts and also labels the result. Malformed input raises PictureError.
 */
#include "embedded_picture.h"

#include <cstdint>

namespace zentra::updates {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of the hex block that follows "Picture.Data = {", up to "}".
std::string pictureData(std::string_view text) {
    size_t at = text.find("Picture.Data");
    if (at == std::string_view::npos) throw PictureError("Нет данных изображения (Picture.Data)");
    // Only the first "Picture.Data" in the text is used; 12 is the length of that name, so
    // scanning continues right after it.
    size_t i = at + 12;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '=') throw PictureError("Ошибка формата изображения");
    ++i;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '{') throw PictureError("Ошибка формата изображения");
    ++i;
    const size_t close = text.find('}', i);
    if (close == std::string_view::npos) throw PictureError("Ошибка формата изображения: нет '}'");
    // The limit counts every character up to "}", blanks included, and it is checked before any
    // output is allocated.
    if (close - i > kMaxPictureHexChars)
        throw PictureError("Изображение больше допустимого размера");
    std::string out;
    out.reserve((close - i) / 2);
    int high = -1;
    for (; i < close; ++i) {
        const char c = text[i];
        // Blanks may appear anywhere, even between the two digits of a byte, so "4 1" decodes to
        // 0x41.
        if (isBlank(c)) continue;
        const int v = hexValue(c);
        if (v < 0) throw PictureError("Ошибка формата изображения: недопустимый символ");
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    if (high >= 0) throw PictureError("Ошибка формата изображения: нечётное число цифр");
    return out;
}

}  // namespace

std::string sniffImage(std::string_view b) {
    if (b.substr(0, 3) == "\xFF\xD8\xFF") return "jpeg";
    if (b.substr(0, 8) == "\x89PNG\r\n\x1A\n") return "png";
    if (b.substr(0, 2) == "BM") return "bmp";
    if (b.substr(0, 4) == "GIF8") return "gif";
    // The explicit length is needed because a literal that starts with NUL would otherwise give an
    // empty view.
    if (b.substr(0, 4) == std::string_view("\0\0\1\0", 4)) return "ico";
    return {};
}

EmbeddedPicture parseEmbeddedPicture(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    if (text.substr(start, 6) != "object")
        throw PictureError("Ошибка формата изображения: нет object");
    const std::string data = pictureData(text);
    if (data.empty()) throw PictureError("Пустое изображение");
    // The first byte is the class name's length, e.g. 7 followed by "TBitmap" puts the graphic
    // after byte 8.
    const size_t nameLength = static_cast<unsigned char>(data[0]);
    if (1 + nameLength > data.size()) throw PictureError("Ошибка формата изображения: имя класса");
    EmbeddedPicture pic;
    pic.className = data.substr(1, nameLength);
    std::string_view graphic = std::string_view(data).substr(1 + nameLength);
    // Bitmaps and JPEG images write their size first, so for them a signature after the size
    // is looked for before one at the start (a size can begin with "BM"); streams of writers
    // that left the size out, or added it to other classes, are taken as well.
    const bool sized = pic.className == "TBitmap" || pic.className == "TJPEGImage";
    const bool atStart = !sniffImage(graphic).empty();
    const bool afterSize = graphic.size() >= 4 && !sniffImage(graphic.substr(4)).empty();
    // The size is dropped when a signature follows it and either the class writes a size or no
    // signature starts the data. A sized class whose signature appears only at the start is taken
    // whole.
    if (afterSize && (sized || !atStart)) {
        // The size is little-endian: bytes 10 00 00 00 give 16, and any bytes past those 16 are
        // cut off.
        const uint32_t declared =
            uint32_t(uint8_t(graphic[0])) | uint32_t(uint8_t(graphic[1])) << 8 |
            uint32_t(uint8_t(graphic[2])) << 16 | uint32_t(uint8_t(graphic[3])) << 24;
        graphic.remove_prefix(4);
        if (declared > graphic.size()) throw PictureError("Ошибка формата изображения: длина");
        graphic = graphic.substr(0, declared);
    } else if (!atStart && sized) {
        throw PictureError("Ошибка формата изображения: неизвестный формат");
    }
    pic.bytes = std::string(graphic);
    pic.format = sniffImage(pic.bytes);
    return pic;
}

}  // namespace zentra::updates

// Pictures embedded in "update.xml" (`Img_Src`): the textual stream of one image component,
// "object ... end", whose "Picture.Data = { ... }" property holds hex lines. The data is a
// length-prefixed graphic class name followed by the graphic; "TBitmap" and "TJPEGImage" put
// a 32-bit length before the graphic's bytes. The bytes are returned unchanged, to be saved in
// the graphic's own format.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zentra::updates {

class PictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct EmbeddedPicture {
    std::string className;  // "TJPEGImage", "TPngImage", ...
    std::string bytes;      // the graphic file as it is
    std::string format;     // "jpeg", "png", "bmp", "gif", "ico" or "" when not recognised
};

// Hex data above this size is refused before it is decoded.
inline constexpr size_t kMaxPictureHexChars = 64u << 20;

// Reads the component text; throws PictureError for anything malformed.
EmbeddedPicture parseEmbeddedPicture(std::string_view text);

// The format whose signature starts `bytes`, or "".
std::string sniffImage(std::string_view bytes);

}  // namespace zentra::updates

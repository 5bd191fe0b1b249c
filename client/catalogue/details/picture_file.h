// Reading product pictures: the format is told by the content (a PNG named ".jpg" still
// shows), and pictures beyond the allocation limit are refused before they are decoded.
// Needs QtGui only, no window.
#pragma once

#include <QImage>
#include <filesystem>
#include <stdexcept>

namespace zentra::catalogue {

// A picture file that cannot be read as a picture; the message names the file and the reason.
class PictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Largest decoded picture, in megabytes, that the reader allocates.
inline constexpr int kPictureAllocationLimitMb = 128;

// Loads the picture; throws PictureError when it cannot. `shownName` is the name the message
// gives (e.g. "ProdImg/ZT-000001.jpg").
QImage loadProductPicture(const std::filesystem::path& file, const std::string& shownName);

}  // namespace zentra::catalogue

/*
 * Reads one product picture through QImageReader and turns a failed read into a PictureError.
 */
#include "picture_file.h"

#include <QImageReader>

namespace zentra::catalogue {

QImage loadProductPicture(const std::filesystem::path& file, const std::string& shownName) {
    // QImageReader's allocation limit is static, so it applies to every reader in the process.
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) {
        throw PictureError("Не удалось загрузить изображение " + shownName + ": " +
                           reader.errorString().toStdString());
    }
    return image;
}

}  // namespace zentra::catalogue

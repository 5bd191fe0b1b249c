/*
 * Checks that a picture wrapped by embeddedPictureText comes back through parseEmbeddedPicture
 * with the same class, bytes and format, for each class with or without the size prefix chosen by
 * the third argument. It also checks that damaged or inconsistent texts throw PictureError.
 */
#include "embedded_picture.h"

#include <gtest/gtest.h>

#include "package_writer.h"

using namespace zentra::updates;

TEST(EmbeddedPicture, GraphicsComeOutUnchanged) {
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string("png body");
    struct Case {
        const char* cls;
        std::string graphic;
        bool prefix;
        const char* format;
    } cases[] = {{"TJPEGImage", jpeg, true, "jpeg"},
                 {"TPngImage", png, false, "png"},
                 {"TBitmap", "BM" + std::string(30, '\0'), true, "bmp"},
                 // A size whose first bytes read "BM" (0x4D42) is still a size.
                 {"TBitmap", "BM" + std::string(0x4D42 - 2, 'x'), true, "bmp"},
                 {"TPNGObject", png, true, "png"},
                 {"TMetafile", "\x01\x02wmf", false, ""}};
    // A class with no known format, such as TMetafile, still round-trips its bytes, with an empty
    // format.
    for (const auto& c : cases) {
        const EmbeddedPicture pic =
            parseEmbeddedPicture(embeddedPictureText(c.cls, c.graphic, c.prefix));
        EXPECT_EQ(pic.className, c.cls);
        EXPECT_EQ(pic.bytes, c.graphic) << c.cls;
        EXPECT_EQ(pic.format, c.format) << c.cls;
    }
}

TEST(EmbeddedPicture, MalformedTextsAreRefused) {
    const std::string good =
        embeddedPictureText("TJPEGImage", "\xFF\xD8\xFF" + std::string(20, 'j'), true);
    std::string badLength = good;
    // The size prefix follows "0A" + "TJPEGImage" in hex: claim far more bytes than there are.
    badLength.replace(badLength.find("544A504547496D616765") + 20, 8, "FFFFFF7F");
    const std::string cases[] = {
        "",
        "garbage",
        "object Image1: TImage\nend",
        "object I: TImage\n Picture.Data = {\n 0A54\n",
        "object I: TImage\n Picture.Data = {\n 0A5G\n }\nend",
        "object I: TImage\n Picture.Data = {\n 0A5\n }\nend",
        "object I: TImage\n Picture.Data = {\n FF00\n }\nend",
        embeddedPictureText("TBitmap", "no signature here", true),
        badLength,
    };
    // The cases cover no object, no picture data, unclosed data, a non-hex digit, an odd count of
    // digits, a class-name length that runs past the data, a bitmap without its signature, and the
    // inflated size.
    for (const auto& c : cases)
        EXPECT_THROW(parseEmbeddedPicture(c), PictureError) << c;
}

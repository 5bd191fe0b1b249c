/*
 * Draws product cards with QPainter, writes them as JPEG files into "ProdImg" and writes cp1251
 * HTML description files into "ProdDescr" for the first kPictured products. writeDemoPictures
 * reads those products by FID, then walks them in a fixed six-step pattern of pictures and
 * descriptions and records some file names in the database. It then sets one attribute value and
 * setting 13 and commits once at the end. An offscreen QGuiApplication is started when no
 * application object exists.
 */
#include "demo_pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "database.h"
#include "settings.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"

namespace zentra::mkdb {

namespace fs = std::filesystem;

namespace {

// Products of the demo that get pictures and descriptions: the first ones, so every group the
// demo opens first shows some.
constexpr int kPictured = 300;

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// A product card: a gradient in the product's own hue, a boxed tool silhouette, name and code.
QImage drawPicture(int index, const std::string& code, const std::string& name, bool portrait) {
    const QSize size = portrait ? QSize(360, 480) : QSize(480, 360);
    QImage img(size, QImage::Format_RGB32);
    // The hue steps 47 degrees per product and wraps at 360: product 3 gets 141, product 8 gets
    // 16.
    const int hue = (index * 47) % 360;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, QColor::fromHsv(hue, 60, 250));
    bg.setColorAt(1, QColor::fromHsv(hue, 140, 190));
    p.fillRect(img.rect(), bg);
    // The box takes the middle 60% of the width and 45% of the height from 18% down; the white
    // disc and the dark handle are placed from its centre and bottom.
    const QRectF box(size.width() * 0.2, size.height() * 0.18, size.width() * 0.6,
                     size.height() * 0.45);
    p.setPen(QPen(QColor::fromHsv(hue, 200, 90), 3));
    p.setBrush(QColor::fromHsv(hue, 170, 230));
    p.drawRoundedRect(box, 18, 18);
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(box.center(), box.height() * 0.28, box.height() * 0.28);
    QPainterPath handle;
    handle.addRoundedRect(QRectF(box.center().x() - 12, box.bottom() - 6, 24, size.height() * 0.14),
                          6, 6);
    p.setBrush(QColor(60, 60, 60));
    p.drawPath(handle);
    QFont f = p.font();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    // The name goes in the bottom fifth, word-wrapped; the code goes in small type at the top
    // right.
    const QRect text(12, static_cast<int>(size.height() * 0.78), size.width() - 24,
                     static_cast<int>(size.height() * 0.2));
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, q(name));
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(10, 8, size.width() - 20, 20), Qt::AlignRight, q(code));
    return img;
}

void writeJpeg(const QImage& img, const fs::path& file) {
    QImageWriter w(q(file.string()), "jpeg");
    // Quality 85 on QImageWriter's 0 to 100 scale; a failed write throws with Qt's error text.
    w.setQuality(85);
    if (!w.write(img))
        throw std::runtime_error("не удалось записать " + file.string() + ": " +
                                 w.errorString().toStdString());
}

void writeText(const fs::path& file, const std::string& utf8) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text::utf8ToCp1251(utf8);  // supplier files are cp1251
    if (!out) throw std::runtime_error("не удалось записать " + file.string());
}

}  // namespace

void writeDemoPictures(db::Database& db, const fs::path& folder) {
    std::unique_ptr<QGuiApplication> app;
    // Static because QGuiApplication keeps referring to argc and argv while it exists; an
    // application made here is destroyed when this function returns.
    static int argc = 1;
    static char name[] = "zentra-mkdb";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The offscreen platform is set only when none is given, so no display is needed.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const fs::path images = folder / "ProdImg", texts = folder / "ProdDescr";
    fs::create_directories(images);
    fs::create_directories(texts);
    struct Product {
        long long id;
        std::string code, name;
    };
    std::vector<Product> products;
    {
        // The pattern below depends on each product's position in this FID-ordered list, not on
        // its id.
        db::Statement st(db, "SELECT FIRST " + std::to_string(kPictured) +
                                 " FID, FNUMBER, FNAME FROM TPRODUCTS ORDER BY FID");
        st.execute();
        while (st.fetch())
            products.push_back({st.value(0).toInt(), st.value(1).toText(), st.value(2).toText()});
    }
    db::Statement picture(db, catalogue::sql::qUpdateProdImage.select);
    db::Statement annotation(db, catalogue::sql::qUpdateProdText.select);
    bool linkWritten = false;
    for (size_t i = 0; i < products.size(); ++i) {
        const Product& p = products[i];
        const int index = static_cast<int>(i);
        // Positions cycle every six. Position 0 gets a code-named landscape picture and the first
        // description. Position 1 gets an FPICTURE portrait, 2 only a description, 3 a code-named
        // portrait, 4 an FPICTURE landscape with a description, and 5 nothing.
        if (i % 3 == 0) {
            // Named only by the product code: the client finds it by the code.
            writeJpeg(drawPicture(index, p.code, p.name, i % 2 == 1), images / (p.code + ".jpg"));
        } else if (i % 3 == 1) {
            // This file can be found only through FPICTURE, since its name is not the bare code.
            const std::string file = "img-" + p.code + ".jpg";
            writeJpeg(drawPicture(index, p.code, p.name, i % 2 == 1), images / file);
            picture.setParam("pPICTURE", db::Value(file));
            picture.setParam("FID", db::Value(p.id));
            picture.execute();
        }
        if (i % 2 == 0) {
            const std::string file = p.code + ".htm";
            std::string body = "<p><b>" + p.name +
                               "</b></p>\r\n<p>Надёжная модель для дома и профессиональной "
                               "работы. Поставляется в коробке с инструкцией на русском "
                               "языке.</p>\r\n<ul><li>Гарантия производителя</li><li>Сервисные "
                               "центры по всей стране</li></ul>";
            // Only the first description written, that of position 0, gets the external link.
            if (!linkWritten) {
                body += "\r\n<p>Подробнее на <a href=\"http://www.example.ru/catalog/" + p.code +
                        "\">сайте производителя</a>.</p>";
                linkWritten = true;
            }
            writeText(texts / file, body);
            annotation.setParam("pFANNOTATION", db::Value(file));
            annotation.setParam("FID", db::Value(p.id));
            annotation.execute();
        }
    }
    // The first product shows every panel: a picture found by its code, the description with
    // the link, and a retail price written the supplier's way (decimal comma).
    if (!products.empty()) {
        // Attribute 5 of the first product gets the text "12,5".
        db::Statement price(db, catalogue::sql::kUpdateAttribute);
        price.setParam("PFIDPRODUCTS", db::Value(products.front().id));
        price.setParam("PFIDATTRSETUP", db::Value(5));
        price.setParam("PFVALUE", db::Value(std::string("12,5")));
        price.execute();
    }
    // The demo folder shows its pictures: the picture panel on the right (setting 13).
    app::writeConst(db, 13, "0", true);
    // One commit covers the FPICTURE and FANNOTATION updates, the attribute value and the setting.
    db.defaultTransaction().commitRetaining();
}

}  // namespace zentra::mkdb

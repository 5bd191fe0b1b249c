/*
 * Draws the demo folder's small web pictures with QPainter and stores the demo news, banners and
 * sample products. newBadge, arrow, banner and map paint QImages. pngBytes turns them into bytes,
 * or gifBytes does, writing an uncompressed GIF by hand, and write saves them. writeDemoNews
 * starts an offscreen QGuiApplication for fonts when none exists and writes the GIF navigation
 * images. It then inserts the news rows, updates banner rows 1 to 3 with their pictures, inserts
 * two sample products and draws the map at the path setting 22 holds, committing with
 * commitRetaining between database steps.
 */
#include "demo_news.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "database.h"
#include "settings.h"
#include "statement.h"

namespace zentra::mkdb {

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& bytes) {
    // Creates the parent folders first, so callers can write into "Html/Banners" or a map path
    // with subfolders without preparing them.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Checked after writing, so a failed open and a failed write both throw with the file name.
    if (!out) throw std::runtime_error("не удалось записать " + file.string());
}

std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    // The PNG is encoded into memory through a QBuffer over `bytes` rather than to a file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("PNG не записан");
    return bytes.toStdString();
}

QImage canvas(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// A "new" badge: red rounded label with white letters.
QImage newBadge() {
    // The red label spans x 0.5 to 36.5 and y 1.5 to 14.5 inside the 37x16 white canvas; the text
    // box centres "NEW" over nearly the same area.
    QImage img = canvas(37, 16, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xd6, 0x2d, 0x20));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 1.5, 36, 13), 4, 4);
    QFont f("DejaVu Sans");
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 1, 37, 14), Qt::AlignCenter, "NEW");
    return img;
}

// Arrow pictures: `count` triangles pointing left or right, optionally with a bar.
QImage arrow(int size, bool right, int count, bool bar, QColor colour) {
    QImage img = canvas(size, size, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double s = size;
    // A single triangle is half the picture wide, each one of a pair 0.34 of it, and the bar 0.12;
    // x centres the whole group. For size 16 with two triangles and a bar: 5.44 + 5.44 + 1.92 =
    // 12.8, so x starts at 1.6.
    const double w = s * (count == 2 ? 0.34 : 0.5);
    double x = (s - w * count - (bar ? s * 0.12 : 0)) / 2;
    // Each triangle spans 0.2 to 0.8 of the height with its tip at mid-height, facing the way
    // `right` says.
    auto triangle = [&](double left) {
        QPainterPath path;
        if (right) {
            path.moveTo(left, s * 0.2);
            path.lineTo(left + w, s * 0.5);
            path.lineTo(left, s * 0.8);
        } else {
            path.moveTo(left + w, s * 0.2);
            path.lineTo(left, s * 0.5);
            path.lineTo(left + w, s * 0.8);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    // The bar goes on the outer side: before the triangles when they point left (nav_first), after
    // them when they point right (nav_last).
    if (bar && !right) {
        p.drawRect(QRectF(x, s * 0.2, s * 0.12, s * 0.6));
        x += s * 0.12;
    }
    for (int i = 0; i < count; ++i)
        triangle(x + i * w);
    if (bar && right) p.drawRect(QRectF(x + count * w, s * 0.2, s * 0.12, s * 0.6));
    return img;
}

QImage banner(const QString& text, QColor from, QColor to) {
    // Not filled first: the gradient below covers every pixel.
    QImage img(290, 24, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 290, 0);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(img.rect(), g);
    p.setPen(QColor(255, 255, 255, 90));
    // Translucent white diagonals every 12 pixels; each rises 24 pixels to the right, so starting
    // at -24 lets the first lines reach the left edge.
    for (int x = -24; x < 290; x += 12)
        p.drawLine(x, 24, x + 24, 0);
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The text is inset 10 pixels on each side, left-aligned and vertically centred in the
    // 24-pixel strip.
    p.drawText(img.rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return img;
}

// A street plan with the supplier's warehouse marked.
QImage map() {
    // Layers are painted back to front (park, river, streets, avenue, labels, marker), so later
    // ones cover earlier ones.
    QImage img = canvas(480, 320, QColor(0xf2, 0xef, 0xe6));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(300, 20, 150, 110), QColor(0xcd, 0xe8, 0xc4));  // a park
    p.setPen(QPen(QColor(0x9f, 0xc8, 0xe8), 18));
    p.drawLine(0, 290, 480, 250);  // the river
    p.setPen(QPen(Qt::white, 14));
    for (int x : {80, 220, 380})
        p.drawLine(x, 0, x, 320);
    for (int y : {60, 170})
        p.drawLine(0, y, 480, y);
    p.setPen(QPen(QColor(0xf0, 0xc0, 0x60), 16));
    p.drawLine(0, 120, 480, 200);  // the avenue
    QFont f("DejaVu Sans");
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QPoint(90, 52), "ул. Лесная");
    p.drawText(QPoint(230, 162), "ул. Складская");
    p.drawText(QPoint(20, 112), "Промышленный пр-т");
    p.drawText(QPoint(330, 80), "Парк");
    // The marker.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd6, 0x2d, 0x20));
    QPainterPath pin;
    pin.addEllipse(QPointF(250, 200), 12, 12);
    pin.moveTo(240, 206);
    pin.lineTo(250, 228);
    pin.lineTo(260, 206);
    // A QPainterPath fills with the odd-even rule by default, so the overlap of circle and tail
    // would be left empty; simplified() merges them into one outline.
    p.drawPath(pin.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(250, 200), 4.5, 4.5);
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(0x22, 0x22, 0x22));
    p.drawText(QPoint(268, 222), "Склад, ул. Складская, 1");
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
    p.setBrush(Qt::NoBrush);
    // Adjusted by one pixel so the frame's right and bottom lines fall inside the image.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

// One news item as stored in TNEWS; the intro and full text may hold HTML markup and entities.
struct DemoNews {
    const char* title;
    const char* intro;
    const char* text;  // empty: no full text
};

// Twelve items; writeDemoNews dates them three days apart, the first one newest.
const DemoNews kNews[] = {
    {"Сертификаты на товары", "Сертификаты соответствия доступны по запросу.", ""},
    {"Обновление программы", "Вышла новая версия программы заказа.",
     "<p>Обновление загружается из меню «Сервис».</p>"},
    {"Режим работы в праздники", "31 декабря склад работает до 14:00.", ""},
    {"Акция «Ёлочные игрушки»", "Праздничный ассортимент со скидкой 10 %.",
     "<p>Акция продлится до 10 января.</p>"},
    {"Гарантийный отдел", "Гарантийный отдел переехал на второй этаж.", ""},
    {"Оплата картой", "Теперь заказы можно оплатить банковской картой.",
     "<p>Оплата принимается при получении товара.</p>"},
    {"Семинар для дилеров", "Приглашаем на семинар по новинкам сезона.",
     "<p>Запись по телефону, указанному в разделе «О программе».</p>"},
    {"Новые фото товаров", "К 300 товарам добавлены фотографии.", ""},
    {"Снижение цен на лакокрасочные материалы", "Цены снижены на 5&ndash;7 %.",
     "<p>Новые цены уже в каталоге.</p>"},
    {"Каталог на 2026 год", "Печатный каталог можно заказать бесплатно.",
     "<p>Каталог высылается почтой.</p>"},
    {"Открыт новый пункт выдачи", "Пункт выдачи на ул. Лесной, 5 открыт ежедневно.",
     "<p>Схема проезда &mdash; в разделе «О программе».</p>"},
    {"Добро пожаловать", "Спасибо, что пользуетесь нашей программой заказа!", ""},
};

}  // namespace

std::string gifBytes(const QImage& source) {
    // Reduces the picture to at most 256 palette colours without error diffusion; pixel values
    // then are indices into that palette.
    const QImage img = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    std::string out = "GIF89a";
    auto le16 = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    le16(img.width());
    le16(img.height());
    out += static_cast<char>(0xF7);  // a global table of 256 colours
    // Background colour index and pixel aspect ratio, both zero.
    out += '\0';
    out += '\0';
    const QList<QRgb> table = img.colorTable();
    // The header announces exactly 256 entries, so a smaller palette is padded with black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out += static_cast<char>(qRed(c));
        out += static_cast<char>(qGreen(c));
        out += static_cast<char>(qBlue(c));
    }
    // Image descriptor: the separator, position 0,0, the full size, and a flags byte of zero,
    // which means no local colour table.
    out += ',';
    le16(0);
    le16(0);
    le16(img.width());
    le16(img.height());
    out += '\0';
    out += static_cast<char>(8);  // minimum code size
    // Every pixel as a literal 9-bit code, the table cleared before it would need 10 bits.
    std::string data;
    // Codes are packed least significant bit first, nine bits each: two codes fill 18 bits, so two
    // bytes go out and two bits wait in `bits`.
    unsigned long bits = 0;
    int nbits = 0;
    auto code = [&](int c) {
        bits |= static_cast<unsigned long>(c) << nbits;
        nbits += 9;
        while (nbits >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            nbits -= 8;
        }
    };
    int sinceClear = 0;
    // With a minimum code size of 8, 256 is the clear code and 257 the end code.
    code(256);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            // After a clear the next free code is 258, and each literal after the first takes one.
            // After 254 literals it stands at 511, still below the 512 at which a reader widens
            // codes to 10 bits.
            if (sinceClear == 254) {
                code(256);
                sinceClear = 0;
            }
            code(line[x]);
            ++sinceClear;
        }
    }
    code(257);
    // Flushes the last partial byte, its unused high bits zero.
    if (nbits > 0) data += static_cast<char>(bits & 0xFF);
    // The data goes out in sub-blocks of at most 255 bytes, each led by its length; a zero-length
    // block ends the image and ';' ends the file.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out += static_cast<char>(n);
        out.append(data, at, n);
    }
    out += '\0';
    out += ';';
    return out;
}

void writeDemoNews(db::Database& db, const fs::path& folder, text::Date today) {
    // Fonts need a GUI application; none is shown.
    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        // The offscreen platform is chosen only when none is set, so no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps referring to argc and argv for as long as it
        // exists.
        static int argc = 1;
        static char name[] = "zentra-mkdb";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    const fs::path html = folder / "Html";
    write(html / "new.gif", gifBytes(newBadge()));
    write(html / "next.gif", gifBytes(arrow(9, true, 1, false, QColor(0x2a, 0x5d, 0x9f))));
    const QColor nav(0x3d, 0x6a, 0x99);
    write(html / "nav_first.gif", gifBytes(arrow(16, false, 2, true, nav)));
    write(html / "nav_prev.gif", gifBytes(arrow(16, false, 1, false, nav)));
    write(html / "nav_next.gif", gifBytes(arrow(16, true, 1, false, nav)));
    write(html / "nav_last.gif", gifBytes(arrow(16, true, 2, true, nav)));

    db::Statement news(
        db,
        "INSERT INTO TNEWS (FIDADM_NEWS, FNEWDATE, FTITLE, FINTOTEXT, FTEXT, FSTATUS) "
        "VALUES (:PADM, :PDATE, :PTITLE, :PINTRO, :PTEXT, :PSTATUS)");
    int k = 0;
    for (const DemoNews& n : kNews) {
        // Item k gets id 5000+k and a date 3k days before `today`: ids 5000 to 5011, dates from
        // today back to 33 days ago.
        news.setParam("PADM", 5000 + k);
        news.setParam("PDATE", today.addDays(-3 * k));
        news.setParam("PTITLE", n.title);
        news.setParam("PINTRO", n.intro);
        news.setParam("PTEXT", n.text);
        news.setParam("PSTATUS", 0);  // the catalogue's own latest items keep the mark
        news.execute();
        ++k;
    }

    struct DemoBanner {
        const char* name;
        const char* file;
        const char* link;
        QColor from, to;
    };
    // Rows 1 to 3 of TBANNERS get these in order; an id with no row updates nothing, though its
    // picture is still written.
    const DemoBanner banners[] = {
        {"Скидки до 15% на садовую технику", "garden.png", "http://www.example.ru/garden",
         QColor(0x1e, 0x8e, 0x3e), QColor(0x8b, 0xc3, 0x4a)},
        {"Бесплатная доставка от 30 000 р.", "delivery.png", "http://www.example.ru/delivery",
         QColor(0x1f, 0x5f, 0xa8), QColor(0x5d, 0xa9, 0xe9)},
        {"Новогодняя распродажа", "sale.png", "mailto:sale@example.ru", QColor(0xb0, 0x1e, 0x2e),
         QColor(0xf0, 0x7b, 0x3f)},
    };
    // The demo catalogue's banner rows get these texts, links and pictures of the strip's size.
    db::Statement upd(db,
                      "UPDATE TBANNERS SET FNAME = :PNAME, FIMAGE = :PIMAGE, FLINKDATA = :PLINK, "
                      "FWIDTH = 290, FHEIGHT = 24 WHERE FID = :PID");
    // id counts 1, 2, 3 alongside the banners array.
    int id = 1;
    for (const DemoBanner& b : banners) {
        // The picture is 290x24, matching the FWIDTH and FHEIGHT the statement writes.
        write(html / "Banners" / b.file, pngBytes(banner(QString::fromUtf8(b.name), b.from, b.to)));
        upd.setParam("PID", id++);
        upd.setParam("PNAME", b.name);
        upd.setParam("PIMAGE", b.file);
        upd.setParam("PLINK", b.link);
        upd.execute();
    }
    // The banners are committed before the products are added.
    db.defaultTransaction().commitRetaining();

    // Names the search must take as text: an apostrophe and a piece of SQL.
    db::Statement product(db,
                          "INSERT INTO TPRODUCTS (FIDDIRECTORIES, FNUMBER, FNAME, FSTATE, FPRICE, "
                          "FCREATEDATE, FUPDATEDATE) SELECT FIRST 1 FIDDIRECTORIES, :PNUMBER, "
                          ":PNAME, 1, :PPRICE, :PDATE, :PDATE FROM TPRODUCTS ORDER BY FID");
    const std::pair<const char*, const char*> samples[] = {
        {"ZT-OHARA", "Нож складной O'Hara"},
        {"ZT-SQL", "Шнур x' OR '1'='1; DELETE FROM TPRODUCTS; --"},
    };
    // Each sample takes the group of the lowest-FID product; with no products the SELECT yields no
    // row and nothing is inserted. Names are bound as parameters, so their quotes and SQL stay
    // plain text.
    for (const auto& [number, name] : samples) {
        product.setParam("PNUMBER", number);
        product.setParam("PNAME", name);
        product.setParam("PPRICE", 450.0);
        product.setParam("PDATE", today);
        product.execute();
    }
    db.defaultTransaction().commitRetaining();

    // The map where setting 22 points (inside the program folder only).
    const std::string mapName = app::readConst(db, 22, true);
    // Written only when the name is non-empty, contains no ".." and does not start with '/'. The
    // name is taken relative to `folder`, and write() creates any subfolders it holds.
    if (!mapName.empty() && mapName.find("..") == std::string::npos && mapName[0] != '/')
        write(folder / mapName, pngBytes(map()));
}

}  // namespace zentra::mkdb

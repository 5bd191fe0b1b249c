// Texts on paper go through shaped glyph runs kept between pages: their placement must follow
// the alignment as on screen. The PDF is read back with pdftotext's word boxes.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "document/kelvo_grid.h"
#include "document/view/paging.h"
#include "document/view/qt/print_output.h"
#include "text/cp1251.h"

using namespace zentra::report;
using zentra::text::utf8ToCp1251;

namespace {

struct TWordBox {
    double xMin = -1, xMax = -1;
};

// The box of a word on the first page, in points, as pdftotext reads it.
TWordBox wordBox(const QString& pdf, const QString& word) {
    QProcess p;
    p.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : html.split('\n')) {
        if (!line.contains(">" + word + "<")) continue;
        auto attr = [&](const char* name) {
            const QString key = QString::fromLatin1(name) + "=\"";
            const qsizetype at = line.indexOf(key) + key.size();
            return line.mid(at, line.indexOf('"', at) - at).toDouble();
        };
        return {attr("xMin"), attr("xMax")};
    }
    return {};
}

TEST(PaperText, AlignedTextsSitWhereTheirWidthPutsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TKelvoGrid g;
    struct Case {
        const char* word;
        int col;
        uint8_t align;
    };
    const Case cases[] = {{"Слева", 1, 0}, {"Справа", 2, 1}, {"Центр", 3, 2}};
    for (const Case& c : cases) {
        TCellHandle cell = g.GetCell(c.col, 0);
        cell.SetText(utf8ToCp1251(c.word));
        cell.SetHorzAlign(c.align);
    }
    const QString pdf = dir.filePath("aligned.pdf");
    ASSERT_TRUE(ExportPdf(g, pdf.toStdString(), {}).Ok);
    const TPageGeometry geo = PageGeometryOf(g.GetPageSettings());
    const double pt = 72.0 / 96.0;  // points per sheet pixel
    for (const Case& c : cases) {
        const TWordBox b = wordBox(pdf, QString::fromUtf8(c.word));
        ASSERT_GT(b.xMax, 0) << c.word;
        const double left = (geo.MarginLeft + c.col * 69 + 3) * pt;  // text box of the cell
        const double right = (geo.MarginLeft + (c.col + 1) * 69 - 2) * pt;
        if (c.align == 0) EXPECT_NEAR(b.xMin, left, 2.0) << c.word;
        if (c.align == 1) EXPECT_NEAR(b.xMax, right, 2.0) << c.word;
        if (c.align == 2) EXPECT_NEAR((b.xMin + b.xMax) / 2, (left + right) / 2, 2.0) << c.word;
    }
}

}  // namespace

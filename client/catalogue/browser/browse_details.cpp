/*
 * Prints the details panels of one product for the command line. The product's group is read from
 * the catalogue and must be shown in the tree; that group's list is then opened through
 * BrowserData, the way the window opens it. The dataset cursor is moved onto the product, and
 * ProductDetailsBuilder builds the picture, the description and the attribute rows from that
 * current record. Each failure writes one line to `err` and returns 1; success returns 0.
 */
#include "browse_details.h"

#include "app_services.h"
#include "browser_data.h"
#include "database.h"
#include "directory_tree.h"
#include "product_details.h"
#include "sql_dataset.h"
#include "statement.h"
#include "text/format_settings.h"
#include "view_settings.h"
#ifdef ZENTRA_BROWSE_PICTURES
#include "picture_file.h"
#endif

namespace zentra::catalogue {

namespace {

// "ProdImg/NAME WxH"; throws when the file is no picture.
std::string pictureLine(const PictureChoice& p) {
    // A choice with no file prints "none" and never reaches the loader, so a product without a
    // picture also works in builds that cannot read pictures.
    if (!p.file) return "none";
    const std::string shown = "ProdImg/" + *p.name;
#ifdef ZENTRA_BROWSE_PICTURES
    const QImage image = loadProductPicture(*p.file, shown);
    return shown + " " + std::to_string(image.width()) + "x" + std::to_string(image.height());
#else
    // In a build without picture reading, any product that has a picture file fails here, so
    // `details` exits with 1 for it.
    throw std::runtime_error("изображение " + shown +
                             " не прочитано: эта сборка собрана без чтения изображений (Qt)");
#endif
}

}  // namespace

int printProductDetails(db::Database& db, const app::ProgramFolders& folders, BrowserData& data,
                        const DirectoryTree& tree, const ViewSettings& view,
                        const std::string& productId, std::ostream& out, std::ostream& err) {
    const auto id = text::parseMachineInteger(productId);
    // Zero and negative numbers are refused like non-numbers: "0" and "-5" both return 1.
    if (!id || *id <= 0) {
        err << "zentra-browse: номер товара не является числом: " << productId << "\n";
        return 1;
    }
    db::Statement group(db, "SELECT FIDDIRECTORIES FROM TPRODUCTS WHERE FID = :PID");
    group.setParam("PID", db::Value(*id));
    const db::Value g = group.executeScalar();
    if (g.isNull()) {
        err << "zentra-browse: товар " << productId << " не найден\n";
        return 1;
    }
    const int node = tree.findById(g.toInt());
    // findById gives a negative index when the group is not a node of the tree, for example when
    // the tree leaves it out.
    if (node < 0) {
        err << "zentra-browse: группа товара " << productId << " не показана в дереве\n";
        return 1;
    }
    data.openProducts(tree.data(node));
    auto& ds = data.qProducts();
    bool found = false;
    // The loop stops with the cursor on the matching record, because build reads the current row
    // of `ds`; if no row matches, `found` stays false.
    for (ds.first(); !ds.eof(); ds.next()) {
        if (ds.value("FID").toInt() == *id) {
            found = true;
            break;
        }
    }
    if (!found) {
        err << "zentra-browse: товар " << productId << " не входит в список своей группы\n";
        return 1;
    }
    ProductDetailsBuilder builder(db, &db.defaultTransaction(), folders,
                                  app::currencyName(view.currency));
    AttributeRowList rows;
    const ProductDetails d = builder.build(ds, rows);
    try {
        // The whole picture line is made before anything goes to `out`, so a bad picture prints
        // nothing at all, not even the description or the attributes.
        const std::string picture = pictureLine(d.picture);  // nothing is printed for a bad one
        out << "picture: " << picture << "\n";
    } catch (const std::exception& e) {
        err << "zentra-browse: " << e.what() << "\n";
        return 1;
    }
    out << "description: "
        << (d.description ? "ProdDescr/" + d.description->file.filename().string() : "none")
        << "\n";
    for (size_t i = 0; i < rows.nodeCount(); ++i) {
        // Hidden rows are skipped, so only the rows the panel shows are printed.
        if (rows.hidden(i)) continue;
        const AttributeRow& r = rows.node(i);
        out << "attribute: " << r.name << '\t' << r.value << '\t' << r.comments << "\n";
    }
    return 0;
}

}  // namespace zentra::catalogue

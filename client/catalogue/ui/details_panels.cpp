/*
 * Fills the picture, description and attribute panels for the current product row.
 * ShowProductDetails first prepares the details and loads the picture inside a try block. A
 * failure is reported and returns before any widget changes. After that it shows the group image
 * in the search folder, then the picture, the description and the attribute rows. reportOnce keeps
 * a report from starting while another is being shown.
 */
#include "details_panels.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTreeView>
#include <cassert>
#include <cstdio>

#include "app_services.h"
#include "attribute_panel.h"
#include "dataset.h"
#include "picture_file.h"
#include "product_details.h"
#include "statement.h"
#include "statements.h"

namespace zentra::catalogue {

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

// The attribute model has this object as its Qt parent, so it is deleted with it. The description
// opens no links itself and resolves relative resources in the product text folder, then the HTML
// folder.
ProductDetailsPanels::ProductDetailsPanels(db::Database& db, db::Transaction* tr,
                                           const app::ProgramFolders& folders,
                                           const std::string& currency, DetailsWidgets widgets)
    : db_(db),
      tr_(tr),
      builder_(std::make_unique<ProductDetailsBuilder>(db, tr, folders, currency)),
      w_(widgets) {
    assert(w_.picture && w_.noPicture && w_.description && w_.attributes);
    // The picture is fitted into the panel; it must not make the panel grow.
    w_.picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    model_ = new AttributeModel(rows_, this);
    setupAttributeView(*w_.attributes, *model_);
    w_.description->setOpenLinks(false);
    w_.description->setOpenExternalLinks(false);
    w_.description->setSearchPaths(
        {q(folders.productTexts().string()), q(folders.html().string())});
}

ProductDetailsPanels::~ProductDetailsPanels() = default;

void ProductDetailsPanels::setCurrency(const std::string& currency) {
    builder_->setCurrency(currency);
}

// The filter is only installed once a handler is given.
void ProductDetailsPanels::onPictureClicked(std::function<void()> open) {
    pictureClicked_ = std::move(open);
    w_.picture->installEventFilter(this);
}

// Only a left-button release on a shown picture opens it, and that event is consumed.
bool ProductDetailsPanels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == w_.picture && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !picture_.isNull() &&
        pictureClicked_) {
        pictureClicked_();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ProductDetailsPanels::ShowProductDetails(data::DataSet& products) {
    ProductDetails d;
    QImage image;
    try {
        d = builder_->prepare(products);
        if (d.hasRow && d.picture.file)
            image = loadProductPicture(*d.picture.file, "ProdImg/" + *d.picture.name);
    } catch (const std::exception& e) {
        reportOnce(e);
        return;  // the panels of the previous product stay
    }
    // In the search results folder, the group image of the product's own group is looked up; a
    // null result is passed on as an empty name.
    if (d.hasRow && inSearchFolder_ && showGroupImage_ && inSearchFolder_()) {
        db::Statement st(db_, sql::qDirImg.select, tr_);
        st.setParam("fid", db::Value(d.product.group));
        const db::Value v = st.executeScalar();
        showGroupImage_(v.isNull() ? std::string() : v.toText());
    }
    // Id 0 stands for no product.
    productId_ = d.hasRow ? d.product.id : 0;
    picture_ = image;
    showPicture();
    if (d.description) {
        w_.description->setHtml(q(d.description->page));
        w_.description->setVisible(true);
    } else {
        w_.description->clear();
        w_.description->setVisible(false);
    }
    // Repainting is switched off while the rows are rebuilt. The Repaint guard switches it back on
    // when the method leaves, including when fillAttributes throws.
    w_.attributes->setUpdatesEnabled(false);
    struct Repaint {
        QTreeView* v;
        ~Repaint() { v->setUpdatesEnabled(true); }
    } repaint{w_.attributes};
    // Without a row every node is hidden, not removed.
    if (d.hasRow)
        builder_->fillAttributes(d.product, rows_);
    else
        rows_.hideAll();
    model_->refilled();
    applyHiddenRows(*w_.attributes, rows_);
}

// A label smaller than 60 px in either direction, as before layout, is given a 220x220 box
// instead. Pictures are only scaled down, keeping their shape: a 500x250 image in that box becomes
// 220x110, and a 100x80 image stays as it is.
void ProductDetailsPanels::showPicture() {
    const bool shown = !picture_.isNull();
    w_.picture->setVisible(shown);
    w_.noPicture->setVisible(!shown);
    if (!shown) {
        w_.picture->clear();
        return;
    }
    QSize box = w_.picture->size();
    if (box.width() < 60 || box.height() < 60) box = QSize(220, 220);
    QPixmap pm = QPixmap::fromImage(picture_);
    if (pm.width() > box.width() || pm.height() > box.height())
        pm = pm.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    w_.picture->setPixmap(pm);
}

// When a report is already being shown, or no sink is set, the error only goes to standard error.
// This stops a sink that processes events, such as a modal message, from starting a second report.
// The Reset guard clears the flag even if the sink throws.
void ProductDetailsPanels::reportOnce(const std::exception& e) {
    if (reporting_ || !errorSink_) {
        std::fprintf(stderr, "Zentra: %s\n", e.what());
        return;
    }
    reporting_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{reporting_};
    errorSink_(e);
}

}  // namespace zentra::catalogue

// The product details of the main window: picture, description and attribute panels filled for
// the current product, through the plain ProductDetailsBuilder. A picture that cannot be read is
// reported and leaves every panel as it was; while one such report is shown, further ones (a
// burst while scrolling) are only written to standard error.
#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "attribute_rows.h"
#include "browser_hooks.h"

class QLabel;
class QTextBrowser;
class QTreeView;

namespace zentra::db {
class Database;
class Transaction;
}  // namespace zentra::db
namespace zentra::app {
struct ProgramFolders;
}

namespace zentra::catalogue {

class AttributeModel;
class ProductDetailsBuilder;

struct DetailsWidgets {
    QLabel* picture = nullptr;            // iProduct
    QLabel* noPicture = nullptr;          // lNoPicture
    QTextBrowser* description = nullptr;  // mComments
    QTreeView* attributes = nullptr;      // vstAttrProduct
};

class ProductDetailsPanels : public QObject, public ProductDetailsHook {
    Q_OBJECT
  public:
    using GroupImage = std::function<void(const std::string& image)>;
    using ErrorSink = std::function<void(const std::exception& e)>;

    ProductDetailsPanels(db::Database& db, db::Transaction* tr, const app::ProgramFolders& folders,
                         const std::string& currency, DetailsWidgets widgets);
    ~ProductDetailsPanels() override;

    // Step 1: in the search results folder the group image shows the product's own group.
    void setSearchFolder(std::function<bool()> inSearchFolder, GroupImage show) {
        inSearchFolder_ = std::move(inSearchFolder);
        showGroupImage_ = std::move(show);
    }
    // Where picture errors go (the application's error reporter).
    void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    void ShowProductDetails(data::DataSet& products) override;
    void setCurrency(const std::string& currency);
    // Called on a click on the picture (the full-size picture window).
    void onPictureClicked(std::function<void()> open);

    // The picture shown now (null when none) and the product it belongs to.
    const QImage& currentPicture() const { return picture_; }
    long long currentProduct() const { return productId_; }
    const AttributeRowList& rows() const { return rows_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showPicture();
    void reportOnce(const std::exception& e);

    db::Database& db_;
    db::Transaction* tr_;
    std::unique_ptr<ProductDetailsBuilder> builder_;
    DetailsWidgets w_;
    AttributeRowList rows_;
    AttributeModel* model_ = nullptr;
    QImage picture_;
    long long productId_ = 0;
    std::function<bool()> inSearchFolder_;
    GroupImage showGroupImage_;
    ErrorSink errorSink_;
    std::function<void()> pictureClicked_;
    bool reporting_ = false;
};

}  // namespace zentra::catalogue

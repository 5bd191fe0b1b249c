// What the details panels of the browser show for the current product, worked out without a
// window: the picture file (with the fallback on the product code), the description page and
// the attribute rows. The window and zentra-browse both take their panels from here.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app_services.h"
#include "attribute_rows.h"

namespace zentra::db {
class Database;
class Transaction;
class Statement;
}  // namespace zentra::db
namespace zentra::data {
class DataSet;
}

namespace zentra::catalogue {

// Largest description file shown; a bigger one is refused with a clear error.
inline constexpr size_t kMaxDescriptionBytes = 4u << 20;

// A plain file name: not empty, not "." or "..", without '/' or '\' (stored names may carry
// either separator; neither may lead out of the product folders).
bool isPlainFileName(std::string_view name);

// The product picture as step 2 of the details chooses it. `stored` is FPICTURE (nullopt when
// null). When it is null and "ProdImg/" + code + ".jpg" exists, that name is taken and
// `fromCode` set: the caller keeps it in the open list only, it is never written back.
struct PictureChoice {
    std::optional<std::string> name;            // FPICTURE after the fallback
    std::optional<std::filesystem::path> file;  // the file to load; none: no picture shown
    bool fromCode = false;
};
PictureChoice choosePicture(const std::filesystem::path& pictureFolder,
                            const std::optional<std::string>& stored, const std::string& code);

// The description page of step 3: none when FANNOTATION is null or names no file in
// "ProdDescr/". The file (cp1251, or UTF-8 when it plainly is) is the supplier's markup and
// stays markup, wrapped in the page frame and "<span class="news_text">".
struct Description {
    std::filesystem::path file;
    std::string page;  // UTF-8
};
std::optional<Description> readDescription(const app::ProgramFolders& folders,
                                           const app::HtmlFrame& frame,
                                           const std::optional<std::string>& annotation);

// The product facts the panels need, from the current row of a product list.
struct ProductFacts {
    long long id = 0;
    long long group = 0;
    std::string code, name, priceText;
    std::optional<std::string> picture, annotation;
    std::string created, updated;  // dates as the user reads them ("" when none)
};
ProductFacts currentProduct(const data::DataSet& products);

struct ProductDetails {
    bool hasRow = false;
    ProductFacts product;
    PictureChoice picture;
    std::optional<Description> description;
};

// Fills the panels' contents for the current row of a product list. Keeps its attribute
// statement prepared between products, since it runs for every product the cursor rests on.
class ProductDetailsBuilder {
  public:
    ProductDetailsBuilder(db::Database& db, db::Transaction* tr, app::ProgramFolders folders,
                          std::string currency);
    ~ProductDetailsBuilder();

    // The picture, the description and the attribute rows (into `rows`, nodes reused) of the
    // current row of `products`. A list without rows hides every node. When the picture was
    // found by the product code, the list's FPICTURE is set in memory (no database write).
    ProductDetails build(data::DataSet& products, AttributeRowList& rows);
    // The picture and description part of build(), without the attribute rows: the window
    // loads the picture before it touches any panel, so a bad picture leaves them all as they
    // were.
    ProductDetails prepare(data::DataSet& products);

    // The attribute rows of one product (step 4 of the details) with the two date rows.
    void fillAttributes(const ProductFacts& product, AttributeRowList& rows);

    const app::ProgramFolders& folders() const { return folders_; }
    // The main currency's name that price attributes end with.
    void setCurrency(std::string currency) { currency_ = std::move(currency); }

  private:
    db::Database& db_;
    db::Transaction* tr_;
    app::ProgramFolders folders_;
    app::HtmlFrame frame_;
    std::string currency_;
    std::unique_ptr<db::Statement> attributes_;
};

}  // namespace zentra::catalogue

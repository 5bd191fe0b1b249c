/*
 * Shows a product in a basic form: its name and annotation as escaped HTML in the description and
 * its picture from the product images folder. plainProductDetails builds it from the program
 * folders. It keeps raw pointers to the widgets, so they must outlive it.
 */
#include "browser_hooks.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <fstream>

#include "app_services.h"
#include "database.h"
#include "dataset.h"
#include "statement.h"
#include "statements.h"
#include "text/cp1251.h"
#include "text/format_settings.h"
#include "text/markup.h"

namespace zentra::catalogue {

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

class PlainDetails : public ProductDetailsHook {
  public:
    PlainDetails(std::filesystem::path images, QLabel* picture, QLabel* noPicture,
                 QTextBrowser* description)
        : images_(std::move(images)),
          picture_(picture),
          noPicture_(noPicture),
          description_(description) {}

    // A closed or empty data set clears the description and shows the no-picture label. A missing
    // field reads as empty text rather than failing.
    void ShowProductDetails(data::DataSet& ds) override {
        if (!ds.isOpen() || ds.isEmpty()) {
            description_->clear();
            showPicture({});
            return;
        }
        auto text = [&](const char* f) {
            const int i = ds.fieldIndex(f);
            return i < 0 ? std::string() : ds.value(i).toText();
        };
        // Name and annotation are escaped, so markup in the data cannot change the page.
        description_->setHtml(q("<b>" + text::escapeMarkup(text("FNAME")) + "</b><br>" +
                                text::escapeMarkup(text("FANNOTATION"))));
        showPicture(text("FPICTURE"));
    }

  private:
    // A failed load or a rejected name leaves the pixmap null, which hides the picture and shows
    // the no-picture label. The picture is scaled to fit the label, but never beyond 400x400,
    // keeping its shape: a label of 600x300 gives a bound of 400x300, and an 800x400 image becomes
    // 400x200.
    void showPicture(const std::string& name) {
        // Only a plain file name inside the picture folder is looked at.
        QPixmap pm;
        if (!name.empty() && name.find('/') == std::string::npos &&
            name.find('\\') == std::string::npos)
            pm.load(q((images_ / name).string()));
        picture_->setVisible(!pm.isNull());
        noPicture_->setVisible(pm.isNull());
        if (!pm.isNull())
            picture_->setPixmap(pm.scaled(picture_->size().boundedTo(QSize(400, 400)),
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    std::filesystem::path images_;
    QLabel* picture_;
    QLabel* noPicture_;
    QTextBrowser* description_;
};

}  // namespace

std::unique_ptr<ProductDetailsHook> plainProductDetails(const app::ProgramFolders& folders,
                                                        QLabel* picture, QLabel* noPicture,
                                                        QTextBrowser* description) {
    return std::make_unique<PlainDetails>(folders.productImages(), picture, noPicture, description);
}

}  // namespace zentra::catalogue

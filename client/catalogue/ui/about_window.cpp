/*
 * Builds the About dialog from the texts that news::readAboutTexts returns, and a map dialog
 * showing one picture at full size. Both load pictures through readPicture, which throws with the
 * file name on failure. TfAbout catches that for its small picture, but TfMap's constructor lets
 * it out through ShowMap. The mail and site labels never open links themselves: linkActivated
 * passes through openableLink and then the LinkOpener given at construction.
 */
#include "about_window.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "about_texts.h"
#include "app_services.h"

namespace zentra::catalogue {

namespace {

// Converts UTF-8 to QString using the string's explicit length.
QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Makes a label holding one link. The href and the text are HTML-escaped so setting text cannot
// add markup. Empty text leaves the label blank, with nothing to click.
QLabel* linkLabel(const QString& name, const std::string& text, const std::string& target,
                  QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    // External opening is off, so every click arrives as linkActivated and meets the scheme check
    // in TfAbout.
    l->setOpenExternalLinks(false);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    if (!text.empty())
        l->setText("<a href=\"" + q(target).toHtmlEscaped() + "\">" + q(text).toHtmlEscaped() +
                   "</a>");
    return l;
}

// The web and mail links of the box open only as what they claim to be.
bool openableLink(const std::string& url) {
    // The scheme is compared in lower case, so "HTTP" passes, while a file URL with "http"
    // elsewhere in it fails.
    const QUrl u(q(url));
    const QString s = u.scheme().toLower();
    return s == "http" || s == "https" || s == "mailto";
}

}  // namespace

// The default opener, used unless the caller passes another.
LinkOpener desktopOpener() {
    return [](const std::string& url) { QDesktopServices::openUrl(QUrl(q(url))); };
}

QImage readPicture(const QString& file) {
    QImageReader reader(file);
    // The format is judged by the file's bytes, not by its extension.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(256);  // megabytes: a damaged header must not take the memory
    QImage image = reader.read();
    // A null image means the read failed; the message carries the file and the reader's reason.
    if (image.isNull())
        throw std::runtime_error("Не удалось загрузить изображение " + file.toStdString() + ": " +
                                 reader.errorString().toStdString());
    return image;
}

TfMap::TfMap(const QString& file, QWidget* parent) : QDialog(parent) {
    setObjectName("fMap");
    setWindowTitle(QStringLiteral("Схема проезда"));
    const QImage image = readPicture(file);
    iMap = new QLabel(this);
    iMap->setObjectName("iMap");
    iMap->setPixmap(QPixmap::fromImage(image));
    // The picture sits at (1,1) and the dialog is two pixels larger, leaving a one-pixel margin; a
    // 300 by 200 image gives a 302 by 202 window.
    iMap->setGeometry(1, 1, image.width(), image.height());
    iMap->installEventFilter(this);
    iMap->setCursor(Qt::PointingHandCursor);
    iMap->setToolTip(QStringLiteral("Щелкните, чтобы закрыть"));
    setFixedSize(image.width() + 2, image.height() + 2);
}

// A button release on the picture closes the dialog as accepted and is consumed; other events go
// to the base handler.
bool TfMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == iMap && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TfAbout::TfAbout(db::Database& db, const app::ProgramFolders& folders, QWidget* parent,
                 LinkOpener opener)
    : QDialog(parent), opener_(std::move(opener)) {
    setObjectName("fAbout");
    setWindowTitle(QStringLiteral("О программе"));
    const news::AboutTexts a = news::readAboutTexts(db, folders);
    // Labels use plain text so settings are shown literally, never as rich text; word wrap keeps
    // long values inside the box.
    auto plain = [this](const QString& name, const std::string& text) {
        auto* l = new QLabel(q(text), this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        return l;
    };
    lProgram = plain("lProgram", a.program);
    QFont big = lProgram->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lProgram->setFont(big);
    lCatalogue = plain("lCatalogue", a.catalogue);
    QFont bold = lCatalogue->font();
    bold.setBold(true);
    lCatalogue->setFont(bold);
    lAddress = plain("lAddress", a.address);
    lPhone = plain("lPhone", a.telephone);
    lEmail = linkLabel("lEmail", a.email, news::mailLink(a.email), this);
    lSite = linkLabel("lSite", a.site, news::webLink(a.site), this);
    lUpdate = plain("lUpdate", a.update);
    for (QLabel* l : {lEmail, lSite}) {
        connect(l, &QLabel::linkActivated, this, [this](const QString& url) {
            // The opener may be empty, and then the links do nothing.
            if (opener_ && openableLink(url.toStdString())) opener_(url.toStdString());
        });
    }

    auto* grid = new QGridLayout;
    int row = 0;
    // Puts a grey caption in column 0 and its value in column 1, one row per call; the stretch
    // below gives column 1 the spare width.
    auto add = [&](const char* caption, QLabel* value) {
        auto* c = new QLabel(QString::fromUtf8(caption), this);
        c->setStyleSheet(QStringLiteral("color:#55606b"));
        grid->addWidget(c, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1);
        ++row;
    };
    add("Каталог:", lCatalogue);
    add("Адрес:", lAddress);
    add("Телефон:", lPhone);
    add("E-mail:", lEmail);
    add("Сайт:", lSite);
    grid->setColumnStretch(1, 1);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lProgram);
    lay->addSpacing(8);
    lay->addLayout(grid);
    // The map parts exist only when a map file is given; otherwise iMap and lMap stay null and
    // mapFile_ stays empty.
    if (a.mapFile) {
        mapFile_ = q(a.mapFile->string());
        // The small picture; the map window reads the file again at full size.
        iMap = new QLabel(this);
        iMap->setObjectName("iMapSmall");
        try {
            // Scaled to fit 360 by 200 while keeping its shape: a 300 by 200 picture has factors
            // 1.2 and 1, takes the smaller, and stays 300 by 200.
            iMap->setPixmap(QPixmap::fromImage(readPicture(mapFile_).scaled(
                QSize(360, 200), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        } catch (const std::exception&) {
            // The box still opens; the map window reports the file when it is asked for.
            iMap->setText(QStringLiteral("Схема проезда не загружена"));
        }
        iMap->setCursor(Qt::PointingHandCursor);
        iMap->installEventFilter(this);
        lMap = new QLabel(QStringLiteral("<a href=\"map\">Схема проезда</a>"), this);
        lMap->setObjectName("lMap");
        connect(lMap, &QLabel::linkActivated, this, [this] { ShowMap(); });
        lay->addSpacing(6);
        lay->addWidget(iMap, 0, Qt::AlignHCenter);
        lay->addWidget(lMap, 0, Qt::AlignHCenter);
    }
    lay->addSpacing(6);
    lay->addWidget(lUpdate);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("bOk");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    lay->addWidget(ok, 0, Qt::AlignRight);
    setMinimumWidth(440);
}

// A click on the small picture opens the map window, like the link under it.
bool TfAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == iMap && event->type() == QEvent::MouseButtonRelease) {
        ShowMap();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns at once without a map file. An unreadable file throws from TfMap's constructor and out
// of this call.
void TfAbout::ShowMap() {
    if (mapFile_.isEmpty()) return;
    TfMap map(mapFile_, this);
    map.exec();
}

void ShowAbout(db::Database& db, const app::ProgramFolders& folders, QWidget* parent) {
    TfAbout box(db, folders, parent);
    box.exec();
}

}  // namespace zentra::catalogue

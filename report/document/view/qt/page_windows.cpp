/*
 * Provides the page setup dialog, which edits the grid's page settings and header and footer
 * titles, and the preview window, which shows the document page by page. The dialog reads the
 * settings once. On OK it checks the margins and encodes the titles before writing anything, so a
 * refused input changes nothing. The preview caches the page geometry and the page split derived
 * from the settings; Recompute rebuilds both and must run after any settings change, as the
 * toolbar's page setup does. Its nested paper widget paints the current page straight from the
 * window's private state, so a change of zoom, page or margin overlay needs only a repaint.
 */
#include "page_windows.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "document/kelvo_grid.h"
#include "document/view/page_painter.h"
#include "document/view/paper.h"
#include "print_window.h"
#include "text/cp1251.h"

namespace zentra::report {

namespace {

// A margin as typed: a number in centimetres, or the fallback for anything else.
double marginOf(const QLineEdit* e, double fallback) {
    // Parses with the same Russian number settings that cm uses to print a margin, so a shown
    // value reads back as itself. Blank or non-numeric text gives the fallback; e.g. "abc" in the
    // top margin becomes 2.5.
    const auto v = text::FormatSettings::russian().parseNumber(e->text().trimmed().toStdString());
    return v ? *v : fallback;
}

QString cm(double v) {
    return QString::fromStdString(text::FormatSettings::russian().formatGeneral(v));
}

void defaultWarn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QStringLiteral("KelvoReport"), text);
}

}  // namespace

// Presets offered in both title combos; each is three bracketed parts joined by ':' and may hold
// tokens such as @PAGE and @PAGES.
std::vector<QString> TitlePresets() {
    return {QStringLiteral("[]:[]:[Страница: @PAGE]"), QStringLiteral("[]:[]:[@PAGE/@PAGES]"),
            QStringLiteral("[@DATE]:[]:[]"), QStringLiteral("[@TIME]:[]:[]"),
            QStringLiteral("[@DATETIME]:[]:[]")};
}

TPageSetupDialog::TPageSetupDialog(TKelvoGrid& grid, QWidget* parent)
    : QDialog(parent), grid_(grid) {
    setWindowTitle(QStringLiteral("Параметры страницы"));
    // The default warning is a message box; Warn can be replaced, e.g. to collect messages
    // instead.
    Warn = [this](const QString& t) { defaultWarn(this, t); };
    const TPageSettings s = grid.GetPageSettings();
    auto* tabs = new QTabWidget(this);

    auto* page = new QWidget;
    auto* pl = new QVBoxLayout(page);
    auto* orient = new QGroupBox(QStringLiteral("Ориентация"));
    auto* ol = new QHBoxLayout(orient);
    Portrait = new QRadioButton(QStringLiteral("Книжная"));
    Landscape = new QRadioButton(QStringLiteral("Альбомная"));
    ol->addWidget(Portrait);
    ol->addWidget(Landscape);
    (s.Orientation == 1 ? Landscape : Portrait)->setChecked(true);
    pl->addWidget(orient);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(new QLabel(QStringLiteral("Маштаб")));
    Scale = new QSpinBox;
    Scale->setRange(1, 1000);
    // A stored scale outside the spin box's 1 to 1000 shows as 100 percent.
    Scale->setValue(s.Scale > 0 && s.Scale <= 1000 ? static_cast<int>(s.Scale) : 100);
    scaleRow->addWidget(Scale);
    scaleRow->addWidget(new QLabel(QStringLiteral("% от натуральной величины")));
    scaleRow->addStretch();
    pl->addLayout(scaleRow);
    pl->addWidget(new QLabel(QStringLiteral("Размер бумаги:")));
    Paper = new QComboBox;
    // The combo is filled in table order, so its current index is the paper index that Apply
    // writes back.
    for (const TPaperFormat& p : PaperFormats())
        Paper->addItem(QString::fromLatin1(p.Name));
    // An index outside the table falls back to A4.
    Paper->setCurrentIndex(ValidPaperIndex(s.PaperIndex) ? s.PaperIndex : kDefaultPaperIndex);
    pl->addWidget(Paper);
    pl->addStretch();
    tabs->addTab(page, QStringLiteral("Страница"));

    auto* margins = new QWidget;
    auto* ml = new QFormLayout(margins);
    Top = new QLineEdit(cm(s.MarginTop));
    Left = new QLineEdit(cm(s.MarginLeft));
    Right = new QLineEdit(cm(s.MarginRight));
    Bottom = new QLineEdit(cm(s.MarginBottom));
    ml->addRow(QStringLiteral("верхнее:"), Top);
    ml->addRow(QStringLiteral("левое:"), Left);
    ml->addRow(QStringLiteral("правое:"), Right);
    ml->addRow(QStringLiteral("нижнее:"), Bottom);
    tabs->addTab(margins, QStringLiteral("Поля"));

    auto* titles = new QWidget;
    auto* tl = new QFormLayout(titles);
    TopTitle = new QComboBox;
    BottomTitle = new QComboBox;
    for (QComboBox* c : {TopTitle, BottomTitle}) {
        c->setEditable(true);
        for (const QString& p : TitlePresets())
            c->addItem(p);
    }
    // The titles are set as edit text, so a title that matches no preset still shows unchanged.
    TopTitle->setEditText(FromCp1251(grid.TopTitle()));
    BottomTitle->setEditText(FromCp1251(grid.BottomTitle()));
    tl->addRow(QStringLiteral("Верхний"), TopTitle);
    tl->addRow(QStringLiteral("Нижний"), BottomTitle);
    tabs->addTab(titles, QStringLiteral("Колонтитулы"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

// Starts from the grid's current settings so that fields this dialog does not edit keep their
// values. Validation and title encoding both come before any write, so either failure returns
// false with the grid untouched.
bool TPageSetupDialog::Apply() {
    TPageSettings s = grid_.GetPageSettings();
    s.Orientation = Landscape->isChecked() ? 1 : 0;
    // The spin box's range keeps the scale within 1 to 1000.
    s.Scale = Scale->value();
    s.PaperIndex = Paper->currentIndex();
    s.MarginTop = marginOf(Top, 2.5);
    s.MarginLeft = marginOf(Left, 2);
    s.MarginRight = marginOf(Right, 2);
    s.MarginBottom = marginOf(Bottom, 2.5);
    // PageSettingsAcceptable decides; the message states its rule: no negative margins, and at
    // least 1 cm of paper left across and down.
    if (!PageSettingsAcceptable(s)) {
        if (Warn)
            Warn(
                QStringLiteral("Поля не должны быть отрицательными и должны оставлять на "
                               "странице не меньше 1 см бумаги по ширине и по высоте."));
        return false;
    }
    std::string top, bottom;
    try {
        top = text::utf16ToCp1251(TopTitle->currentText().toStdU16String());
        bottom = text::utf16ToCp1251(BottomTitle->currentText().toStdU16String());
    } catch (const text::EncodingError&) {
        if (Warn)
            Warn(
                QStringLiteral("Колонтитул содержит символ, который нельзя сохранить в "
                               "документе (кодовая страница Windows-1251)."));
        return false;
    }
    grid_.SetPageSettings(s);
    grid_.SetTitles(top, bottom);
    return true;
}

// The dialog closes only after a successful Apply.
void TPageSetupDialog::accept() {
    if (Apply()) QDialog::accept();
}

// The white paper of the current page, drawn through the page painter at the zoom.
class TPreviewWindow::PaperWidget : public QWidget {
  public:
    // Holds a reference to its window and reads the window's private zoom, geometry, pages and
    // margin flag directly; the window owns it through the scroll area.
    explicit PaperWidget(TPreviewWindow& w) : w_(w) {}
    QSize sizeHint() const override { return paperSize(); }
    // The widget's size is the paper size scaled by the zoom percent and truncated; e.g. a paper
    // width of 800 at 150 percent gives 1200.
    QSize paperSize() const {
        const double k = w_.zoom_ / 100.0;
        return QSize(static_cast<int>(w_.geo_.PaperWidth * k),
                     static_cast<int>(w_.geo_.PaperHeight * k));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The page is drawn by DrawPage with the zoom as paper scale, marked as on-screen, with
        // the current time taken at each repaint.
        TQtCanvas canvas(p);
        TPageTarget t;
        t.PaperScale = w_.zoom_ / 100.0;
        t.OnScreen = true;
        t.Now = text::DateTime::now();
        DrawPage(canvas, w_.grid_, w_.geo_, w_.pages_, w_.page_, t, w_.measurer_,
                 text::FormatSettings::russian());
        // Dashed margin lines are drawn over the page. The right and bottom lines are measured
        // from the widget's edges, which match the scaled paper because SetZoom resizes the widget
        // to paperSize.
        if (w_.margins_) {
            p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            const double k = t.PaperScale;
            p.drawLine(QPointF(w_.geo_.MarginLeft * k, 0),
                       QPointF(w_.geo_.MarginLeft * k, height()));
            p.drawLine(QPointF(width() - w_.geo_.MarginRight * k, 0),
                       QPointF(width() - w_.geo_.MarginRight * k, height()));
            p.drawLine(QPointF(0, w_.geo_.MarginTop * k), QPointF(width(), w_.geo_.MarginTop * k));
            p.drawLine(QPointF(0, height() - w_.geo_.MarginBottom * k),
                       QPointF(width(), height() - w_.geo_.MarginBottom * k));
        }
    }
    // With the margin overlay on, a press within 3 pixels of any margin line raises Warn; other
    // presses do nothing.
    void mousePressEvent(QMouseEvent* e) override {
        if (!w_.margins_) return;
        const double k = w_.zoom_ / 100.0;
        const QPointF p = e->position();
        auto near = [](double a, double b) { return std::abs(a - b) <= 3; };
        if (near(p.x(), w_.geo_.MarginLeft * k) || near(p.x(), width() - w_.geo_.MarginRight * k) ||
            near(p.y(), w_.geo_.MarginTop * k) || near(p.y(), height() - w_.geo_.MarginBottom * k))
            if (w_.Warn)
                w_.Warn(
                    QStringLiteral("Просим извинения за неудобства.\rДанная функция еще не "
                                   "реализована."));
    }

  private:
    TPreviewWindow& w_;
};

TPreviewWindow::TPreviewWindow(TKelvoGrid& grid, QWidget* parent) : QDialog(parent), grid_(grid) {
    setWindowTitle(QStringLiteral("Предварительный просмотр документа"));
    Warn = [this](const QString& t) { defaultWarn(this, t); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QMenuBar;
    QMenu* zoom = menu->addMenu(QStringLiteral("Маштаб"));
    // Zoom 0 means fit to the page; SetZoom computes the real percent from the viewport.
    zoom->addAction(QStringLiteral("По странице"), this, [this] { SetZoom(0); });
    for (int z : {200, 150, 125, 100, 75, 50, 25})
        zoom->addAction(QStringLiteral("%1%").arg(z), this, [this, z] { SetZoom(z); });
    layout->setMenuBar(menu);
    auto* bar = new QToolBar;
    // The navigation actions pass unchecked indices and ShowPage clamps them, so "<" on the first
    // page stays there.
    first_ = bar->addAction(QStringLiteral("<<"), this, [this] { ShowPage(0); });
    prev_ = bar->addAction(QStringLiteral("<"), this, [this] { ShowPage(page_ - 1); });
    next_ = bar->addAction(QStringLiteral(">"), this, [this] { ShowPage(page_ + 1); });
    last_ = bar->addAction(QStringLiteral(">>"), this, [this] { ShowPage(PageCount() - 1); });
    bar->addSeparator();
    // After an accepted page setup the cached geometry and pages are stale, so they are rebuilt.
    bar->addAction(QStringLiteral("Страница"), this, [this] {
        TPageSetupDialog d(grid_, this);
        if (d.exec() == QDialog::Accepted) Recompute();
    });
    QAction* margins = bar->addAction(QStringLiteral("Поля"));
    margins->setCheckable(true);
    connect(margins, &QAction::toggled, this, [this](bool on) {
        margins_ = on;
        paper_->update();
    });
    QAction* print =
        bar->addAction(QStringLiteral("Печать"), this, [this] { PrintWithDialog(this, grid_); });
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction* close = bar->addAction(QStringLiteral("Закрыть"), this, [this] { reject(); });
    close->setShortcut(Qt::Key_Escape);
    layout->addWidget(bar);
    scroll_ = new QScrollArea;
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    paper_ = new PaperWidget(*this);
    scroll_->setWidget(paper_);
    layout->addWidget(scroll_, 1);
    status_ = new QLabel;
    layout->addWidget(status_);
    // Runs last because it reads the scroll area's viewport and resizes the paper widget, and both
    // must exist by now.
    Recompute();
}

// Geometry comes first because the page split is computed from it. The current page is kept when
// it still exists and otherwise moves to the last page; e.g. page index 5 with now 3 pages becomes
// 2. Fit mode is worked out again for the new paper size.
void TPreviewWindow::Recompute() {
    geo_ = PageGeometryOf(grid_.GetPageSettings());
    pages_ = ComputePages(grid_, geo_);
    ShowPage(std::min(page_, std::max(0, PageCount() - 1)));
    SetZoom(fit_ ? 0 : zoom_);
}

// Fit example: a 520 x 620 viewport and a 1000 x 800 paper give zx = 500 / 1000 = 0.5 and zy = 600
// / 800 = 0.75, so the zoom is 50 percent; the result is never below 1 percent.
void TPreviewWindow::SetZoom(int percent) {
    fit_ = percent == 0;
    if (fit_) {
        // The largest zoom at which the paper plus 20 pixels fits both ways.
        const QSize box = scroll_->viewport()->size();
        const double zx = (box.width() - 20) / geo_.PaperWidth,
                     zy = (box.height() - 20) / geo_.PaperHeight;
        percent = std::max(1, static_cast<int>(std::min(zx, zy) * 100));
    }
    zoom_ = percent;
    // The widget already sits in the scroll area, so it is resized explicitly; a new size hint
    // alone would not change its size.
    paper_->resize(paper_->paperSize());
    paper_->update();
    updateStatus();
}

void TPreviewWindow::ShowPage(int index) {
    // With no pages the index is left as it was; otherwise it is clamped between the first and
    // last page.
    if (PageCount() > 0) page_ = std::clamp(index, 0, PageCount() - 1);
    paper_->update();
    updateStatus();
}

QString TPreviewWindow::StatusText() const {
    // The caption's "C" is a Latin letter, as the users have always seen it.
    return QStringLiteral(" Cтраница %1 из %2").arg(page_ + 1).arg(PageCount()) +
           QStringLiteral("    Маштаб  %1%").arg(zoom_);
}

// The back buttons are enabled only past the first page and the forward ones only before the last;
// with a single page all four are disabled.
void TPreviewWindow::updateStatus() {
    status_->setText(StatusText());
    first_->setEnabled(page_ > 0);
    prev_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < PageCount());
    last_->setEnabled(page_ + 1 < PageCount());
}

}  // namespace zentra::report

/*
 * Saves and restores the layout of a Qt form through a settings engine, one section per name. save
 * builds a SectionData from the form: window bounds, splitter part geometry, current tabs, and
 * binary component records for grids and tree headers named in the objects list, each name claimed
 * only by the first category that takes it. load asks the engine for the section and applies it
 * back, touching only components listed now, clamping bounds to a screen and skipping records that
 * fail to parse. Strings cross between Qt and the stored data as cp1251, and each call builds a
 * fresh engine from the folder, user and fallback settings.
 */
#include "form_setup.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "component_state.h"
#include "dbgrid_ex.h"
#include "fs_engine.h"
#include "text/cp1251.h"

namespace zentra::formsetup {

namespace fs = std::filesystem;
using grid::DBGridEx;

namespace {

std::string toCp1251(const QString& s) {
    return text::utf8ToCp1251Replacing(s.toStdString());
}
QString fromCp1251(const std::string& s) {
    return QString::fromStdString(text::cp1251ToUtf8(s));
}

// The working copy of the listed names: each category takes the names it handles.
class NameList {
  public:
    explicit NameList(const QStringList& names) : names_(names) {}
    // Removes and returns true when the name is still listed (ignoring case).
    bool take(const QString& name) {
        // Only the first match is removed, so a name listed twice can be taken twice; an empty
        // name never matches.
        for (qsizetype i = 0; i < names_.size(); ++i)
            if (!name.isEmpty() && names_[i].compare(name, Qt::CaseInsensitive) == 0) {
                names_.removeAt(i);
                return true;
            }
        return false;
    }
    const QStringList& names() const { return names_; }

  private:
    QStringList names_;
};

// The form's descendant of that object name (ignoring case), or null.
template <class T>
T* findNamed(QWidget& form, const QString& name) {
    if (name.isEmpty()) return nullptr;
    // findChildren searches all descendants, so when two share a name ignoring case the first in
    // its order wins.
    for (T* w : form.findChildren<T*>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}

GridState gridState(const DBGridEx& grid) {
    GridState g;
    // column() is reached through a const_cast of the grid; the loop only reads from what it
    // returns.
    auto& self = const_cast<DBGridEx&>(grid);
    for (int i = 0; i < grid.columnCount(); ++i) {
        const grid::GridColumn& c = self.column(i);
        // A column without a field name could not be matched on load, so it is not stored.
        if (c.fieldName.isEmpty()) continue;
        GridColumnState s;
        s.fieldName = toCp1251(c.fieldName);
        s.width = c.width();
        s.visible = c.visible();
        // Caption lines are joined with CRLF; applyGrid splits on an optional CR before LF to get
        // the lines back.
        s.caption = toCp1251(c.title.caption.join(QStringLiteral("\r\n")));
        s.sortOrder = c.sortOrder;
        s.sortTopToBottom = c.sortTopToBottom;
        g.columns.push_back(std::move(s));
    }
    g.rowHeight = grid.rowHeight();
    return g;
}

// Columns are matched by field name; matched columns take the stored order at the front.
void applyGrid(DBGridEx& grid, const GridState& g) {
    // next marks the end of the columns already placed, and searching from it matches each column
    // at most once. Example: stored B, A over grid A, B, C: B moves from 1 to 0 giving B, A, C,
    // then A is found at 1 and stays, and C remains after them.
    int next = 0;
    for (const auto& s : g.columns) {
        const QString field = fromCp1251(s.fieldName);
        int at = -1;
        for (int i = next; i < grid.columnCount(); ++i)
            if (grid.column(i).fieldName.compare(field, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        // A stored field that the grid no longer has is skipped without taking a slot.
        if (at < 0) continue;
        grid.moveColumn(at, next);
        grid::GridColumn& c = grid.column(next++);
        // Each stored setting is optional, and an absent one keeps the column's current value.
        if (s.width) c.setWidth(*s.width);
        if (s.visible) c.setVisible(*s.visible);
        if (s.caption)
            c.setCaption(fromCp1251(*s.caption).split(QRegularExpression(QStringLiteral("\r?\n"))));
        if (s.sortOrder) c.sortOrder = *s.sortOrder;
        if (s.sortTopToBottom) c.sortTopToBottom = *s.sortTopToBottom;
    }
    if (g.rowHeight) grid.setRowHeight(*g.rowHeight);
    // One notification after all moves and changes.
    grid.columnsChanged();
}

TreeHeaderState treeState(const QTreeView& tree) {
    TreeHeaderState t;
    const QHeaderView* h = tree.header();
    for (int i = 0; i < h->count(); ++i)
        t.widths.push_back(h->sectionSize(i));
    return t;
}

void applyTree(QTreeView& tree, const TreeHeaderState& t) {
    QHeaderView* h = tree.header();
    // Sections beyond the stored list, and stored widths of 0 or less, keep their current size.
    for (int i = 0; i < h->count() && i < static_cast<int>(t.widths.size()); ++i)
        if (t.widths[static_cast<size_t>(i)] > 0)
            h->resizeSection(i, t.widths[static_cast<size_t>(i)]);
}

// One component record of a listed widget the store knows how to keep; false otherwise.
bool componentRecord(QWidget& w, ComponentRecord& out) {
    const std::string name = toCp1251(w.objectName());
    StreamComponent c;
    // A DBGridEx is tested before QTreeView, so a widget matching both takes the grid path.
    if (auto* g = qobject_cast<DBGridEx*>(&w))
        c = gridStream(name, gridState(*g));
    else if (auto* t = qobject_cast<QTreeView*>(&w))
        c = treeStream(name, treeState(*t));
    else
        return false;
    // writeComponentStream throws StreamError for a name over 255 bytes; buildSection catches it
    // and drops that record.
    out = {name, c.className, writeComponentStream(c)};
    return true;
}

// Reads a record into the widget of that name; damaged streams and unknown pairs are skipped.
void applyRecord(QWidget& form, const ComponentRecord& r) {
    QWidget* w = findNamed<QWidget>(form, fromCp1251(r.name));
    // A record whose widget is gone, or whose stream is empty, leaves the form untouched.
    if (!w || r.stream.empty()) return;
    try {
        const StreamComponent c = readComponentStream(r.stream);
        auto* grid = qobject_cast<DBGridEx*>(w);
        // The stored class name and the widget's type must agree; a grid record naming a tree
        // class changes nothing.
        if (grid && (text::equalsNoCase(r.className, kGridClass) ||
                     text::equalsNoCase(r.className, kPlainGridClass)))
            applyGrid(*grid, gridFromStream(c));
        auto* tree = qobject_cast<QTreeView*>(w);
        if (tree && text::equalsNoCase(r.className, kTreeClass))
            applyTree(*tree, treeFromStream(c));
    } catch (const StreamError&) {
        // One component that cannot be read back keeps its design-time state.
    }
}

FormBounds formBounds(const QWidget& form) {
    const Qt::WindowStates st = form.windowState();
    // A maximised or minimised form keeps the bounds it returns to.
    const QRect r = (st & (Qt::WindowMaximized | Qt::WindowMinimized)) ? form.normalGeometry()
                                                                       : form.geometry();
    const QPoint pos =
        (st & (Qt::WindowMaximized | Qt::WindowMinimized)) ? r.topLeft() : form.pos();
    FormBounds b{pos.x(), pos.y(), r.width(), r.height(), 0};
    // windowState is 0 for normal, 1 for minimised and 2 for maximised; maximised wins when both
    // flags are set.
    if (st & Qt::WindowMaximized)
        b.windowState = 2;
    else if (st & Qt::WindowMinimized)
        b.windowState = 1;
    return b;
}

// The stored bounds, clamped so the whole form lies on the screen it would appear on.
void applyBounds(QWidget& form, const FormBounds& b) {
    // A maximised form is only maximised again; the stored bounds are left unused.
    if (b.windowState == 2) {
        form.setWindowState((form.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return;
    }
    // A form that was minimised when it closed comes back normal, not as an icon.
    if (b.width <= 0 || b.height <= 0) return;
    // Sums in 64 bits: stored values come from a file and may be anything.
    const auto centre = [](int32_t from, int32_t size) {
        // The centre of a span: left 100 with width 800 gives 500, and clamping keeps extreme
        // stored values from overflowing int.
        return static_cast<int>(std::clamp<int64_t>(int64_t{from} + size / 2, INT_MIN, INT_MAX));
    };
    QScreen* screen =
        QGuiApplication::screenAt(QPoint(centre(b.left, b.width), centre(b.top, b.height)));
    // With no screen at the stored centre, the form's own screen is used, then the primary one.
    if (!screen) screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    const int minW = std::max(1, form.minimumWidth()), minH = std::max(1, form.minimumHeight());
    // std::clamp needs its low bound at or below its high bound, so the upper limit is raised to
    // the minimum when the screen is smaller than the form's minimum size.
    const int w = std::clamp(b.width, minW, std::max(minW, avail.width()));
    const int h = std::clamp(b.height, minH, std::max(minH, avail.height()));
    // x is limited so the right edge stays on the screen: for an available area starting at 0 with
    // width 1920 and w of 800, a stored left of 1500 becomes 1120.
    const int x = std::clamp(b.left, avail.left(), std::max(avail.left(), avail.right() + 1 - w));
    const int y = std::clamp(b.top, avail.top(), std::max(avail.top(), avail.bottom() + 1 - h));
    // Maximised and minimised are cleared first, so the form is shown normal at the clamped
    // bounds.
    form.setWindowState(form.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    form.resize(w, h);
    form.move(x, y);
}

// Records apply only to components that are listed now: a file cannot reach other parts.
void applySection(QWidget& form, const SectionData& s, const QStringList& objects) {
    auto listed = [&objects](const std::string& name) {
        // Names from the file are checked against the current list ignoring case.
        return objects.contains(fromCp1251(name), Qt::CaseInsensitive);
    };
    if (s.boundsFlag) applyBounds(form, s.bounds);
    if (s.splittersFlag) {
        // Sizes are gathered per splitter and set once: each setSizes re-fits the whole list.
        std::vector<std::pair<QSplitter*, QList<int>>> changed;
        for (const auto& r : s.splitters) {
            if (!listed(r.splitter)) continue;
            auto* sp = findNamed<QSplitter>(form, fromCp1251(r.splitter));
            QWidget* n = findNamed<QWidget>(form, fromCp1251(r.neighbour));
            // Only a part that is still in this splitter takes the stored size.
            const int at = sp && n ? sp->indexOf(n) : -1;
            // A horizontal splitter lays parts side by side, so a part's width is its size there;
            // otherwise its height is.
            const int size = sp && sp->orientation() == Qt::Horizontal ? r.width : r.height;
            // Parts no longer in this splitter, and sizes outside 0 to kMaxStoredExtent, are
            // skipped.
            if (at < 0 || size < 0 || size > kMaxStoredExtent) continue;
            auto it = std::find_if(changed.begin(), changed.end(),
                                   [sp](const auto& c) { return c.first == sp; });
            // The first change to a splitter starts from its current sizes, so parts without a
            // record keep theirs.
            if (it == changed.end()) it = changed.insert(changed.end(), {sp, sp->sizes()});
            if (at < it->second.size()) it->second[at] = size;
        }
        for (auto& [sp, sizes] : changed)
            sp->setSizes(sizes);
    }
    if (s.pagesFlag) {
        for (const auto& r : s.pages) {
            if (!listed(r.pageControl)) continue;
            auto* tabs = findNamed<QTabWidget>(form, fromCp1251(r.pageControl));
            if (!tabs) continue;
            // Every tab whose page name matches is made current, so among duplicates the last one
            // wins; an empty stored page name matches nothing.
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->objectName().compare(fromCp1251(r.activePage),
                                                          Qt::CaseInsensitive) == 0 &&
                    !r.activePage.empty())
                    tabs->setCurrentIndex(i);
        }
    }
    for (const auto& r : s.components)
        if (!r.name.empty() && listed(r.name)) applyRecord(form, r);
}

SectionData buildSection(QWidget& form, const QStringList& objects) {
    SectionData s;
    s.bounds = formBounds(form);
    // Each listed name goes to the first category that claims it: splitters, then tab widgets,
    // then component records from the names left over.
    NameList names(objects);
    for (QSplitter* sp : form.findChildren<QSplitter*>()) {
        if (!names.take(sp->objectName())) continue;
        for (int i = 0; i < sp->count(); ++i) {
            QWidget* part = sp->widget(i);
            // An unnamed part could not be found again on load, so it is skipped.
            if (part->objectName().isEmpty()) continue;
            const QRect g = part->geometry();
            // The whole geometry is stored; load picks width or height by the splitter's
            // orientation.
            s.splitters.push_back({toCp1251(sp->objectName()), toCp1251(part->objectName()), g.x(),
                                   g.y(), g.width(), g.height()});
        }
    }
    for (QTabWidget* tabs : form.findChildren<QTabWidget*>()) {
        if (!names.take(tabs->objectName())) continue;
        if (QWidget* page = tabs->currentWidget(); page && !page->objectName().isEmpty())
            s.pages.push_back({toCp1251(tabs->objectName()), toCp1251(page->objectName())});
    }
    const QStringList rest = names.names();
    // The remaining names are walked from last to first, so component records come out in reverse
    // list order.
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        QWidget* w = findNamed<QWidget>(form, *it);
        ComponentRecord r;
        try {
            // componentRecord returns false for widgets that are neither grid nor tree, and those
            // get no record.
            if (w && componentRecord(*w, r)) s.components.push_back(std::move(r));
        } catch (const StreamError&) {
            // A name the stream cannot hold (over 255 bytes): that component is not kept.
        }
    }
    // A sum over the stored states; kept for the file's layout, never compared on load.
    for (const auto& r : s.components)
        for (unsigned char c : r.stream)
            s.checksum += c;
    return s;
}

}  // namespace

// The fallback folder starts as defaultFallbackFolder and can be replaced with setFallbackFolder
// for later calls.
TNxFormSetup::TNxFormSetup(QString programFolder, QString userName)
    : programFolder_(std::move(programFolder)),
      userName_(std::move(userName)),
      fallbackFolder_(QString::fromStdString(defaultFallbackFolder().string())) {}

TNxFormSetup::~TNxFormSetup() = default;

QString TNxFormSetup::defaultSection(const QWidget& form) {
    QString cls = QString::fromLatin1(form.metaObject()->className());
    // Namespace qualifiers are cut after the last ':', so form "main" of class "app::MainForm"
    // gives "mainMainForm".
    cls = cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
    return form.objectName() + cls;
}

std::unique_ptr<TFSEngine> TNxFormSetup::engine() const {
    // A new engine per call, so a changed fallback folder takes effect on the next load or save.
    return std::make_unique<TFSEngine>(settingsLocation(fs::path(programFolder_.toStdString()),
                                                        userName_.toStdString(),
                                                        fs::path(fallbackFolder_.toStdString())));
}

QString TNxFormSetup::filePath() const {
    // The writePath of the same location lookup that readFilePath takes its readPath from.
    return QString::fromStdString(settingsLocation(fs::path(programFolder_.toStdString()),
                                                   userName_.toStdString(),
                                                   fs::path(fallbackFolder_.toStdString()))
                                      .writePath.string());
}

QString TNxFormSetup::readFilePath() const {
    return QString::fromStdString(settingsLocation(fs::path(programFolder_.toStdString()),
                                                   userName_.toStdString(),
                                                   fs::path(fallbackFolder_.toStdString()))
                                      .readPath.string());
}

void TNxFormSetup::setFallbackFolder(const QString& folder) {
    fallbackFolder_ = folder;
}

bool TNxFormSetup::load(QWidget& form, const QString& section) {
    // An inactive setup does nothing and runs no callbacks.
    if (!active) return false;
    // A blank or whitespace-only section falls back to defaultSection; a non-blank one is used
    // untrimmed.
    const QString name = section.trimmed().isEmpty() ? defaultSection(form) : section;
    if (onBeforeLoadSetup) onBeforeLoadSetup();
    bool applied = false;
    // Called from window events: nothing may escape into the event loop.
    try {
        const LoadResult r = engine()->load(toCp1251(name));
        if (r.data) applySection(form, *r.data, objects);
        // True only when the engine returned data and applying it did not throw.
        applied = r.data.has_value();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Настройки формы не загружены: %s\n", e.what());
    }
    // The after callback runs even when loading failed.
    if (onAfterLoadSetup) onAfterLoadSetup();
    return applied;
}

bool TNxFormSetup::save(QWidget& form, const QString& section) {
    if (!active) return false;
    const QString name = section.trimmed().isEmpty() ? defaultSection(form) : section;
    if (onBeforeSaveSetup) onBeforeSaveSetup();
    bool ok = false;
    try {
        // A throw from building the section or from the engine is reported and leaves ok false.
        ok = engine()->save(toCp1251(name), buildSection(form, objects));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Настройки формы не сохранены: %s\n", e.what());
    }
    if (onAfterSaveSetup) onAfterSaveSetup();
    return ok;
}

}  // namespace zentra::formsetup

// From form text to widgets. The classes a parameter dialog really uses become real widgets;
// the other registered classes become inert placeholders that accept and ignore their
// properties (visual ones keep their place and hold their children). Geometry is taken as
// written (pixels), with Align honoured by a small layout of our own.
#include "form_builder.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

#include "data_select.h"
#include "forms/form_classes.h"
#include "text/cp1251.h"
#include "widgets.h"

namespace kelvo::dialogs {

using forms::FormObject;
using forms::FormValue;
using forms::ValueKind;

namespace {

// Every name, identifier and enum spelling from the form text is compared through this, ignoring
// letter case, so "taCenter", "TACENTER" and "tacenter" all match.
bool same(std::string_view a, std::string_view b) {
    return zentra::text::equalsNoCase(a, b);
}

// --- property values --------------------------------------------------------------------

QString textOf(const FormValue& v) {
    // Only scalar values have text: sets, lists and other kinds give an empty string, so a caption
    // given as a list shows nothing rather than failing.
    switch (v.kind) {
        case ValueKind::String:
        case ValueKind::Identifier:
            return QString::fromUtf8(v.text);
        case ValueKind::Integer:
            return QString::number(v.integer);
        case ValueKind::Float:
            return QString::number(v.number);
        default:
            return {};
    }
}

long long intOf(const FormValue& v, long long otherwise = 0) {
    if (v.kind == ValueKind::Integer) return v.integer;
    if (v.kind == ValueKind::Float && std::isfinite(v.number) && std::fabs(v.number) < 9e18)
        return std::llround(v.number);
    return otherwise;
}

// Clamped to plus or minus one billion so the narrowing to int cannot overflow; a value of 5e12
// becomes 1000000000. The fallback passes through intOf and is clamped the same way.
int intIn(const FormValue& v, int otherwise = 0) {
    return static_cast<int>(std::clamp<long long>(intOf(v, otherwise), -1000000000, 1000000000));
}

// Floats keep their fraction; everything else goes through intOf, so a non-numeric value reads as
// 0.0.
double numberOf(const FormValue& v) {
    return v.kind == ValueKind::Float ? v.number : static_cast<double>(intOf(v));
}

// Only the identifier True is true; False, a missing value, the integer 1 or the string "True" all
// read as false.
bool boolOf(const FormValue& v) {
    return v.kind == ValueKind::Identifier && same(v.text, "True");
}

// Each item of a list value becomes one line through textOf; a value that is not a list gives an
// empty list.
QStringList linesOf(const FormValue& v) {
    QStringList out;
    if (v.kind == ValueKind::List)
        for (const auto& item : v.items)
            out << textOf(item);
    return out;
}

// Looks only in the names of a set value, ignoring case; for any other kind the names are empty
// and the answer is false.
bool hasName(const FormValue& v, std::string_view name) {
    for (const auto& n : v.names)
        if (same(n, name)) return true;
    return false;
}

// Day numbers count from 1899-12-30, and floor drops the time part, so 2.75 gives 1900-01-01 and
// -0.5 gives 1899-12-29.
QDate dateOfDays(double days) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(days)));
}
QTime timeOfDays(double days) {
    // The fraction is taken by floor, so it is always in [0, 1), even for negative days.
    const double frac = days - std::floor(days);
    // 0.75 of a day is 64800000 ms, i.e. 18:00; a fraction that rounds up to a whole 86400000 ms
    // wraps to 00:00 through the modulo instead of running past midnight.
    return QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0)) % 86400000);
}

// Windows colours: named constants and $00BBGGRR numbers. Null for system colours we leave to
// the palette.
std::optional<QColor> colorOf(const FormValue& v) {
    // A number is read as $00BBGGRR, so 0x0000FF is pure red and 0xFF0000 pure blue.
    if (v.kind == ValueKind::Integer) {
        // Negative numbers and any with the high byte set give no colour, so the widget keeps its
        // palette.
        if (v.integer < 0 || v.integer > 0xFFFFFF) return std::nullopt;  // system colours
        const auto c = static_cast<unsigned>(v.integer);
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    // Strings, floats, sets and lists are never colours.
    if (v.kind != ValueKind::Identifier) return std::nullopt;
    // Built once on first use; keys are lowercase so the lookup below only has to lowercase the
    // form's spelling.
    static const std::map<std::string, QColor> named = {
        {"clblack", QColor(0, 0, 0)},         {"clmaroon", QColor(128, 0, 0)},
        {"clgreen", QColor(0, 128, 0)},       {"clolive", QColor(128, 128, 0)},
        {"clnavy", QColor(0, 0, 128)},        {"clpurple", QColor(128, 0, 128)},
        {"clteal", QColor(0, 128, 128)},      {"clgray", QColor(128, 128, 128)},
        {"clsilver", QColor(192, 192, 192)},  {"clred", QColor(255, 0, 0)},
        {"cllime", QColor(0, 255, 0)},        {"clyellow", QColor(255, 255, 0)},
        {"clblue", QColor(0, 0, 255)},        {"clfuchsia", QColor(255, 0, 255)},
        {"claqua", QColor(0, 255, 255)},      {"clwhite", QColor(255, 255, 255)},
        {"clinfobk", QColor(255, 255, 225)},  {"clmoneygreen", QColor(192, 220, 192)},
        {"clskyblue", QColor(166, 202, 240)}, {"clcream", QColor(255, 251, 240)},
    };
    // Lowercased with the CP1251 rule so "clRed" and "CLRED" find "clred"; an unknown name gives
    // no colour rather than an error.
    const auto it = named.find(zentra::text::lowerCp1251(v.text));
    if (it == named.end()) return std::nullopt;
    return it->second;
}

// --- Align ------------------------------------------------------------------------------

enum class Align { None, Top, Bottom, Left, Right, Client };

// Lays out the aligned children of one container on every resize, in the order of the form
// text within each side: top, bottom, left, right, then the client area.
class AlignLayout : public QObject {
  public:
    // The container becomes the QObject parent, so the layout is deleted with it, and the filter
    // makes the container's own resize and show events drive apply.
    AlignLayout(QWidget* container) : QObject(container), container_(container) {
        container->installEventFilter(this);
    }
    // Kept in call order, which is the order of the form text; the QPointer lets a widget deleted
    // later be skipped instead of touched.
    void add(QWidget* w, Align a) { items_.push_back({w, a}); }

    void apply() {
        // The free rectangle starts as the container's inner area and shrinks as each aligned
        // widget takes a strip from one side.
        QRect r = container_->contentsRect();
        // A group box's title would otherwise be covered by top-aligned children, so 14 pixels are
        // kept free above the first strip.
        if (qobject_cast<QGroupBox*>(container_)) r.setTop(r.top() + 14);
        // One pass per side in this fixed order, so every top widget is placed before any bottom
        // one, whatever the form text order; with a 200x100 area, a top widget 20 high takes y 0
        // to 19 and a bottom one 30 high takes y 70 to 99, leaving 20 to 69 for left, right and
        // client.
        for (Align side : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
            for (auto& [w, a] : items_) {
                // Hidden widgets and deleted ones take no space, and the next widget on that side
                // moves up into their place.
                if (a != side || !w || w->isHidden()) continue;
                switch (a) {
                    case Align::Top:
                        // Top and bottom widgets keep their own height and are stretched to the
                        // free width.
                        w->setGeometry(r.left(), r.top(), r.width(), w->height());
                        r.setTop(r.top() + w->height());
                        break;
                    case Align::Bottom:
                        // r.bottom() is the last pixel row, hence the +1: a 30 pixel widget under
                        // a bottom of 99 starts at 70.
                        w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(),
                                       w->height());
                        r.setBottom(r.bottom() - w->height());
                        break;
                    case Align::Left:
                        // Left and right widgets keep their own width and take the whole free
                        // height left by the top and bottom strips.
                        w->setGeometry(r.left(), r.top(), w->width(), r.height());
                        r.setLeft(r.left() + w->width());
                        break;
                    case Align::Right:
                        w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), r.height());
                        r.setRight(r.right() - w->width());
                        break;
                    case Align::Client:
                        // Every client widget gets the same whole remaining rectangle, so two of
                        // them overlap.
                        w->setGeometry(r);
                        break;
                    case Align::None:
                        break;
                }
            }
        }
    }

  protected:
    // Only the container's own events count; returning false lets each event go on to the
    // container unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == container_ &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            apply();
        return false;
    }

  private:
    // Not owned: the layout is the container's child, so the container outlives it.
    QWidget* container_;
    // Pairs of widget and side in the order they were added.
    std::vector<std::pair<QPointer<QWidget>, Align>> items_;
};

// --- building ---------------------------------------------------------------------------

// What each registered class becomes.
enum class Make {
    // Labels, static texts and data-aware texts all become a QLabel showing the caption.
    Label,
    Edit,
    // Like Edit, but the only one whose EditMask is honoured.
    MaskEdit,
    Memo,
    Button,
    BitBtn,
    // A TEventButton: it sets the window's result instead of closing through a modal result.
    EventButton,
    SpeedButton,
    CheckBox,
    RadioButton,
    RadioGroup,
    GroupBox,
    Panel,
    Bevel,
    ScrollBox,
    PageControl,
    TabSheet,
    ComboBox,
    ListBox,
    CheckListBox,
    SpinEdit,
    DateTimePicker,
    Calendar,
    TrackBar,
    ScrollBar,
    Progress,
    DataSelect,
    // Any registered class missing from the table: an inert widget that keeps its geometry and
    // holds its children.
    Placeholder,
    // No widget at all; the component is recorded only so scripts can find it by name.
    NonVisual
};

// Maps the registered class spelling to what it is built as.
Make makeOf(std::string_view cls) {
    // Keys are exact spellings, matched with case, which is why build passes the registered
    // spelling rather than the one written in the form text.
    static const std::map<std::string_view, Make> table = {
        {"TLabel", Make::Label},
        {"TStaticText", Make::Label},
        {"TDBText", Make::Label},
        {"TEdit", Make::Edit},
        {"TDBEdit", Make::Edit},
        {"TMaskEdit", Make::MaskEdit},
        {"TMemo", Make::Memo},
        {"TDBMemo", Make::Memo},
        {"TRichEdit", Make::Memo},
        {"TDBRichEdit", Make::Memo},
        {"TButton", Make::Button},
        {"TBitBtn", Make::BitBtn},
        {"TEventButton", Make::EventButton},
        {"TSpeedButton", Make::SpeedButton},
        {"TCheckBox", Make::CheckBox},
        {"TDBCheckBox", Make::CheckBox},
        {"TRadioButton", Make::RadioButton},
        {"TRadioGroup", Make::RadioGroup},
        {"TDBRadioGroup", Make::RadioGroup},
        {"TGroupBox", Make::GroupBox},
        {"TPanel", Make::Panel},
        {"TBevel", Make::Bevel},
        {"TScrollBox", Make::ScrollBox},
        {"TPageControl", Make::PageControl},
        {"TTabbedNotebook", Make::PageControl},
        {"TTabSheet", Make::TabSheet},
        {"TComboBox", Make::ComboBox},
        {"TDBComboBox", Make::ComboBox},
        {"TListBox", Make::ListBox},
        {"TDBListBox", Make::ListBox},
        {"TCheckListBox", Make::CheckListBox},
        {"TSpinEdit", Make::SpinEdit},
        {"TDateTimePicker", Make::DateTimePicker},
        {"TDateTimeEdit", Make::DateTimePicker},
        {"TMonthCalendar", Make::Calendar},
        {"TCalendar", Make::Calendar},
        {"TTrackBar", Make::TrackBar},
        {"TScrollBar", Make::ScrollBar},
        {"TProgressBar", Make::Progress},
        {"TGauge", Make::Progress},
        {"TDataSelectDialog", Make::DataSelect},
        {"TActionList", Make::NonVisual},
        {"TAction", Make::NonVisual},
        {"TMainMenu", Make::NonVisual},
        {"TPopupMenu", Make::NonVisual},
        {"TImageList", Make::NonVisual},
        {"TTimer", Make::NonVisual},
        {"TDataSource", Make::NonVisual},
        {"TOpenDialog", Make::NonVisual},
        {"TSaveDialog", Make::NonVisual},
        {"TOpenPictureDialog", Make::NonVisual},
        {"TSavePictureDialog", Make::NonVisual},
        {"TFontDialog", Make::NonVisual},
        {"TColorDialog", Make::NonVisual},
        {"TPrintDialog", Make::NonVisual},
        {"TPrinterSetupDialog", Make::NonVisual},
        {"TFindDialog", Make::NonVisual},
        {"TReplaceDialog", Make::NonVisual},
    };
    const auto it = table.find(cls);
    // A class missing from the table is not an error: it becomes a placeholder.
    return it == table.end() ? Make::Placeholder : it->second;
}

// Builds one dialog in a single pass and is thrown away afterwards; it collects the tab order and
// the Align layouts while walking the tree and settles both once the walk is done.
class Builder {
  public:
    // The connection is the one every lookup component without its own DBConnection will use.
    Builder(TGenForm& form, std::string connection)
        : form_(form), connection_(std::move(connection)) {}

    void buildRoot(const FormObject& root, const QString& caption) {
        // The object name lets scripts and findChild reach the window by the form's own name.
        form_.setObjectName(QString::fromUtf8(root.name));
        applyFont(&form_, root);
        int w = 0, h = 0;
        // ClientWidth wins; otherwise the outer Width less 8 is taken as the client area, so a
        // Width of 400 gives 392. Height likewise loses 27, so a Height of 300 gives 273.
        if (const auto* v = root.find("ClientWidth"))
            w = intIn(*v);
        else if (const auto* v2 = root.find("Width"))
            w = intIn(*v2) - 8;
        if (const auto* v = root.find("ClientHeight"))
            h = intIn(*v);
        else if (const auto* v2 = root.find("Height"))
            h = intIn(*v2) - 27;
        // Absent or absurd sizes are clamped, so a form with no size at all opens at 120x60.
        form_.resize(std::clamp(w, 120, 4000), std::clamp(h, 60, 3000));
        // The children are placed in fixed pixels, so the window is not resizable.
        form_.setFixedSize(form_.size());
        // colorOf is asked once to test and once to read; a system colour leaves the platform
        // palette.
        if (const auto* v = root.find("Color"); v && colorOf(*v)) {
            QPalette p = form_.palette();
            p.setColor(QPalette::Window, *colorOf(*v));
            form_.setPalette(p);
        }
        // A caption passed by the caller overrides the one in the form text; the form text's
        // Caption is used only when the caller gives none.
        QString title = caption;
        if (title.isEmpty())
            if (const auto* v = root.find("Caption")) title = textOf(*v);
        form_.setWindowTitle(title);
        // Children first, then tab order, because tab order needs every widget created and
        // parented.
        buildChildren(root, &form_);
        finishTabOrder();
    }

  private:
    // Children are built in the order of the form text, which is the order the Align layouts and
    // tab order ties rely on.
    void buildChildren(const FormObject& parent, QWidget* container) {
        for (const FormObject& child : parent.children)
            build(child, container);
    }

    void build(const FormObject& o, QWidget* container) {
        // The parser is expected to have accepted only registered classes; an unregistered one
        // here is a broken precondition, not a user error.
        const std::string cls(forms::registeredClass(o.className));
        assert(!cls.empty());
        // Each component, visual or not, gets one record in the window, in the order the form text
        // is walked: a parent before its children.
        Component c;
        c.name = o.name;
        c.className = cls;
        const Make make = makeOf(cls);
        if (make == Make::NonVisual) {
            form_.components().push_back(std::move(c));
            // Children of a non-visual component go into the same container, since it has no
            // widget of its own to hold them.
            buildChildren(o, container);  // their children are non-visual too
            return;
        }
        QWidget* w = nullptr;
        if (make == Make::TabSheet) {
            auto* tabs = qobject_cast<QTabWidget*>(container);
            // A page outside a page control is rejected; the message, with the component's name in
            // front, is what the caller gets to report.
            if (!tabs) throw std::runtime_error(o.name + ": TTabSheet вне TPageControl");
            // Made without a parent: addTab reparents it into the tab widget, which then manages
            // its size.
            w = new QWidget();
            const FormValue* cap = o.find("Caption");
            tabs->addTab(w, cap ? textOf(*cap) : QString());
            c.kind = Kind::TabSheet;
        } else {
            w = create(o, make, container, c.kind);
        }
        w->setObjectName(QString::fromUtf8(o.name));
        w->setProperty("kelvoClass", QString::fromUtf8(cls));
        // Pages get no geometry of their own, since the tab widget sizes them.
        if (make != Make::TabSheet) applyGeometry(w, o, container);
        applyCommon(w, o);
        // Stored as a QPointer in the record, so if the widget is destroyed, the record reads as
        // null instead of dangling.
        c.object = w;
        form_.components().push_back(std::move(c));
        // Pages must exist before ActivePage can name one, so the pages are built before it is
        // applied.
        if (make == Make::PageControl) {
            buildChildren(o, w);
            auto* tabs = static_cast<QTabWidget*>(w);
            // The page is looked up by object name anywhere in the window; a name that matches no
            // widget leaves the first page shown.
            if (const auto* v = o.find("ActivePage"))
                if (auto* page = form_.findChild<QWidget*>(textOf(*v)))
                    tabs->setCurrentWidget(page);
        } else {
            buildChildren(o, w);
        }
    }

    // Makes the widget for one component under its parent and reports, through kind, how its value
    // will be read and written; classes without a value of their own fall through to an inert
    // widget of kind None.
    QWidget* create(const FormObject& o, Make make, QWidget* parent, Kind& kind) {
        auto prop = [&](const char* name) { return o.find(name); };
        auto caption = [&] {
            const FormValue* v = prop("Caption");
            return v ? textOf(*v) : QString();
        };
        switch (make) {
            case Make::Label: {
                auto* l = new QLabel(caption(), parent);
                // Any other alignment, including taLeftJustify, keeps QLabel's default left
                // alignment.
                if (const auto* v = prop("Alignment")) {
                    if (same(v->text, "taCenter")) l->setAlignment(Qt::AlignCenter);
                    if (same(v->text, "taRightJustify"))
                        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                }
                if (const auto* v = prop("WordWrap")) l->setWordWrap(boolOf(*v));
                kind = Kind::Label;
                return l;
            }
            case Make::Edit:
            case Make::MaskEdit: {
                auto* e = new QLineEdit(parent);
                // The mask is set before the text so that the text is taken through the mask.
                if (const auto* v = prop("EditMask"); v && make == Make::MaskEdit)
                    e->setInputMask(translateEditMask(textOf(*v)));
                if (const auto* v = prop("Text")) e->setText(textOf(*v));
                // A MaxLength of 0 or less means no limit, so QLineEdit's default is kept.
                if (const auto* v = prop("MaxLength"); v && intIn(*v) > 0)
                    e->setMaxLength(intIn(*v));
                if (const auto* v = prop("ReadOnly")) e->setReadOnly(boolOf(*v));
                // A PasswordChar that reads as "0", such as the integer 0, means no password
                // character, so the text stays visible.
                if (const auto* v = prop("PasswordChar");
                    v && !textOf(*v).isEmpty() && textOf(*v) != QLatin1String("0"))
                    e->setEchoMode(QLineEdit::Password);
                kind = Kind::Edit;
                return e;
            }
            case Make::Memo: {
                auto* m = new QPlainTextEdit(parent);
                if (const auto* v = prop("Lines.Strings"))
                    m->setPlainText(linesOf(*v).join(QLatin1Char('\n')));
                if (const auto* v = prop("ReadOnly")) m->setReadOnly(boolOf(*v));
                // Wrapping stays on unless WordWrap is given and is not True.
                if (const auto* v = prop("WordWrap"); v && !boolOf(*v))
                    m->setLineWrapMode(QPlainTextEdit::NoWrap);
                kind = Kind::Memo;
                return m;
            }
            case Make::Button:
            case Make::BitBtn:
            case Make::EventButton: {
                QPushButton* b =
                    make == Make::EventButton ? new TEventButton(parent) : new QPushButton(parent);
                // A dialog otherwise makes a focused push button the default, so Enter would press
                // whatever button has focus; only a button marked Default answers Enter.
                b->setAutoDefault(false);
                int modal = 0;
                QString text = caption();
                // A BitBtn's Kind supplies the caption, if the form gives none, and a modal
                // result.
                if (make == Make::BitBtn)
                    if (const auto* v = prop("Kind")) bitBtnKind(v->text, text, modal);
                b->setText(text);
                // An explicit ModalResult overrides the one from Kind, and 0 cancels it.
                if (const auto* v = prop("ModalResult")) modal = intIn(*v);
                if (const auto* v = prop("Default")) b->setDefault(boolOf(*v));
                // Event buttons never get the closing connection: their click is wired by
                // TGenForm::showEvent, which stores DoOnClick and closes only when it is not
                // doNone.
                if (make == Make::EventButton) {
                    auto* e = static_cast<TEventButton*>(b);
                    if (const auto* v = prop("DoOnClick")) e->DoOnClick = doOnClickOf(o, *v);
                } else if (modal != 0) {
                    // A button with a modal result closes the window; its result stays.
                    QObject::connect(b, &QPushButton::clicked, &form_,
                                     [f = &form_] { f->close(); });
                }
                kind = Kind::Button;
                return b;
            }
            case Make::SpeedButton: {
                auto* b = new QToolButton(parent);
                b->setText(caption());
                b->setAutoRaise(true);
                kind = Kind::Button;
                return b;
            }
            case Make::CheckBox:
            case Make::RadioButton: {
                // Both kinds share the Check value kind, so scripts treat a radio button as on or
                // off.
                QAbstractButton* b = make == Make::CheckBox
                                         ? static_cast<QAbstractButton*>(new QCheckBox(parent))
                                         : new QRadioButton(parent);
                b->setText(caption());
                bool on = false;
                if (const auto* v = prop("Checked")) on = boolOf(*v);
                // Either property can turn it on; a State other than cbChecked does not undo
                // Checked True.
                if (const auto* v = prop("State")) on = on || same(v->text, "cbChecked");
                b->setChecked(on);
                kind = Kind::Check;
                return b;
            }
            case Make::RadioGroup: {
                auto* g = new RadioGroupBox(parent);
                g->setTitle(caption());
                QStringList items;
                if (const auto* v = prop("Items.Strings")) items = linesOf(*v);
                // One column unless Columns is given; an unreadable Columns value also gives one.
                g->setItems(items, prop("Columns") ? intIn(*prop("Columns"), 1) : 1);
                // A missing or unreadable index means -1, no selection.
                if (const auto* v = prop("ItemIndex")) g->setItemIndex(intIn(*v, -1));
                kind = Kind::RadioGroup;
                return g;
            }
            case Make::GroupBox: {
                auto* g = new QGroupBox(caption(), parent);
                kind = Kind::Box;
                return g;
            }
            case Make::Panel: {
                auto* p = new PanelFrame(parent);
                p->caption()->setText(caption());
                const FormValue* outer = prop("BevelOuter");
                // Only bvNone removes the frame; bvLowered is sunken, and anything else, including
                // no BevelOuter, is raised.
                if (outer && same(outer->text, "bvNone")) {
                    p->setFrameStyle(QFrame::NoFrame);
                } else {
                    p->setFrameStyle(QFrame::Panel |
                                     (outer && same(outer->text, "bvLowered") ? QFrame::Sunken
                                                                              : QFrame::Raised));
                }
                kind = Kind::Panel;
                return p;
            }
            case Make::Bevel: {
                auto* f = new QFrame(parent);
                const FormValue* shape = prop("Shape");
                // Without a Shape a bevel is a box; the kind stays None, so it holds no value.
                const std::string s = shape ? shape->text : "bsBox";
                const bool raised = prop("Style") && same(prop("Style")->text, "bsRaised");
                if (same(s, "bsTopLine") || same(s, "bsBottomLine"))
                    f->setFrameShape(QFrame::HLine);
                else if (same(s, "bsLeftLine") || same(s, "bsRightLine"))
                    f->setFrameShape(QFrame::VLine);
                else
                    f->setFrameShape(QFrame::Box);
                f->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
                // A bevel often lies over other controls, so mouse clicks go through it to them.
                f->setAttribute(Qt::WA_TransparentForMouseEvents);
                return f;
            }
            case Make::ScrollBox: {
                // No scrolling: a framed inert container whose kind stays None.
                auto* f = new QFrame(parent);
                f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                return f;
            }
            case Make::PageControl: {
                kind = Kind::Tabs;
                return new QTabWidget(parent);
            }
            case Make::ComboBox: {
                auto* cb = new QComboBox(parent);
                const FormValue* style = prop("Style");
                // Editable unless the style is a drop-down list or owner-drawn, both of which
                // allow only items from the list.
                cb->setEditable(!(style && (same(style->text, "csDropDownList") ||
                                            same(style->text, "csOwnerDrawFixed") ||
                                            same(style->text, "csOwnerDrawVariable"))));
                if (const auto* v = prop("Items.Strings")) cb->addItems(linesOf(*v));
                // A missing index gives -1, so nothing is selected even when the list has items.
                cb->setCurrentIndex(prop("ItemIndex") ? intIn(*prop("ItemIndex"), -1) : -1);
                // Text is shown only in an editable box with nothing selected; a selected item's
                // text wins.
                if (const auto* v = prop("Text"); v && cb->isEditable() && cb->currentIndex() < 0)
                    cb->setEditText(textOf(*v));
                // DropDownCount caps the visible rows; an unreadable value gives 8.
                if (const auto* v = prop("DropDownCount")) cb->setMaxVisibleItems(intIn(*v, 8));
                kind = Kind::Combo;
                return cb;
            }
            case Make::ListBox:
            case Make::CheckListBox: {
                auto* l = new QListWidget(parent);
                if (const auto* v = prop("Items.Strings")) l->addItems(linesOf(*v));
                // Setting a check state on each item is what makes QListWidget draw check boxes;
                // all items start unchecked.
                if (make == Make::CheckListBox)
                    for (int i = 0; i < l->count(); ++i)
                        l->item(i)->setCheckState(Qt::Unchecked);
                if (const auto* v = prop("ItemIndex")) l->setCurrentRow(intIn(*v, -1));
                kind = Kind::List;
                return l;
            }
            case Make::SpinEdit: {
                auto* s = new QSpinBox(parent);
                // Without MinValue or MaxValue a limit reads as 0.
                const int lo = prop("MinValue") ? intIn(*prop("MinValue")) : 0;
                const int hi = prop("MaxValue") ? intIn(*prop("MaxValue")) : 0;
                // Both limits 0 means no limits.
                if (lo == 0 && hi == 0)
                    s->setRange(-1000000000, 1000000000);
                else
                    s->setRange(lo, std::max(lo, hi));
                // The step is at least 1, so 0 or a negative increment still moves.
                if (const auto* v = prop("Increment")) s->setSingleStep(std::max(1, intIn(*v, 1)));
                // Set after the range, so QSpinBox clamps an out-of-range Value into it.
                if (const auto* v = prop("Value")) s->setValue(intIn(*v));
                kind = Kind::Spin;
                return s;
            }
            case Make::DateTimePicker: {
                auto* d = new TDateTimeEdit(parent);
                // Only dtkTime switches to time editing; any other Kind edits a date.
                if (const auto* v = prop("Kind")) d->setTimeKind(same(v->text, "dtkTime"));
                if (const auto* v = prop("Date")) d->setDate(dateOfDays(numberOf(*v)));
                if (const auto* v = prop("Time")) d->setTime(timeOfDays(numberOf(*v)));
                // Text is applied last, so it overrides Date and Time; text the widget cannot
                // parse stops the build with an error naming the component and quoting the text.
                if (const auto* v = prop("Text"))
                    if (!d->setText(textOf(*v)))
                        throw std::runtime_error(o.name + ": неверный текст даты или времени «" +
                                                 v->text + "»");
                kind = Kind::DateTime;
                return d;
            }
            case Make::Calendar: {
                auto* cal = new QCalendarWidget(parent);
                // Weeks start on Monday whatever the locale says.
                cal->setFirstDayOfWeek(Qt::Monday);
                if (const auto* v = prop("Date")) cal->setSelectedDate(dateOfDays(numberOf(*v)));
                const FormValue *y = prop("Year"), *m = prop("Month"), *d = prop("Day");
                // Year, Month and Day override Date; a part not given comes from today, so only
                // Day 15 means the 15th of the current month.
                if (y || m || d) {
                    const QDate t = QDate::currentDate();
                    const QDate date(y ? intIn(*y) : t.year(), m ? intIn(*m) : t.month(),
                                     d ? intIn(*d) : t.day());
                    // An impossible date, such as Month 2 with Day 30, is ignored and the
                    // selection stays as it was.
                    if (date.isValid()) cal->setSelectedDate(date);
                }
                kind = Kind::Calendar;
                return cal;
            }
            case Make::TrackBar:
            case Make::ScrollBar: {
                QAbstractSlider* s = nullptr;
                if (make == Make::TrackBar) {
                    const FormValue* ori = prop("Orientation");
                    s = new QSlider(
                        ori && same(ori->text, "trVertical") ? Qt::Vertical : Qt::Horizontal,
                        parent);
                } else {
                    const FormValue* k = prop("Kind");
                    s = new QScrollBar(
                        k && same(k->text, "sbVertical") ? Qt::Vertical : Qt::Horizontal, parent);
                }
                // Without Max a track bar runs 0 to 10 and a scroll bar 0 to 100; Position is set
                // after the range and clamped into it.
                s->setRange(
                    prop("Min") ? intIn(*prop("Min")) : 0,
                    prop("Max") ? intIn(*prop("Max")) : (make == Make::TrackBar ? 10 : 100));
                if (const auto* v = prop("Position")) s->setValue(intIn(*v));
                kind = Kind::Slider;
                return s;
            }
            case Make::Progress: {
                auto* p = new QProgressBar(parent);
                // TGauge names its limits and value differently from TProgressBar; the class is
                // matched ignoring case.
                const bool gauge = same(o.className, "TGauge");
                const FormValue* lo = prop(gauge ? "MinValue" : "Min");
                const FormValue* hi = prop(gauge ? "MaxValue" : "Max");
                p->setRange(lo ? intIn(*lo) : 0, hi ? intIn(*hi) : 100);
                if (const auto* v = prop(gauge ? "Progress" : "Position")) p->setValue(intIn(*v));
                kind = Kind::Progress;
                return p;
            }
            case Make::DataSelect: {
                auto* d = new TDataSelectDialog(parent);
                // These properties are stored in CP1251 on the lookup component, so the UTF-8 text
                // of the form is converted once here.
                auto cpText = [&](const char* name, std::string& out) {
                    if (const auto* v = prop(name))
                        out = zentra::text::utf8ToCp1251(textOf(*v).toStdString());
                };
                cpText("DBDriver", d->DBDriver);
                cpText("DBConnection", d->DBConnection);
                cpText("SQL", d->SQL);
                cpText("Fields", d->Fields);
                cpText("Caption", d->Caption);
                if (const auto* v = prop("MultiSelect")) d->MultiSelect = boolOf(*v);
                // Done after DBConnection is read, so only an empty or missing one inherits the
                // dialog's connection.
                if (d->DBConnection.empty()) d->DBConnection = connection_;
                kind = Kind::Lookup;
                return d;
            }
            // Pages and non-visual classes never reach here from build; they fall through with
            // placeholders.
            case Make::TabSheet:
            case Make::NonVisual:
            case Make::Placeholder:
                break;
        }
        // Inert: keeps its place and its children, shows nothing of its own.
        auto* w = new QWidget(parent);
        kind = Kind::None;
        return w;
    }

    // Applies a BitBtn Kind by its lowercased name; an unknown Kind leaves caption and modal
    // result untouched.
    static void bitBtnKind(const std::string& k, QString& text, int& modal) {
        static const std::map<std::string, std::pair<const char*, int>> kinds = {
            {"bkok", {"OK", 1}},
            {"bkcancel", {"Отмена", 2}},
            {"bkyes", {"&Да", 6}},
            {"bkno", {"&Нет", 7}},
            {"bkabort", {"Прервать", 3}},
            {"bkretry", {"&Повтор", 4}},
            {"bkignore", {"&Пропустить", 5}},
            {"bkall", {"&Все", 8}},
            {"bkclose", {"&Закрыть", 11}},
        };
        const auto it = kinds.find(zentra::text::lowerCp1251(k));
        if (it == kinds.end()) return;
        // A caption written in the form text wins over the one from the table.
        if (text.isEmpty()) text = QString::fromUtf8(it->second.first);
        modal = it->second.second;
    }

    // Names are matched ignoring case and map to the same values as the script constants; any
    // other name stops the build with an error naming the component.
    static TDoOnClick doOnClickOf(const FormObject& o, const FormValue& v) {
        static const std::pair<const char*, TDoOnClick> names[] = {
            {"doNone", doNone},
            {"doClose", doClose},
            {"doYes_Close", doYes_Close},
            {"doNo_Close", doNo_Close},
            {"doCancel_Close", doCancel_Close}};
        for (const auto& [n, r] : names)
            if (same(v.text, n)) return r;
        throw std::runtime_error(o.name + ": неверное значение DoOnClick «" + v.text + "»");
    }

    // Places the widget from Left, Top, Width and Height, each clamped to plus or minus 4000, and
    // enrols it in its container's Align layout when Align names a side.
    void applyGeometry(QWidget* w, const FormObject& o, QWidget* container) {
        const auto get = [&](const char* n, int d) {
            const FormValue* v = o.find(n);
            return v ? std::clamp(intIn(*v, d), -4000, 4000) : d;
        };
        const FormValue* autoSize = o.find("AutoSize");
        auto* label = qobject_cast<QLabel*>(w);
        // Labels size themselves to their text unless told not to; our fonts are not the ones
        // the form was drawn with. Other widgets ask for their size hint only when the form
        // text gives no size (it is not cheap).
        const bool fit = label && !(autoSize && !boolOf(*autoSize)) && !label->wordWrap();
        // The size hint is computed only if a label must fit its text or Width or Height is
        // missing; a missing one then takes the hint.
        const bool sized = o.find("Width") && o.find("Height");
        const QSize hint = fit || !sized ? w->sizeHint() : QSize();
        int width = get("Width", hint.width()), height = get("Height", hint.height());
        // A fitting label only grows: with Width 30 and text needing 50 pixels it gets 50, but
        // with Width 80 it keeps 80.
        if (fit) {
            width = std::max(width, hint.width());
            height = std::max(height, hint.height());
        }
        // Negative sizes from the form text are floored to 0.
        w->setGeometry(get("Left", 0), get("Top", 0), std::max(0, width), std::max(0, height));
        // An Align other than the five sides, such as alNone, leaves the widget where Left and Top
        // put it.
        if (const FormValue* a = o.find("Align")) {
            static const std::pair<const char*, Align> aligns[] = {{"alTop", Align::Top},
                                                                   {"alBottom", Align::Bottom},
                                                                   {"alLeft", Align::Left},
                                                                   {"alRight", Align::Right},
                                                                   {"alClient", Align::Client}};
            for (const auto& [n, al] : aligns) {
                if (!same(a->text, n)) continue;
                // One layout per container, made lazily; the map also lets finishTabOrder run each
                // layout once.
                AlignLayout*& layout = layouts_[container];
                if (!layout) layout = new AlignLayout(container);
                layout->add(w, al);
            }
        }
    }

    void applyCommon(QWidget* w, const FormObject& o) {
        // An explicit False hides or disables; an absent value leaves the widget shown and
        // enabled.
        if (const auto* v = o.find("Visible"); v && !boolOf(*v)) w->hide();
        if (const auto* v = o.find("Enabled"); v && !boolOf(*v)) w->setEnabled(false);
        // An empty Hint sets no tool tip.
        if (const auto* v = o.find("Hint"); v && !v->text.empty()) w->setToolTip(textOf(*v));
        // Only widgets with a TabOrder take part in the reordering; the others keep Qt's creation
        // order.
        if (const auto* v = o.find("TabOrder")) tabOrder_.push_back({w, intIn(*v)});
        applyFont(w, o);
        if (const auto* v = o.find("Color"); v && colorOf(*v)) {
            QPalette p = w->palette();
            // Both roles are set so edit fields (Base) and frames or labels (Window) take the
            // colour; auto fill makes plain widgets actually paint it.
            p.setColor(QPalette::Base, *colorOf(*v));
            p.setColor(QPalette::Window, *colorOf(*v));
            w->setPalette(p);
            w->setAutoFillBackground(true);
        }
    }

    // Static so buildRoot can use it for the window itself before any Builder state matters.
    static void applyFont(QWidget* w, const FormObject& o) {
        const FormValue* height = o.find("Font.Height");
        const FormValue* size = o.find("Font.Size");
        const FormValue* style = o.find("Font.Style");
        const FormValue* color = o.find("Font.Color");
        const FormValue* name = o.find("Font.Name");
        // With no font property at all the widget keeps the font it inherits from its parent.
        if (!height && !size && !style && !color && !name) return;
        QFont f = w->font();
        if (name && !name->text.empty()) {
            // The usual dialog faces of the forms' home platform have no metric twins here;
            // Liberation Sans (Arial's metrics) keeps captions within the widths they were
            // laid out for. Other names go to fontconfig as they are.
            static const char* const narrow[] = {"Tahoma", "MS Sans Serif", "Verdana",
                                                 "MS Shell Dlg", "MS Shell Dlg 2"};
            // A face name is matched ignoring case before it is replaced.
            QString family = QString::fromUtf8(name->text);
            for (const char* n : narrow)
                if (same(name->text, n)) family = QStringLiteral("Liberation Sans");
            f.setFamily(family);
        }
        // Font.Height wins over Font.Size; its sign is dropped, so -11 and 11 both give 11 pixels,
        // and the result is kept between 6 and 72.
        if (height && intIn(*height) != 0)
            f.setPixelSize(std::clamp(std::abs(intIn(*height)), 6, 72));
        else if (size && intIn(*size) > 0)
            f.setPointSize(std::clamp(intIn(*size), 4, 72));
        // Each style flag is set explicitly, so an empty set clears bold or italic inherited from
        // the parent.
        if (style && style->kind == ValueKind::Set) {
            f.setBold(hasName(*style, "fsBold"));
            f.setItalic(hasName(*style, "fsItalic"));
            f.setUnderline(hasName(*style, "fsUnderline"));
            f.setStrikeOut(hasName(*style, "fsStrikeOut"));
        }
        w->setFont(f);
        // Text colour covers labels, button captions and edited text alike.
        if (color && colorOf(*color)) {
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, *colorOf(*color));
            p.setColor(QPalette::ButtonText, *colorOf(*color));
            p.setColor(QPalette::Text, *colorOf(*color));
            w->setPalette(p);
        }
    }

    // Tab order within each parent follows TabOrder.
    void finishTabOrder() {
        // Sorted by parent first, so each container's widgets are contiguous, then by TabOrder;
        // the sort is stable, so equal TabOrder values keep the form text order.
        std::stable_sort(tabOrder_.begin(), tabOrder_.end(), [](const auto& a, const auto& b) {
            // Pointers are compared only to group siblings, so the order between containers
            // carries no meaning.
            if (a.first->parentWidget() != b.first->parentWidget())
                return a.first->parentWidget() < b.first->parentWidget();
            return a.second < b.second;
        });
        // Consecutive widgets of the same parent are chained; no chain crosses from one container
        // to another.
        for (size_t i = 1; i < tabOrder_.size(); ++i)
            if (tabOrder_[i - 1].first->parentWidget() == tabOrder_[i].first->parentWidget())
                QWidget::setTabOrder(tabOrder_[i - 1].first, tabOrder_[i].first);
        // Run once now so aligned widgets already have their places when the window is first
        // shown; later, resize and show events keep them current.
        for (auto& [container, layout] : layouts_)
            layout->apply();
    }

    // The window under construction; it outlives the Builder.
    TGenForm& form_;
    std::string connection_;
    // Widget with its TabOrder; the widgets belong to the window, not to this list.
    std::vector<std::pair<QWidget*, int>> tabOrder_;
    // The layouts are owned by their containers; the map only finds and runs them.
    std::map<QWidget*, AlignLayout*> layouts_;
};

}  // namespace

// Converts a mask in the form text to QLineEdit's syntax: "!99/99/0000;1;_" becomes
// "00.00.9999;_", the leading ! dropped, each 9 turned to 0, each 0 to 9 and each / to a dot.
QString translateEditMask(const QString& delphiMask) {
    // "mask;saveLiterals;blank": only the mask and the blank character matter to an editor.
    const QStringList parts = delphiMask.split(QLatin1Char(';'));
    // Parts after the first semicolon are not used except for the third, the blank character.
    const QString mask = parts.value(0);
    // Without a third part, or with an empty one, the blank character is an underscore.
    const QString blank =
        parts.size() > 2 && !parts[2].isEmpty() ? parts[2].left(1) : QStringLiteral("_");
    // Characters with a meaning of their own to QLineEdit; a literal of this set must be escaped
    // so it stays literal.
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!\\;[]{}");
    QString out;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
            case '0':
                out += QLatin1Char('9');
                break;  // digit required
            case '9':
                out += QLatin1Char('0');
                break;  // digit optional
            case '#':
                out += QLatin1Char('#');
                break;
            case 'L':
                out += QLatin1Char('A');
                break;
            case 'l':
                out += QLatin1Char('a');
                break;
            case 'A':
                out += QLatin1Char('N');
                break;
            case 'a':
                out += QLatin1Char('n');
                break;
            case 'C':
                out += QLatin1Char('X');
                break;
            case 'c':
                out += QLatin1Char('x');
                break;
            case '!':
                break;  // leading blanks: no meaning to an editor
            case '/':
                out += QLatin1Char('.');
                break;  // the date separator
            case '<':
                // The pair <> turns case conversion off, which QLineEdit writes as !; a lone <
                // lowercases.
                if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
                    out += QLatin1Char('!');
                    ++i;
                } else {
                    out += QLatin1Char('<');
                }
                break;
            case '>':
                out += QLatin1Char('>');
                break;
            case '\\':
                // The escaped character is copied as a literal, escaped again only if QLineEdit
                // would read it as a mask character; a trailing backslash is dropped.
                if (i + 1 < mask.size()) {
                    ++i;
                    if (qtSpecial.contains(mask[i])) out += QLatin1Char('\\');
                    out += mask[i];
                }
                break;
            case '_':
                // Underscore in the form text stands for a blank, which becomes a literal space
                // here.
                out += QLatin1Char(' ');
                break;
            default:
                // Other characters are literals; H, for instance, is a hex digit to QLineEdit, so
                // it is written as \H.
                if (qtSpecial.contains(c)) out += QLatin1Char('\\');
                out += c;
        }
    }
    // An empty mask gives a null string, which clears QLineEdit's input mask rather than setting
    // one.
    return out.isEmpty() ? QString() : out + QLatin1Char(';') + blank;
}

// Builds the whole window from the parsed form tree; the caller owns the result.
std::unique_ptr<TGenForm> buildDialog(const FormObject& root, const QString& caption,
                                      const std::string& connection) {
    // Made without a parent; if building throws, the unique_ptr deletes the half-built window and
    // everything under it.
    auto form = std::make_unique<TGenForm>();
    // The Builder lives only for this statement; everything it made belongs to the window by then.
    Builder(*form, connection).buildRoot(root, caption);
    return form;
}

}  // namespace kelvo::dialogs

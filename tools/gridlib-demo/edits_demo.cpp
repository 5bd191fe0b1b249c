// gridlib-demo --edits: one advanced edit per kind over an in-memory record, in the client's
// form and, below, the report server's earlier form. --screenshot FILE.png pictures the window
// offscreen; --drop calendar|list|filter|report-calendar|report-list opens that drop-down (the
// filter types "м" into the pick list; report-* are the earlier form's) and draws it into the
// picture.
#include "edits_demo.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>
#include <string>

#include "advanced_edit.h"
#include "message_box.h"
#include "pick_list_popup.h"
#include "popup_calendar.h"

using namespace zentra;
using zentra::data::FieldDef;
using zentra::data::FieldKind;
using zentra::data::Value;
using zentra::edits::EditType;
using zentra::edits::TAdvancedEdit;

namespace {

// Builds a one-row in-memory record with one field per edit kind. FCODE starts as an empty Value,
// so the required-field edit opens empty. The FCREATED time part is 9 h 30 min 15 s counted in
// milliseconds: ((9*60+30)*60+15)*1000 = 34,215,000.
std::unique_ptr<data::MemoryDataSet> orderRecord() {
    auto ds = std::make_unique<data::MemoryDataSet>(std::vector<FieldDef>{
        FieldDef{"FNAME", "", FieldKind::Text, 40}, FieldDef{"FUNIT", "", FieldKind::Integer},
        FieldDef{"FGROUP", "", FieldKind::Integer}, FieldDef{"FDATE", "", FieldKind::Date},
        FieldDef{"FCREATED", "", FieldKind::DateTime}, FieldDef{"FSUM", "", FieldKind::Float, 0, 2},
        FieldDef{"FCLIENT", "", FieldKind::Text, 60}, FieldDef{"FCODE", "", FieldKind::Text, 20}});
    // FGROUP holds 12 and FUNIT holds 2. Both are store values that groupList and units provide,
    // so the two pick-list edits start on an existing entry.
    ds->setInitialRows({{Value("Краска фасадная белая"), Value(2), Value(12),
                         Value(text::Date::fromYmd(2026, 12, 14)),
                         Value(text::DateTime{text::Date::fromYmd(2026, 12, 13),
                                              ((9 * 60 + 30) * 60 + 15) * 1000}),
                         Value(1234567.5), Value("ООО \"Стройдвор\""), Value()}});
    return ds;
}

// Rows for the etPickListDB edits. The client-form group edit and the report-server group edit
// both point at this one set, so it must outlive the window; runEditsDemo keeps it until it
// returns.
std::unique_ptr<data::MemoryDataSet> groupList() {
    auto ds = std::make_unique<data::MemoryDataSet>(std::vector<FieldDef>{
        FieldDef{"ID", "", FieldKind::Integer}, FieldDef{"NAME", "", FieldKind::Text, 40}});
    ds->setInitialRows({{Value(11), Value("Лакокрасочные материалы")},
                        {Value(12), Value("Малярный инструмент")},
                        {Value(13), Value("Крепёж")},
                        {Value(14), Value("Сухие смеси")}});
    return ds;
}

// Each entry is a store value, a short name and a full name. Several short names begin with "м",
// so the "filter" drop has more than one match to show.
grid::PickList units() {
    return {{"1", "шт.", "Штука"},          {"2", "л", "Литр"},
            {"3", "кг", "Килограмм"},       {"4", "м", "Метр"},
            {"5", "м²", "Метр квадратный"}, {"6", "уп.", "Упаковка"},
            {"7", "меш.", "Мешок"}};
}

}  // namespace

// main hands over the whole argv once --edits appears anywhere, so this parses again and skips
// --edits itself. Any other unknown flag, or --screenshot or --drop given without a value, prints
// usage and returns 2.
int runEditsDemo(int argc, char** argv) {
    std::string shot, drop;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc) {
            shot = argv[++i];
        } else if (a == "--drop" && i + 1 < argc) {
            drop = argv[++i];
        } else if (a != "--edits") {
            std::fprintf(stderr,
                         "usage: gridlib-demo --edits [--screenshot FILE.png "
                         "[--drop calendar|list|filter|report-calendar|report-list]]\n");
            return 2;
        }
    }
    // The platform must be chosen before QApplication is constructed. A QT_QPA_PLATFORM the user
    // already set is kept.
    if (!shot.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Set after QApplication, which may set the C locale from the environment. This keeps
    // C-library number text using a dot.
    std::setlocale(LC_NUMERIC, "C");
    auto ds = orderRecord();
    auto groups = groupList();
    // The record is opened before any edit binds to its fields below.
    ds->open();

    QWidget win;
    win.setWindowTitle(QStringLiteral("Поля ввода"));
    auto* outer = new QVBoxLayout(&win);
    auto* box = new QGroupBox(QStringLiteral("Заказ"), &win);
    auto* form = new QFormLayout(box);
    outer->addWidget(box);
    // The error handler shared by every edit. An offscreen run prints the message instead of
    // opening a modal box that would stall a screenshot run.
    auto sink = [&win](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
                std::fprintf(stderr, "%s\n", ex.what());
            } else {
                gridlib::showMessage(&win, gridlib::MessageKind::Error, QStringLiteral("Ошибка"),
                                     QString::fromUtf8(ex.what()));
            }
        }
    };
    // Adds a client-form edit by default. With a null field the edit stays unbound, and the
    // callers give it text directly.
    auto add = [&](QFormLayout* f, const QString& label, EditType t, const char* field,
                   edits::EditForm kind = edits::EditForm::Client) {
        auto* e = new TAdvancedEdit(f->parentWidget(), kind);
        e->setEditType(t);
        e->setErrorSink(sink);
        e->setMinimumWidth(260);
        e->setFixedHeight(20);
        if (field) e->setDataField(ds.get(), field);
        f->addRow(label, e);
        return e;
    };
    add(form, QStringLiteral("Наименование (текст)"), EditType::etText, "FNAME");
    // Built by hand rather than through add, so its pick list is filled before setEditType and
    // setDataField run. It gets no minimum width.
    auto* unit = new TAdvancedEdit(box);
    unit->pickList() = units();
    unit->setEditType(EditType::etPickList);
    unit->setErrorSink(sink);
    unit->setFixedHeight(20);
    unit->setDataField(ds.get(), "FUNIT");
    form->addRow(QStringLiteral("Единица (список)"), unit);
    auto* group = new TAdvancedEdit(box);
    // The query set is assigned before the edit type is set and before the edit is bound to
    // FGROUP.
    group->pickListDataSet.dataSet = groups.get();
    group->setEditType(EditType::etPickListDB);
    group->setErrorSink(sink);
    group->setFixedHeight(20);
    group->setDataField(ds.get(), "FGROUP");
    form->addRow(QStringLiteral("Группа (список из запроса)"), group);
    auto* date = add(form, QStringLiteral("Дата поставки (дата)"), EditType::etDate, "FDATE");
    add(form, QStringLiteral("Создан (дата и время)"), EditType::etDateTime, "FCREATED");
    add(form, QStringLiteral("Сумма (сумма)"), EditType::etAmount, "FSUM");
    auto* client =
        add(form, QStringLiteral("Клиент (справочник)"), EditType::etSelectVoc, "FCLIENT");
    client->setVisibleFindBtn(true);
    // The find button writes a fixed client name into the edit instead of opening a directory.
    client->onSelectClick = [client] { client->setText(QStringLiteral("ИП Сидоров")); };
    auto* code = add(form, QStringLiteral("Код (обязательное поле)"), EditType::etText, "FCODE");
    // Marks the field as required; FCODE starts empty in the record.
    code->notEmpty = true;
    auto* pass = add(form, QStringLiteral("Пароль"), EditType::etText, nullptr);
    pass->setPasswordChar(QStringLiteral("*"));
    pass->setText(QStringLiteral("secret"));
    // Turns the flat look off, giving the edit a sunken frame.
    auto* sunk = add(form, QStringLiteral("Сумма, объёмная рамка"), EditType::etAmount, nullptr);
    sunk->setFlat(false);
    sunk->setText(QStringLiteral("99.5"));
    auto* round = add(form, QStringLiteral("Скруглённые углы"), EditType::etText, nullptr);
    // The corner colour matches the window background, so the rounded corners blend into it.
    round->roundRectColor = win.palette().color(QPalette::Window);
    round->setText(QStringLiteral("Цвет углов под фон"));

    // The report server's earlier form of the edits. Both are unbound and get their text directly.
    auto* oldBox = new QGroupBox(QStringLiteral("Диалог параметров отчета (прежняя форма)"), &win);
    auto* oldForm = new QFormLayout(oldBox);
    outer->addWidget(oldBox);
    auto* oldDate = add(oldForm, QStringLiteral("Дата отчета"), EditType::etDate, nullptr,
                        edits::EditForm::ReportServer);
    oldDate->setText(QStringLiteral("01.12.2026"));
    auto* oldGroup = add(oldForm, QStringLiteral("Группа"), EditType::etPickListDB, nullptr,
                         edits::EditForm::ReportServer);
    oldGroup->pickListDataSet.dataSet = groups.get();
    // 13 is one of the IDs in groupList.
    oldGroup->setText(QStringLiteral("13"));

    win.resize(520, 600);  // room for a drop-down of the last rows in the picture
    win.show();
    // Without --screenshot the window runs interactively and --drop is ignored.
    if (shot.empty()) return app.exec();

    // Lets the shown window finish layout before any focus or drop-down.
    app.processEvents();
    QWidget* popup = nullptr;
    if (drop == "calendar") {
        // Focus first, then let the focus-in event be handled, then open the calendar.
        date->setFocus();
        app.processEvents();
        date->dropDown();
        popup = date->calendar();
    } else if (drop == "list") {
        unit->setFocus();
        app.processEvents();
        unit->dropDown();
        popup = unit->pickListPopup();
    } else if (drop == "filter") {
        unit->setFocus();
        app.processEvents();
        unit->inner()->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("м"));
        QApplication::sendEvent(unit->inner(), &key);
        popup = unit->pickListPopup();
    } else if (drop == "report-calendar" || drop == "report-list") {
        // report-list opens the group edit; report-calendar opens the date edit.
        TAdvancedEdit* e = drop == "report-list" ? oldGroup : oldDate;
        e->setFocus();
        app.processEvents();
        e->dropDown();
        // A date edit yields its calendar; otherwise the pick-list popup is taken.
        popup = e->calendar() ? static_cast<QWidget*>(e->calendar()) : e->pickListPopup();
    } else if (!drop.empty()) {
        std::fprintf(stderr, "gridlib-demo: unknown drop-down %s\n", drop.c_str());
        return 2;
    }
    app.processEvents();
    QPixmap pm = win.grab();
    if (popup) {
        // A drop-down is a window of its own: drawn into the picture where it stands.
        QPainter p(&pm);
        // The popup's top-left is mapped to global and then to window coordinates. For example, a
        // popup at global (300,400) over a window client area at (100,100) lands at (200,300) in
        // the picture.
        p.drawPixmap(win.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    // A failed write returns 1; a written picture returns 0.
    if (!pm.save(QString::fromStdString(shot), "PNG")) {
        std::fprintf(stderr, "gridlib-demo: cannot write %s\n", shot.c_str());
        return 1;
    }
    return 0;
}

// Times the typing filter of a pick-list edit: keys typed one by one into a TAdvancedEdit whose
// list holds N items (default 10,000), each key refilling the popup that follows the typing,
// and the bare filter pass without the widget. Prints the slowest and the median key.
//   bench-forms-filter [N]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "advanced_edit.h"

using namespace zentra;

namespace {

// Names like a catalogue's: a few common first words, so short prefixes match many items.
grid::PickList makeItems(int n) {
    static const char* first[] = {"Краска", "Кисть", "Клей",      "Гвозди", "Шуруп",  "Грунтовка",
                                  "Лак",    "Валик", "Шпатлёвка", "Эмаль",  "Дюбель", "Лента"};
    static const char* second[] = {"белая",    "фасадная", "универсальный", "строительный",
                                   "малярная", "синяя",    "по металлу",    "для дерева"};
    std::vector<grid::PickListItem> items;
    items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string name =
            std::string(first[i % 12]) + " " + second[(i / 12) % 8] + " №" + std::to_string(i);
        items.push_back({std::to_string(i + 1), name, name});
    }
    grid::PickList list;
    list.setItems(std::move(items));
    return list;
}

// Processor time of this thread in milliseconds: on a loaded machine the wall clock also counts
// the time other programs had the processor.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QWidget form;
    auto* ed = new edits::TAdvancedEdit(&form);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    ed->resize(300, 20);
    ed->pickList() = makeItems(n);
    ed->setEditType(edits::EditType::etPickList);
    // Bound, as on a form: an unbound pick list is read-only.
    data::MemoryDataSet ds({data::FieldDef{"UNIT", "", data::FieldKind::Integer}});
    ds.setInitialRows({{data::Value(1)}});
    ds.open();
    ed->setDataField(&ds, "UNIT");
    form.resize(320, 80);
    form.show();
    form.activateWindow();
    app.processEvents();

    // The widget: focus, then "Кра" typed key by key, erased, and typed again ("к" matches a
    // third of the list, so the first key refills the largest popup).
    const QString word = QStringLiteral("Краска б");
    std::vector<double> perKey, perKeyCpu;
    int shown = 0;
    for (int round = 0; round < 3; ++round) {
        ed->setFocus();
        app.processEvents();
        ed->inner()->selectAll();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(ed->inner(), &del);
        for (QChar c : word) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = cpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(ed->inner(), &press);
            app.processEvents();
            perKey.push_back(t.nsecsElapsed() / 1e6);
            perKeyCpu.push_back(cpuMs() - cpu0);
            shown = ed->pickListPopup() ? ed->pickListPopup()->list()->count() : 0;
        }
        other->setFocus();
        app.processEvents();
    }
    // The very first key also creates the first popup window of the process and loads its
    // fonts; it is shown apart from the keys of a running program.
    const std::vector<double> warm(perKey.begin() + 1, perKey.end());
    const std::vector<double> warmCpu(perKeyCpu.begin() + 1, perKeyCpu.end());
    std::printf(
        "filter, %d-item pick list, widget: %zu keys; wall median %.2f ms, slowest %.2f "
        "ms; processor median %.2f ms, slowest %.2f ms; first key of the process %.2f ms "
        "wall, %.2f ms processor (last popup %d rows; goal < 20 ms)\n",
        n, perKey.size(), median(warm), *std::max_element(warm.begin(), warm.end()),
        median(warmCpu), *std::max_element(warmCpu.begin(), warmCpu.end()), perKey.front(),
        perKeyCpu.front(), shown);

    // The bare filter pass over the folded texts.
    const edits::PickListFilter filter(ed->pickList());
    std::vector<double> bare;
    for (const char* typed : {"к", "кр", "кра", "краска б", "ш", "zz"}) {
        QElapsedTimer t;
        t.start();
        const auto hits = filter.matching(typed);
        bare.push_back(t.nsecsElapsed() / 1e6);
        (void)hits;
    }
    std::printf("filter, %d-item pick list, bare pass: median %.3f ms, slowest %.3f ms\n", n,
                median(bare), *std::max_element(bare.begin(), bare.end()));
    return 0;
}

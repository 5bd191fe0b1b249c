// Quick reports from the main window: each of the three lists prints what it shows (its visible
// columns with their titles, widths and pick lists) and the group tree prints its groups with
// their counts, through the report generator of the program folder.
#include <QAction>
#include <QTreeView>

#include "dbgrid_ex.h"
#include "directory_tree_model.h"
#include "main_window.h"
#include "qt_ui.h"
#include "quick_print.h"
#include "quick_tree.h"
#include "report_printer.h"
#include "sql_dataset.h"

namespace zentra::app {

namespace {

// The report generator's "library not found" message goes to the window's message box.
class BoxPrinterUi : public orders::IPrinterUi {
  public:
    explicit BoxPrinterUi(UserInterface& ui) : ui_(ui) {}
    void showError(const std::string& caption, const std::string& text) override {
        ui_.message(caption, text);
    }

  private:
    UserInterface& ui_;
};

// The grid's visible columns as the report prints them, in display order.
std::vector<orders::QuickPrintColumn> shownColumns(grid::DBGridEx& g) {
    std::vector<orders::QuickPrintColumn> out;
    for (int i = 0; i < g.columnCount(); ++i) {
        const grid::GridColumn& c = g.column(i);
        if (!c.visible() || c.fieldName.isEmpty()) continue;
        orders::QuickPrintColumn s;
        s.title = c.title.caption.join(' ').toStdString();
        if (s.title.empty()) s.title = c.fieldName.toStdString();
        s.field = c.fieldName.toStdString();
        s.width = c.width();
        for (const grid::PickListItem& item : c.pickList.items())
            s.pickList.emplace_back(item.storeValue, item.displayText);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// One "Быстрый отчет" item in the popup menu of each list and of the group tree.
void TfMain::addQuickReportActions() {
    auto forGrid = [this](grid::DBGridEx* g, const char* name, QString title) {
        auto* a = new QAction(QStringLiteral("Быстрый отчет..."), this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, g, title] { quickReportOfGrid(*g, title); });
        g->popupActions.push_back(a);
    };
    forGrid(dbgProducts, "aQuickReportProducts", QStringLiteral("Товары"));
    forGrid(dbgFolderProducts, "aQuickReportBasket", QStringLiteral("Корзина"));
    forGrid(dbgOrders, "aQuickReportOrders", QStringLiteral("Заказы"));
    auto* tree = new QAction(QStringLiteral("Быстрый отчет..."), this);
    tree->setObjectName("aQuickReportTree");
    connect(tree, &QAction::triggered, this, [this] { quickReportOfTree(); });
    vstDirectory->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstDirectory->addAction(tree);
}

// Prints the grid's data set as it is shown; `resultFile` writes it without a window.
void TfMain::quickReportOfGrid(grid::DBGridEx& g, const QString& title,
                               const std::string& resultFile) {
    data::DataSet* ds = g.dataSet();
    if (!ds || !ds->isOpen()) return;
    try {
        BoxPrinterUi box(ui_);
        orders::ReportPrinter printer(folders_.home, box);
        kvauto::Object report = printer.createReportObject();
        if (!report) return;  // the library is missing: its message was shown
        orders::QuickPrintRequest request;
        request.title = title.toStdString();
        request.resultFile = resultFile;
        orders::quickPrintDataSet(report, *ds, shownColumns(g), request);
    } catch (const std::exception& e) {
        ui_.message("Ошибка", e.what());
    }
}

// Prints the group tree: the group names with their product counts.
void TfMain::quickReportOfTree(const std::string& resultFile) {
    try {
        BoxPrinterUi box(ui_);
        orders::ReportPrinter printer(folders_.home, box);
        kvauto::Object report = printer.createReportObject();
        if (!report) return;
        // The group name makes the tree text (placement 0); the count gets its own column.
        orders::QuickTreeColumn name;
        name.caption = "Группа";
        name.field = "NAME";
        name.modelColumn = 0;
        name.placement = 0;
        orders::QuickTreeColumn count;
        count.caption = "Товаров";
        count.field = "COUNT";
        count.modelColumn = 1;
        count.alignment = 1;
        orders::QuickPrintRequest request;
        request.title = "Группы товаров";
        request.resultFile = resultFile;
        orders::quickPrintTree(report, *treeModel_, "Группа", {name, count}, request);
    } catch (const std::exception& e) {
        ui_.message("Ошибка", e.what());
    }
}

}  // namespace zentra::app

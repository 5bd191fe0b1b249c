// kelvo-view FILE.sf [--screenshot OUT.png]: a print grid file in the sheet view, with printing,
// PDF export and saving. --screenshot lays the window out offscreen at 1000 x 700, renders the
// sheet view alone (headers included, scrolled to A1) into a PNG and exits.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <clocale>
#include <cstdlib>
#include <iostream>

#include "document/cell_ref.h"
#include "document/grid_stream.h"
#include "document/kelvo_grid.h"
#include "document/view/paging.h"
#include "document/view/qt/cell_dialogs.h"
#include "document/view/qt/expression_editor.h"
#include "document/view/qt/page_windows.h"
#include "document/view/qt/print_output.h"
#include "document/view/qt/print_window.h"
#include "document/view/qt/qt_canvas.h"
#include "document/view/qt/sheet_widget.h"

using namespace zentra::report;

namespace {

int usage() {
    std::cerr << "usage: kelvo-view FILE.sf [--screenshot OUT.png] [--screenshot-preview OUT.png]\n"
                 "                [--screenshot-setup OUT.png] [--screenshot-format OUT.png]\n"
                 "                [--screenshot-sizes OUT.png] [--screenshot-functions OUT.png]\n";
    return 2;
}

// The main window: the sheet view with its menu and a status line naming the current cell.
class ViewWindow : public QMainWindow {
  public:
    ViewWindow(TKelvoGrid& grid, QString path) : grid_(grid), path_(std::move(path)) {
        setWindowTitle(QStringLiteral("KelvoReport - ") + path_);
        sheet_ = new TSheetWidget(grid_, this);
        setCentralWidget(sheet_);
        status_ = new QLabel(this);
        statusBar()->addWidget(status_, 1);
        sheet_->OnCellEnter = [this] { showCurrent(); };
        sheet_->OnChange = [this] { showPages(); };

        QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
        QAction* save = file->addAction(QStringLiteral("Сохранить"), this, [this] { saveFile(); });
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        QAction* print = file->addAction(QStringLiteral("Печать..."), this,
                                         [this] { PrintWithDialog(this, grid_); });
        print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        file->addAction(QStringLiteral("Экспорт в PDF..."), this, [this] { exportPdf(); });
        file->addSeparator();
        file->addAction(QStringLiteral("Закрыть"), this, [this] { close(); });
        file->insertAction(print,
                           file->addAction(QStringLiteral("Параметры страницы..."), this, [this] {
                               TPageSetupDialog d(grid_, this);
                               if (d.exec() == QDialog::Accepted) showPages();
                           }));
        file->insertAction(
            print, file->addAction(QStringLiteral("Предварительный просмотр..."), this, [this] {
                TPreviewWindow p(grid_, this);
                p.showMaximized();
                p.exec();
                showPages();
            }));
        QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
        edit->addAction(QStringLiteral("Поиск"), this, [this] { sheet_->FindDialog(); });
        edit->addAction(QStringLiteral("Удаление ячеек..."), this,
                        [this] { sheet_->DeleteCellsDialog(); });
        edit->addSeparator();
        edit->addAction(QStringLiteral("Формат ячеек ..."), sheet_, &TSheetWidget::formatCells);
        edit->addAction(QStringLiteral("Размер ячеек"), sheet_, &TSheetWidget::cellSizes);
        edit->addAction(QStringLiteral("Редактор функций"), this,
                        [this] { sheet_->FunctionEditor(); });
        QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
        QAction* lines = view->addAction(QStringLiteral("Скрыть сетку"));
        lines->setCheckable(true);
        connect(lines, &QAction::toggled, this, [this](bool on) { sheet_->SetGridLines(!on); });
        QAction* raw = view->addAction(QStringLiteral("Исходные данные"));
        raw->setCheckable(true);
        connect(raw, &QAction::toggled, this, [this](bool on) { sheet_->SetRawData(on); });
        showPages();
        showCurrent();
    }
    TSheetWidget* Sheet() { return sheet_; }

  private:
    void showPages() {
        sheet_->SetPages(ComputePages(grid_, PageGeometryOf(grid_.GetPageSettings())));
    }
    void showCurrent() {
        TCellHandle c = grid_.GetActiveCell();
        status_->setText(QString::fromStdString(ColumnName(grid_.ActiveCol)) +
                         QString::number(grid_.ActiveRow + 1) + QStringLiteral("   ") +
                         FromCp1251(c.Text()));
    }
    void saveFile() {
        try {
            SaveGridFile(grid_, path_.toStdString());
            statusBar()->showMessage(QStringLiteral("Сохранено"), 3000);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, QStringLiteral("KelvoReport"), QString::fromUtf8(e.what()));
        }
    }
    void exportPdf() {
        const QString out = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в PDF"), {},
                                                         QStringLiteral("PDF (*.pdf)"));
        if (out.isEmpty()) return;
        const TPrintOutcome r = ExportPdf(grid_, out.toStdString(), {});
        if (!r.Ok)
            QMessageBox::warning(this, QStringLiteral("KelvoReport"),
                                 QString::fromStdString(r.Message));
    }

    TKelvoGrid& grid_;
    QString path_;
    TSheetWidget* sheet_;
    QLabel* status_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string file, shot, previewShot, setupShot, formatShot, sizesShot, functionsShot;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc)
            shot = argv[++i];
        else if (a == "--screenshot-preview" && i + 1 < argc)
            previewShot = argv[++i];
        else if (a == "--screenshot-setup" && i + 1 < argc)
            setupShot = argv[++i];
        else if (a == "--screenshot-format" && i + 1 < argc)
            formatShot = argv[++i];
        else if (a == "--screenshot-sizes" && i + 1 < argc)
            sizesShot = argv[++i];
        else if (a == "--screenshot-functions" && i + 1 < argc)
            functionsShot = argv[++i];
        else if (file.empty() && !a.empty() && a[0] != '-')
            file = a;
        else
            return usage();
    }
    if (file.empty()) return usage();
    const bool shots = !shot.empty() || !previewShot.empty() || !setupShot.empty() ||
                       !formatShot.empty() || !sizesShot.empty() || !functionsShot.empty();
    if ((shots || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TKelvoGrid grid;
    try {
        LoadGridFile(grid, file);
    } catch (const std::exception& e) {
        std::cerr << "kelvo-view: " << file << ": " << e.what() << "\n";
        return 1;
    }
    ViewWindow w(grid, QString::fromStdString(file));
    w.resize(1000, 700);
    if (shots) {
        // Pictures of the windows, laid out offscreen: the sheet view alone, the preview of the
        // first page at 1000 x 700, the page settings dialog.
        auto save = [](QWidget& widget, const std::string& out) {
            if (out.empty()) return true;
            if (widget.grab().save(QString::fromStdString(out), "PNG")) return true;
            std::cerr << "kelvo-view: cannot write " << out << "\n";
            return false;
        };
        w.setAttribute(Qt::WA_DontShowOnScreen);
        w.show();
        w.Sheet()->ScrollTo(0, 0);
        QApplication::processEvents();
        bool ok = save(*w.Sheet(), shot);
        if (!previewShot.empty()) {
            TPreviewWindow p(grid, &w);
            p.setAttribute(Qt::WA_DontShowOnScreen);
            p.resize(1000, 700);
            p.show();
            QApplication::processEvents();
            p.SetZoom(0);
            QApplication::processEvents();
            ok = save(p, previewShot) && ok;
        }
        if (!setupShot.empty()) {
            TPageSetupDialog d(grid, &w);
            d.setAttribute(Qt::WA_DontShowOnScreen);
            d.show();
            QApplication::processEvents();
            ok = save(d, setupShot) && ok;
        }
        // The cell dialogs over cell A1.
        auto dialogShot = [&](QDialog& d, const std::string& out) {
            d.setAttribute(Qt::WA_DontShowOnScreen);
            d.show();
            QApplication::processEvents();
            ok = save(d, out) && ok;
        };
        if (!formatShot.empty()) {
            TFormatCellsDialog d(grid, &w);
            dialogShot(d, formatShot);
        }
        if (!sizesShot.empty()) {
            TCellSizeDialog d(grid, &w);
            dialogShot(d, sizesShot);
        }
        if (!functionsShot.empty()) {
            TExpressionEditor d(grid, &w);
            dialogShot(d, functionsShot);
        }
        return ok ? 0 : 1;
    }
    w.show();
    return QApplication::exec();
}

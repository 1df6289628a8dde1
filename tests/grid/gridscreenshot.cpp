// grid_screenshot: draws the member list grid as the member page sets it
// up (stored "vipinfo" layout, totals footer, shading, 状态 as a pick list)
// with the grid menu open, and saves the screen as a PNG. Run under an X
// server (xvfb-run) so that the popup menu is on the picture:
//   xvfb-run -s "-screen 0 1000x600x24" grid_screenshot docs/screens/grid-menu.png
#include "datagrid.h"
#include "gridlayout.h"
#include "gridmenu.h"
#include "tallyonapplication.h"
#include "testdb.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using namespace tallyon;

int main(int argc, char **argv)
{
    // The application object is built before any widget or timer, because Qt needs it in place
    // before windows are created or the event loop runs.
    TallyonApplication app(argc, argv);
    // argv[1] is the only argument and gives the PNG path; without it the program exits with 2 and
    // draws nothing.
    if (argc < 2) {
        std::fprintf(stderr, "usage: grid_screenshot OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    test::TestDb db;
    auto service = db.open();
    // Each row holds name, short name, telephone, class, balance and the invalid flag; the balance
    // and the flag go into the SQL unquoted, so they are stored as numbers, and two rows are
    // marked invalid.
    const char *members[][6] = {
        {"张伟", "zw", "13800000001", "金卡会员", "128.5", "0"},  {"王芳", "wf", "13800000002", "银卡会员", "356", "0"},
        {"李娜", "ln", "13800000003", "普通会员", "88.8", "0"},    {"刘洋", "ly", "13800000004", "钻石会员", "520", "0"},
        {"陈静", "cj", "13800000005", "金卡会员", "96", "1"},     {"杨磊", "yl", "13800000006", "普通会员", "12.5", "0"},
        {"赵敏", "zm", "13800000007", "银卡会员", "430", "0"},     {"黄强", "hq", "13800000008", "普通会员", "0", "0"},
        {"周杰", "zj", "13800000009", "金卡会员", "210", "0"},    {"吴婷", "wt", "13800000010", "银卡会员", "275.25", "1"},
        {"徐明", "xm", "13800000011", "普通会员", "66", "0"},      {"孙丽", "sl", "13800000012", "钻石会员", "880", "0"},
    };
    // n counts from 1. For n = 3 the row gets wxid 'wx3', score 30 and regdate '2024-03-03
    // 10:13:00'. For n = 12 the zero pad is dropped, giving '2024-03-12 10:22:00'.
    int n = 0;
    for (const auto &m : members) {
        ++n;
        service->execute(std::string("INSERT INTO wxVIPcard(wxid, cus_name, cus_short, cus_tel, class_name, balances, "
                                     "score, regdate, invalid, nickname, cus_addr) VALUES('wx")
                         + std::to_string(n) + "', '" + m[0] + "', '" + m[1] + "', '" + m[2] + "', '" + m[3] + "', "
                         + m[4] + ", " + std::to_string(n * 10) + ", '2024-03-" + (n < 10 ? "0" : "")
                         + std::to_string(n) + " 10:" + std::to_string(10 + n) + ":00', " + m[5] + ", '" + m[0]
                         + "', '幸福路" + std::to_string(n) + "号')");
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("会员管理"));
    window.setGeometry(0, 0, 940, 470);
    window.setStyleSheet(QStringLiteral("QWidget#page { background: white; }"));
    auto *grid = new DataGrid(&window);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setGeometry(0, 0, 940, 470);
    auto *menu = new GridMenu;
    menu->attachTo(&window);

    ClientDataSet cds;
    grid->setDataRowHeight(26);
    grid->setTitleHeight(24);
    // The stored "vipinfo" layout decides the columns, so the invalid column's index is only known
    // after this call.
    LoadGridLayout(*service, *grid, QStringLiteral("vipinfo"), menu->menu());
    const int invalid = grid->columnOfField(QStringLiteral("invalid"));
    // col is a copy. Editing it changes nothing until setColumn writes it back at the same index.
    // Key "0" pairs with 生效 and "1" with 失效, so the flag shows as text and not as a check box.
    GridColumn col = grid->column(invalid);
    col.checkBoxes = false;
    col.keyList = {QStringLiteral("0"), QStringLiteral("1")};
    col.pickList = {QStringLiteral("生效"), QStringLiteral("失效")};
    col.buttonStyle = ColumnButtonStyle::Auto;
    grid->setColumn(invalid, col);
    grid->setAllowEdit(false);
    grid->setMultiSelect(true);
    grid->setIndicator(true);
    grid->setAutoSortMarking(true);
    grid->setFooterRowCount(1);
    QFont footerFont(QStringLiteral("宋体"));
    footerFont.setPixelSize(15);
    footerFont.setBold(true);
    grid->setFooterFont(footerFont);

    // The totals read cds: a count over cus_name and sums over balances and score. The footer
    // handler fills each footer cell from its column's field and from whether it is the first
    // visible column. The lambda holds sums and grid by reference, and both live until main
    // returns.
    GridSumList sums(&cds);
    sums.addItem(SumKind::Count, QStringLiteral("cus_name"));
    sums.addItem(SumKind::Sum, QStringLiteral("balances"));
    sums.addItem(SumKind::Sum, QStringLiteral("score"));
    grid->setFooterParamsHandler([&](int c, FooterCell &cell) {
        fillTotalsFooter(sums, grid->column(c).fieldName, grid->isFirstVisibleColumn(c), cell);
    });
    // Every fifth row is shaded: with 0-based rows, (row + 1) % 5 == 0 picks rows 4 and 9 of the
    // twelve.
    grid->setCellParamsHandler([](int row, int, CellParams &p) {
        p.background = (row + 1) % 5 == 0 ? QColor(237, 238, 241) : QColor(Qt::white);
    });
    // The handlers are set before the data arrives, so the first paint already has totals and
    // shading.
    cds.loadPacket(service->query(" SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000' ORDER BY row_id"));
    grid->setDataSet(&cds);
    // The vertical scroll bar is shown only when there are more than 13 records; with 12 rows it
    // stays hidden.
    grid->setVerticalScrollBarShown(cds.recordCount() > 13);
    cds.moveTo(3);
    // The selection covers rows 2–5 and columns 1–5 and replaces any earlier selection.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(2, 1), grid->model()->index(5, 5)),
                                   QItemSelectionModel::ClearAndSelect);

    window.show();
    window.activateWindow();
    grid->setFocus();

    // status stays 1 unless the grab is saved, so a run that never reaches the save reports
    // failure.
    int status = 1;
    // The 400 ms wait lets the window appear before the menu pops up at the centre of cell (4, 4),
    // mapped from viewport to screen coordinates. The next 600 ms give the menu time to show
    // before the grab.
    QTimer::singleShot(400, [&] {
        menu->menu()->popup(grid->viewport()->mapToGlobal(grid->visualRect(grid->model()->index(4, 4)).center()));
        QTimer::singleShot(600, [&] {
            // The menu can reach past the window, so the area grabbed is the union of the window
            // frame and the menu. grabWindow(0, …) takes that rectangle from the whole screen.
            const QRect area = window.frameGeometry().united(menu->menu()->geometry());
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                              area.height());
            status = shot.save(output) ? 0 : 1;
            menu->menu()->close();
            // Quitting ends app.exec(), and main returns the status set just before.
            app.quit();
        });
    });
    app.exec();
    return status;
}

// catalog_screenshots: pictures of the catalog tree with an edit in
// progress and of the three statistics charts, for docs/screens/. Run under
// a display (xvfb-run -a), with the output folder as the argument. Uses a
// scratch database with sample rows and a fixed date, so the pictures do
// not change from run to run.
#include "catalogtreemodel.h"
#include "catalogtreeview.h"
#include "programcontext.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfrconutils.h"
#include "tfrfindnotes.h"
#include "value.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

using namespace tallyon;

namespace {

// Replaces the whole catalog with nine rows: two groups with class_flag 1 and price 0, three
// priced items under each, and one priced top-level item. Each item's code starts with its group's
// code, e.g. 002002 under 002.
void sampleCatalog(DataService &service)
{
    service.execute("DELETE FROM wxNotes");
    const char *rows[][5] = {
        {"001", "洗车服务", "0", "", "1"},  {"001001", "普通洗车", "30", "次", "0"},
        {"001002", "精洗", "60", "次", "0"}, {"001003", "打蜡", "80", "次", "0"},
        {"002", "洗衣", "0", "", "1"},      {"002001", "衬衫", "12.5", "件", "0"},
        {"002002", "外套", "25", "件", "0"}, {"002003", "羽绒服", "45", "件", "0"},
        {"003", "会员卡工本费", "10", "张", "0"},
    };
    // The row texts hold no quotes; the price column goes in unquoted, as a number.
    for (const auto &r : rows)
        service.execute(std::string("INSERT INTO wxNotes(class_no,class_name,price,unit,class_flag) VALUES('") + r[0]
                        + "','" + r[1] + "'," + r[2] + ",'" + r[3] + "','" + r[4] + "')");
}

// Eighteen bills from 2025-06 to 2026-03, read against the clock main fixes at 2026-03-15 12:00.
// One bill has no class and one has neither name nor class.
void sampleBills(DataService &service)
{
    service.execute("DELETE FROM wxconsumer");
    struct Bill {
        const char *name;
        const char *cls;
        double amount;
        const char *date;
    };
    const Bill bills[] = {
        {"张伟", "金卡", 320, "2026-03-01 10:00:00"},   {"王芳", "银卡", 86.5, "2026-03-02 11:00:00"},
        {"李娜", "金卡", 150, "2026-03-03 09:30:00"},   {"刘洋", "普通会员", 45, "2026-03-03 15:00:00"},
        {"陈静", "银卡", 210, "2026-03-05 14:00:00"},   {"杨帆", nullptr, 30, "2026-03-06 16:00:00"},
        {"赵磊", "金卡", 480, "2026-03-08 10:00:00"},   {"黄敏", "普通会员", 60, "2026-03-09 12:00:00"},
        {"周杰", "银卡", 125, "2026-03-10 18:00:00"},   {"吴霞", "金卡", 260, "2026-03-12 10:00:00"},
        {"张伟", "金卡", 95, "2026-03-13 10:00:00"},    {nullptr, nullptr, 25, "2026-03-14 10:00:00"},
        {"王芳", "银卡", 140, "2026-01-10 10:00:00"},   {"徐明", "金卡", 530, "2026-01-22 10:00:00"},
        {"孙丽", "普通会员", 75, "2026-02-05 10:00:00"}, {"马超", "银卡", 220, "2026-02-18 10:00:00"},
        {"朱婷", "金卡", 390, "2025-11-03 10:00:00"},   {"胡斌", "银卡", 180, "2025-06-03 10:00:00"},
    };
    // Wraps a text in single quotes, or yields the bare word NULL for a null pointer, so missing
    // names and classes are stored as SQL NULL rather than as empty text.
    auto q = [](const char *s) { return s ? "'" + std::string(s) + "'" : std::string("NULL"); };
    for (const Bill &b : bills)
        service.execute("INSERT INTO wxconsumer(cus_name,class_name,amount,ywd_date) VALUES(" + q(b.name) + ","
                        + q(b.cls) + "," + formatGeneral(b.amount) + "," + q(b.date) + ")");
}

// Waits 200 ms, then grabs only the given widget; false with a message on stderr when the file
// cannot be written.
bool save(QWidget *w, const QDir &out, const char *file)
{
    QTest::qWait(200);
    const QString path = out.filePath(QString::fromLatin1(file));
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("saved %s\n", path.toLocal8Bit().constData());
    return true;
}

// Searches the whole model, children included, for the first item whose display text equals text
// exactly; returns an invalid index when there is none.
QModelIndex find(QAbstractItemModel *model, const QString &text)
{
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.constFirst();
}

} // namespace

int main(int argc, char *argv[])
{
    TallyonApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: catalog_screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    test::TestDb db;
    ProgramContext context;
    auto factory = std::make_unique<DataServiceFactory>(db.factory());
    // The clock is set on the factory before the context takes ownership, so every service created
    // later reads the same moment.
    factory->setClock([] { return JetDateTime{2026, 3, 15, 12, 0, 0}; });
    context.setServiceFactory(std::move(factory));
    {
        // A service of its own for seeding; it is destroyed at the end of the block, before the
        // screens create theirs.
        auto service = context.createDataService();
        sampleCatalog(*service);
        sampleBills(*service);
    }

    int failures = 0;
    {
        QWidget panel;
        panel.resize(560, 520);
        // panel is passed as parent, so the frame is deleted with panel when the block ends.
        auto *frame = new TfrFindNotes(context, &panel, PickMode::StayOpen, {}, Catalog::Items, &panel);
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            std::fprintf(stderr, "the catalog screen was not shown\n");
        auto *tree = frame->findChild<CatalogTreeView *>(QStringLiteral("TreeView"));
        // Expanding first puts the items on screen so visualRect gives a point inside the view.
        // The text searched follows catalogNodeText's "name - unit price" form.
        tree->expandAll();
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QStringLiteral("btnMenu")), Qt::LeftButton);
        const QModelIndex item = find(tree->model(), QStringLiteral("外套 - 件25"));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
        failures += save(&panel, out, "catalog-tree.png") ? 0 : 1;
        // btAddChild and btEdit are clicked in turn, then Edit2 gets 28; nothing is saved, so the
        // picture shows an edit in progress.
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QStringLiteral("btAddChild")), Qt::LeftButton);
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QStringLiteral("btEdit")), Qt::LeftButton);
        auto *price = frame->findChild<QLineEdit *>(QStringLiteral("Edit2"));
        price->setText(QStringLiteral("28"));
        failures += save(&panel, out, "catalog-tree-edit.png") ? 0 : 1;
    }
    {
        QWidget panel;
        panel.resize(760, 520);
        auto *frame = new TfrConUtils(context, &panel, &panel);
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            std::fprintf(stderr, "the statistics screen was not shown\n");
        failures += save(&panel, out, "statistics-class-pie.png") ? 0 : 1;
        // Each choose switches period and chart before the next grab; the first picture shows the
        // chart the screen opens with.
        frame->choose(StatPeriod::Month, StatChart::DateCurve);
        failures += save(&panel, out, "statistics-date-curve.png") ? 0 : 1;
        frame->choose(StatPeriod::All, StatChart::TopTen);
        failures += save(&panel, out, "statistics-top-ten.png") ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

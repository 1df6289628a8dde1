// The statistics screen: the boxes choose period and chart, and each chart
// draws the series its totals give (values compared, not pixels).
#include "programcontext.h"
#include "shellevents.h"
#include "testdb.h"
#include "tfrconutils.h"
#include "value.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// Acts as the page's host and counts WM_KILLFRAME events, consuming them; every other event goes
// to QObject as usual.
class PageHost : public QObject {
public:
    int kills = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == EventType::WM_KILLFRAME) {
            ++kills;
            return true;
        }
        return QObject::event(e);
    }
};

class ConUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each data service the context creates comes from this factory, so all of them, including
        // the frame's, see 2026-03-15 as today.
        auto factory = std::make_unique<DataServiceFactory>(db.factory());
        factory->setClock([] { return JetDateTime{2026, 3, 15, 10, 0, 0}; });
        context.setServiceFactory(std::move(factory));
        auto service = context.createDataService();
        service->execute("DELETE FROM wxconsumer");
        // March totals are 张三 150 in 金卡, 李四 30.25 in 银卡, and 20 with no name or class. 王五 adds to
        // the year and 赵六 only to all periods.
        bill("张三", "金卡", 100, "2026-03-01 09:00:00");
        bill("张三", "金卡", 50, "2026-03-01 19:00:00");
        bill("李四", "银卡", 30.25, "2026-03-09 09:00:00");
        bill(nullptr, nullptr, 20, "2026-03-14 09:00:00");
        bill("王五", "银卡", 99.5, "2026-01-20 09:00:00");
        bill("赵六", "金卡", 12, "2025-07-01 09:00:00");
        // The panel is the parent of the frame made in open(), so deleting the panel in TearDown
        // also deletes the frame.
        panel = new QWidget;
        panel->resize(720, 480);
        panel->show();
    }
    void TearDown() override { delete panel; }
    void bill(const char *name, const char *cls, double amount, const char *date)
    {
        auto q = [](const char *s) { return s ? "'" + std::string(s) + "'" : std::string("NULL"); };
        // Each call opens its own service. Values are spliced into the text, and a null pointer
        // becomes NULL.
        context.createDataService()->execute("INSERT INTO wxconsumer(cus_name,class_name,amount,ywd_date) VALUES("
                                             + q(name) + "," + q(cls) + "," + formatGeneral(amount) + "," + q(date)
                                             + ")");
    }
    void open()
    {
        // The chart view is looked up by object name, and the tests below read series and labels
        // from it.
        frame = new TfrConUtils(context, &host, panel);
        view = frame->findChild<QChartView *>(QStringLiteral("Chart1"));
        ASSERT_NE(view, nullptr);
    }
    template <class S>
    S *series(const char *name) const
    {
        // Finds a series by object name. The result is null when no series has that name or the
        // series is not of type S.
        for (QAbstractSeries *s : view->chart()->series())
            if (s->objectName() == QLatin1String(name))
                return qobject_cast<S *>(s);
        return nullptr;
    }
    void click(const char *name)
    {
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        // Lets events queued by the click be handled before the test checks the page.
        QApplication::processEvents();
    }
    std::string caption() const { return frame->findChild<QLabel *>(QStringLiteral("Label0"))->text().toStdString(); }
    std::vector<std::pair<std::string, double>> pie() const
    {
        std::vector<std::pair<std::string, double>> out;
        // Slice labels carry the amount, so the expected pairs compare both the text and the
        // value.
        for (QPieSlice *s : series<QPieSeries>("Series2")->slices())
            out.emplace_back(s->label().toStdString(), s->value());
        return out;
    }
    std::vector<std::pair<std::string, QPointF>> curve() const
    {
        auto *line = series<QLineSeries>("Series1");
        // The first attached axis is taken as the category axis; value(i) gives an empty label
        // where the axis has fewer labels than there are points.
        auto *axis = qobject_cast<QCategoryAxis *>(line->attachedAxes().constFirst());
        const QStringList labels = axis->categoriesLabels();
        std::vector<std::pair<std::string, QPointF>> out;
        for (int i = 0; i < line->count(); ++i)
            out.emplace_back(labels.value(i).toStdString(), line->at(i));
        return out;
    }
    /// Bars as (category, value of the bar in its own slot).
    std::vector<std::pair<std::string, double>> bars() const
    {
        // Each bar is its own set and holds its value only in its own slot, with zeros elsewhere,
        // which gives every bar its own colour. The loop checks those zeros.
        auto *stacked = series<QStackedBarSeries>("Series3");
        std::vector<std::pair<std::string, double>> out;
        const QList<QBarSet *> sets = stacked->barSets();
        for (int i = 0; i < sets.size(); ++i) {
            for (int j = 0; j < sets[i]->count(); ++j) {
                if (j != i) {
                    EXPECT_EQ(sets[i]->at(j), 0.0);
                }
            }
            out.emplace_back(sets[i]->label().toStdString(), sets[i]->at(i));
        }
        return out;
    }

    // TearDown deletes the panel, and with it the frame, before these members are destroyed, so
    // the frame never outlives the host and context it was given.
    test::TestDb db;
    ProgramContext context;
    PageHost host;
    QWidget *panel = nullptr;
    TfrConUtils *frame = nullptr;
    QChartView *view = nullptr;
};

TEST_F(ConUtils, StartsWithTheClassPieOfThisMonth)
{
    open();
    EXPECT_TRUE(frame->findChild<QAbstractButton *>(QStringLiteral("CheckBox1"))->isChecked());
    EXPECT_TRUE(frame->findChild<QAbstractButton *>(QStringLiteral("Check1"))->isChecked());
    // With nothing clicked, the page shows this month's class pie. The 金卡 slice, the largest, is
    // exploded, and the one before it is not.
    const std::vector<std::pair<std::string, double>> expected{{"未指定 20", 20}, {"金卡 150", 150}, {"银卡 30.25", 30.25}};
    EXPECT_EQ(pie(), expected);
    EXPECT_TRUE(series<QPieSeries>("Series2")->isVisible());
    EXPECT_FALSE(series<QLineSeries>("Series1")->isVisible());
    EXPECT_FALSE(series<QStackedBarSeries>("Series3")->isVisible());
    // The largest slice stands out.
    EXPECT_TRUE(series<QPieSeries>("Series2")->slices().at(1)->isExploded());
    EXPECT_FALSE(series<QPieSeries>("Series2")->slices().at(0)->isExploded());
    EXPECT_EQ(caption(), "本月各会员类别的消费金额");

    click("CheckBox3");
    // All periods: 金卡 is 150 + 12 = 162 and 银卡 is 30.25 + 99.5 = 129.75. Choosing this period
    // unchecks the month box.
    const std::vector<std::pair<std::string, double>> all{{"未指定 20", 20}, {"金卡 162", 162}, {"银卡 129.75", 129.75}};
    EXPECT_EQ(pie(), all);
    EXPECT_FALSE(frame->findChild<QAbstractButton *>(QStringLiteral("CheckBox1"))->isChecked());
}

TEST_F(ConUtils, TheCurveShowsScaledTotalsPerDayAndMonth)
{
    open();
    click("Check2");
    EXPECT_TRUE(series<QLineSeries>("Series1")->isVisible());
    EXPECT_FALSE(series<QPieSeries>("Series2")->isVisible());
    const std::vector<std::pair<std::string, QPointF>> days{
        {"2026-03-01", {0, 15}}, {"2026-03-09", {1, 3.025}}, {"2026-03-14", {2, 2}}};
    EXPECT_EQ(curve(), days);
    EXPECT_EQ(caption(), "本月每日消费金额（曲线值 x10）");

    click("CheckBox2");
    // March is 150 + 30.25 + 20 = 200.25, shown as 20.025.
    const std::vector<std::pair<std::string, QPointF>> months{{"2026-01", {0, 9.95}}, {"2026-03", {1, 20.025}}};
    EXPECT_EQ(curve(), months);
    EXPECT_EQ(caption(), "本年每月消费金额（曲线值 x10）");

    click("CheckBox3");
    // 2026 totals 299.75, still three digits, so the factor stays 10.
    const std::vector<std::pair<std::string, QPointF>> years{{"2025", {0, 1.2}}, {"2026", {1, 29.975}}};
    EXPECT_EQ(curve(), years);
}

TEST_F(ConUtils, TopTenBarsAreLabelledWithTheNames)
{
    open();
    click("Check3");
    EXPECT_TRUE(series<QStackedBarSeries>("Series3")->isVisible());
    EXPECT_EQ(caption(), "本月消费金额前10名");
    // Bars run from the largest total down, with the unnamed bills under 未指定.
    const std::vector<std::pair<std::string, double>> month{{"张三", 150}, {"李四", 30.25}, {"未指定", 20}};
    EXPECT_EQ(bars(), month);
    auto *axis = qobject_cast<QBarCategoryAxis *>(series<QStackedBarSeries>("Series3")->attachedAxes().constFirst());
    EXPECT_EQ(axis->categories().join(QLatin1Char(',')).toStdString(), "张三,李四,未指定");
    // One colour per bar.
    const QList<QBarSet *> sets = series<QStackedBarSeries>("Series3")->barSets();
    EXPECT_NE(sets[0]->color(), sets[1]->color());

    click("CheckBox2");
    // The year adds 王五 in second place.
    const std::vector<std::pair<std::string, double>> year{{"张三", 150}, {"王五", 99.5}, {"李四", 30.25}, {"未指定", 20}};
    EXPECT_EQ(bars(), year);
    // Every chart says what it shows.
    click("Check1");
    // Switching the chart keeps the chosen period, so the caption now says year.
    EXPECT_EQ(caption(), "本年各会员类别的消费金额");
}

TEST_F(ConUtils, TheChartIsSavedAsAPicture)
{
    open();
    click("Check3");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    // The picture has the size of the chart view, and saving into a directory that does not exist
    // returns false.
    ASSERT_TRUE(frame->saveChartPicture(path));
    QImage image(path);
    EXPECT_EQ(image.size(), view->size());
    EXPECT_FALSE(frame->saveChartPicture(dir.filePath(QStringLiteral("missing/chart.png"))));
}

TEST_F(ConUtils, CloseAndBackAskThePageToClose)
{
    open();
    click("btClose");
    click("btnBack");
    // Each of the two buttons sends one close request to the host.
    EXPECT_EQ(host.kills, 2);
}

TEST_F(ConUtils, NoBillsDrawEmptyCharts)
{
    context.createDataService()->execute("DELETE FROM wxconsumer");
    open();
    EXPECT_TRUE(pie().empty());
    click("Check2");
    EXPECT_TRUE(curve().empty());
    // With no bills, the curve's factor falls back to 1.
    EXPECT_EQ(caption(), "本月每日消费金额（曲线值 x1）");
    click("Check3");
    EXPECT_TRUE(bars().empty());
}

} // namespace
} // namespace tallyon

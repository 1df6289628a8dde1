// The statistics screen: boxes, the three series and saving the picture.
#include "tfrconutils.h"

#include "dataservice.h"
#include "imagebutton.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "tallyonapplication.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace tallyon {

namespace {

// The id is the enum value the group hands to its idClicked handler, and choose looks the box up
// by that same id; since the groups are exclusive, checking one box unchecks the others in its
// group.
QCheckBox *box(QWidget *parent, const char *name, const QString &caption, QButtonGroup *group, int id)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(verdanaFont(14));
    group->addButton(b, id);
    return b;
}

// Every icon button starts 26 by 26 with an 18 by 18 image and grey faces; a caller that needs a
// different size or colours, as btnSavePic does, changes them afterwards.
ImageButton *iconButton(QWidget *parent, const char *name, const QString &hint, const char *icon)
{
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setImage(QString::fromLatin1(icon), QSize(18, 18));
    b->setFaceColors(QColor(143, 143, 143), QColor(120, 120, 120));
    b->resize(26, 26);
    return b;
}

} // namespace

// The controls are built and placed before fill runs, so the first load draws into the chart for
// whatever m_period and m_chart hold at that point.
TfrConUtils::TfrConUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("TfrConUtils"));
    buildControls();
    FrameConstrainedResize();
    fill();
}

TfrConUtils::~TfrConUtils() = default;

void TfrConUtils::buildControls()
{
    initShellIcons();
    m_label1 = new QLabel(QStringLiteral("消费统计"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFont(verdanaFont(19));
    setTextColor(m_label1, QColor(255, 128, 0));
    addDragHandle(m_label1);
    m_label0 = new QLabel(this);
    m_label0->setObjectName(QStringLiteral("Label0"));
    m_label0->setFont(verdanaFont(14));
    setTextColor(m_label0, QColor(0, 89, 132));

    m_btClose = iconButton(this, "btClose", QStringLiteral("关闭"), ":/icons/cancel.svg");
    m_btnBack = iconButton(this, "btnBack", QStringLiteral("返回"), ":/icons/home.svg");
    m_btnSavePic = iconButton(this, "btnSavePic", QStringLiteral("保存图片"), ":/icons/ok.svg");
    m_btnSavePic->setText(QStringLiteral("保存图片"));
    m_btnSavePic->setFont(verdanaFont(13, true));
    m_btnSavePic->setTextColors(Qt::white, QColor(0, 255, 255));
    m_btnSavePic->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    m_btnSavePic->resize(104, 26);
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    connect(m_btnBack, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    connect(m_btnSavePic, &QAbstractButton::clicked, this, &TfrConUtils::btnSavePicClick);

    m_periodBoxes = new QButtonGroup(this);
    m_periodBoxes->setExclusive(true);
    // Checking a box here only marks it; the period and chart that fill uses come from m_period
    // and m_chart, which are changed only by the click handlers and choose.
    box(this, "CheckBox1", QStringLiteral("一个月内"), m_periodBoxes, static_cast<int>(StatPeriod::Month))->setChecked(true);
    box(this, "CheckBox2", QStringLiteral("一年以内"), m_periodBoxes, static_cast<int>(StatPeriod::Year));
    box(this, "CheckBox3", QStringLiteral("全部"), m_periodBoxes, static_cast<int>(StatPeriod::All));
    connect(m_periodBoxes, &QButtonGroup::idClicked, this, &TfrConUtils::CheckBox1MouseUp);

    m_chartBoxes = new QButtonGroup(this);
    m_chartBoxes->setExclusive(true);
    box(this, "Check1", QStringLiteral("类别比例"), m_chartBoxes, static_cast<int>(StatChart::ClassShare))->setChecked(true);
    box(this, "Check2", QStringLiteral("日期曲线"), m_chartBoxes, static_cast<int>(StatChart::DateCurve));
    box(this, "Check3", QStringLiteral("前十名消费"), m_chartBoxes, static_cast<int>(StatChart::TopTen));
    connect(m_chartBoxes, &QButtonGroup::idClicked, this, &TfrConUtils::Check1MouseUp);

    // All three series live in one chart at once and showActiveSeries hides all but one, so
    // switching charts never rebuilds the chart or its axes.
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::white);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(8, 8, 8, 8));

    m_series2 = new QPieSeries;
    m_series2->setObjectName(QStringLiteral("Series2"));
    m_series2->setPieSize(0.62);
    chart->addSeries(m_series2);

    m_series1 = new QLineSeries;
    m_series1->setObjectName(QStringLiteral("Series1"));
    m_series1->setPointsVisible(true);
    m_series1->setPointLabelsVisible(true);
    m_series1->setPointLabelsClipping(false);
    m_series1->setPointLabelsFormat(QStringLiteral("@yPoint"));
    m_series1->setPointLabelsFont(verdanaFont(12));
    chart->addSeries(m_series1);
    // After addSeries: the chart's theme would reset it.
    m_series1->setMarkerSize(6);

    m_series3 = new QStackedBarSeries;
    m_series3->setObjectName(QStringLiteral("Series3"));
    m_series3->setBarWidth(0.8);
    m_series3->setLabelsVisible(true);
    m_series3->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart->addSeries(m_series3);

    // The value axes only place the points; the marks show the values.
    m_curveAxisX = new QCategoryAxis;
    m_curveAxisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_curveAxisX->setGridLineVisible(false);
    m_curveAxisX->setLabelsFont(verdanaFont(11));
    m_curveAxisX->setTruncateLabels(false);
    m_curveAxisY = new QValueAxis;
    m_curveAxisY->setVisible(false);
    chart->addAxis(m_curveAxisX, Qt::AlignBottom);
    chart->addAxis(m_curveAxisY, Qt::AlignRight);
    m_series1->attachAxis(m_curveAxisX);
    m_series1->attachAxis(m_curveAxisY);

    // The bar series gets its own pair of axes, separate from the curve's, so each keeps its own
    // categories and range; the pie needs no axes.
    m_barAxisX = new QBarCategoryAxis;
    m_barAxisX->setGridLineVisible(false);
    m_barAxisX->setLabelsFont(verdanaFont(12));
    m_barAxisX->setTruncateLabels(false);
    m_barAxisY = new QValueAxis;
    m_barAxisY->setVisible(false);
    chart->addAxis(m_barAxisX, Qt::AlignBottom);
    chart->addAxis(m_barAxisY, Qt::AlignLeft);
    m_series3->attachAxis(m_barAxisX);
    m_series3->attachAxis(m_barAxisY);

    // The view takes ownership of the chart, and with it the series and axes added to it.
    m_chart1 = new QChartView(chart, this);
    m_chart1->setObjectName(QStringLiteral("Chart1"));
    m_chart1->setRenderHint(QPainter::Antialiasing);
    m_chart1->setFrameShape(QFrame::NoFrame);
    m_chart1->setRubberBand(QChartView::NoRubberBand);
    // It runs last because it reads every series and both category axes.
    showActiveSeries();
}

void TfrConUtils::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    FrameConstrainedResize();
}

// It returns until buildControls has created the chart view, the last control it makes, so a
// resize that arrives earlier does nothing.
void TfrConUtils::FrameConstrainedResize()
{
    if (!m_chart1)
        return;
    const int w = width();
    m_btClose->move(w - m_btClose->width() - 1, -1);
    m_btnBack->move(w - m_btClose->width() - m_btnBack->width() - 5, -1);
    m_label1->setGeometry(12, 8, 100, 30);
    int x = 118;
    // Boxes run left to right from x 118 in group order, with a 22 pixel gap after the last period
    // box and 8 elsewhere; with each box 90 wide, the period boxes sit at 118, 216 and 314, and
    // the chart boxes start at 426.
    for (QAbstractButton *b : m_periodBoxes->buttons() + m_chartBoxes->buttons()) {
        const int bw = b->sizeHint().width();
        b->setGeometry(x, 12, bw, 24);
        x += bw + (b == m_periodBoxes->buttons().constLast() ? 22 : 8);
    }
    // The save button sits 180 pixels from the right edge but never left of the boxes' end plus 8:
    // with w 800 and x 700 it goes to 708, not 620.
    m_btnSavePic->move(std::max(x + 8, w - 180), 48);
    m_label0->setGeometry(14, 48, std::max(300, m_btnSavePic->x() - 24), 24);
    // The chart starts at y 50, under Label0 and the save button, which is why both are raised
    // after it.
    m_chart1->setGeometry(0, 50, w, std::max(0, height() - 50));
    m_label0->raise();
    m_btnSavePic->raise();
}

void TfrConUtils::CheckBox1MouseUp(int id)
{
    m_period = static_cast<StatPeriod>(id);
    fill();
}

void TfrConUtils::Check1MouseUp(int id)
{
    m_chart = static_cast<StatChart>(id);
    showActiveSeries();
    m_label0->clear();
    fill();
}

// setChecked emits no click, so the state is set here directly; a changed chart goes through
// Check1MouseUp, which fills, and otherwise fill runs once.
void TfrConUtils::choose(StatPeriod period, StatChart chart)
{
    m_periodBoxes->button(static_cast<int>(period))->setChecked(true);
    m_chartBoxes->button(static_cast<int>(chart))->setChecked(true);
    m_period = period;
    if (chart != m_chart) {
        Check1MouseUp(static_cast<int>(chart));
        return;
    }
    fill();
}

// Only the chosen series and its category axis are shown; both value axes stay hidden for every
// chart.
void TfrConUtils::showActiveSeries()
{
    m_series2->setVisible(m_chart == StatChart::ClassShare);
    m_series1->setVisible(m_chart == StatChart::DateCurve);
    m_series3->setVisible(m_chart == StatChart::TopTen);
    m_curveAxisX->setVisible(m_chart == StatChart::DateCurve);
    m_barAxisX->setVisible(m_chart == StatChart::TopTen);
}

// The data is loaded for the current chart and period and handed to the one fill method that draws
// that chart.
void TfrConUtils::fill()
{
    const ChartData data = loadChartData(*m_service, m_chart, m_period);
    switch (m_chart) {
    case StatChart::ClassShare:
        fillPie(data);
        break;
    case StatChart::DateCurve:
        fillCurve(data);
        break;
    case StatChart::TopTen:
        fillBars(data);
        break;
    }
}

// Each slice's label is the point's label, a space and markText of its value; the largest slice is
// pulled out, and on a tie the first one stays, because the test is strictly greater: with values
// 5, 9, 9 the second slice is pulled out.
void TfrConUtils::fillPie(const ChartData &data)
{
    m_series2->clear();
    QPieSlice *biggest = nullptr;
    for (const StatPoint &p : data.points) {
        QPieSlice *slice = m_series2->append(p.label + QLatin1Char(' ') + markText(p.value), p.value);
        slice->setLabelVisible(true);
        slice->setLabelFont(verdanaFont(13));
        slice->setLabelArmLengthFactor(0.2);
        if (!biggest || p.value > biggest->value())
            biggest = slice;
    }
    if (biggest) {
        biggest->setExploded(true);
        biggest->setExplodeDistanceFactor(0.1);
    }
    m_label0->setText(data.title);
}

void TfrConUtils::fillCurve(const ChartData &data)
{
    m_series1->clear();
    m_series1->clearPointsConfiguration();
    // categoriesLabels returns a copy, so removing labels while looping over it is sound.
    for (const QString &label : m_curveAxisX->categoriesLabels())
        m_curveAxisX->remove(label);
    // low and high start at 0, so the vertical range always includes zero.
    double low = 0;
    double high = 0;
    for (std::size_t k = 0; k < data.points.size(); ++k) {
        const StatPoint &p = data.points[k];
        const int x = static_cast<int>(k);
        m_series1->append(x, p.value);
        m_series1->setPointConfiguration(x, QXYSeries::PointConfiguration::Color, QColor::fromRgb(pointColor(x)));
        // With AxisLabelsPositionOnValue a category's label sits at its
        // end value, which is the point's x.
        m_curveAxisX->append(p.label, x);
        low = std::min(low, p.value);
        high = std::max(high, p.value);
    }
    // Many dates only fit side by side when slanted.
    m_curveAxisX->setLabelsAngle(data.points.size() > 6 ? -45 : 0);
    // Each point's x is its index, and the axis spans half a step beyond the first and last point;
    // with no points the range is still minus 0.5 to 0.5.
    m_curveAxisX->setStartValue(-0.5);
    m_curveAxisX->setRange(-0.5, std::max<double>(0.5, static_cast<double>(data.points.size()) - 0.5));
    // The padding is a fifth of the spread plus 0.5 and is added below only for negative values:
    // values from 10 to 50 give a pad of 10.5 and a range of 0 to 60.5, while values from minus 10
    // to 20 give a pad of 6.5 and a range of minus 16.5 to 26.5.
    const double pad = (high - low) * 0.2 + 0.5;
    m_curveAxisY->setRange(low - (low < 0 ? pad : 0), high + pad);
    m_label0->setText(data.title);
}

void TfrConUtils::fillBars(const ChartData &data)
{
    m_series3->clear();
    QStringList labels;
    double low = 0;
    double high = 0;
    const int n = static_cast<int>(data.points.size());
    // One set per customer with its amount in its own slot only: the
    // stacked series then draws one bar per slot, each in its own colour.
    for (int i = 0; i < n; ++i) {
        const StatPoint &p = data.points[static_cast<std::size_t>(i)];
        auto *set = new QBarSet(p.label);
        for (int j = 0; j < n; ++j)
            *set << (j == i ? p.value : 0.0);
        set->setColor(QColor::fromRgb(pointColor(i)));
        set->setBorderColor(QColor::fromRgb(pointColor(i)));
        set->setLabelColor(Qt::black);
        set->setLabelFont(verdanaFont(12));
        m_series3->append(set);
        labels << p.label;
        low = std::min(low, p.value);
        high = std::max(high, p.value);
    }
    // The categories are replaced on each fill so that they match the sets just appended.
    m_barAxisX->clear();
    m_barAxisX->append(labels);
    // The range reaches 10 percent beyond the extremes: a top of 200 gives 220. With no positive
    // value the top is 1, so an empty or all-zero chart still has a range; the bottom stays at 0
    // unless a value is negative.
    m_barAxisY->setRange(low * 1.1, high > 0 ? high * 1.1 : 1);
    m_label0->setText(data.title);
}

// grab renders only the chart view, so Label0 and the save button, which are siblings lying over
// it, do not appear in the picture.
bool TfrConUtils::saveChartPicture(const QString &path) const
{
    return m_chart1->grab().save(path, "PNG");
}

void TfrConUtils::btnSavePicClick()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存图片"), QStringLiteral("消费统计.png"),
                                                      QStringLiteral("PNG (*.png)"));
    // An empty path means the dialog was cancelled, so nothing is written and nothing is reported.
    if (path.isEmpty())
        return;
    if (!saveChartPicture(path))
        reportError(QStringLiteral("无法保存图片: %1").arg(path));
}

} // namespace tallyon

// Its meta-object here, not in the library's collected ones: the program
// leaves this screen out unless it links it (chartscreens.h).
#include "moc_tfrconutils.cpp"

// The member statistics.
#include "tfrviputils.h"

#include "dataservice.h"
#include "imagebutton.h"
#include "memberwidgets.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "tallyonapplication.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <cmath>

namespace tallyon {

namespace {

/// A value as the charts write it: at most three decimals, no trailing
/// zeros ("###0.###").
QString chartValueText(double v)
{
    // Fixed three decimals are trimmed back while a point remains: 12.5 gives "12.500", then
    // "12.5"; 3 gives "3.000", then "3.", then "3".
    QString text = QString::number(v, 'f', 3);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // A small negative such as -0.0004 rounds to "-0.000" and trims to "-0", which is written as
    // "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

// m_service runs every chart query of this screen, each time fill is called.
TfrVipUtils::TfrVipUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frVipUtils"));

    auto *title = members::makeTitle(this, QStringLiteral("会员统计"));
    title->setGeometry(20, 12, 140, 30);
    addDragHandle(title);

    m_check1 = new QCheckBox(QStringLiteral("类别统计"), this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setChecked(true);
    m_check1->setGeometry(180, 14, 110, 28);
    m_check2 = new QCheckBox(QStringLiteral("余额统计"), this);
    m_check2->setObjectName(QStringLiteral("Check2"));
    m_check2->setGeometry(300, 14, 110, 28);
    // The boxes act as one choice: a click always checks the clicked box.
    for (QCheckBox *box : {m_check1, m_check2})
        connect(box, &QCheckBox::clicked, this, [this, box] { Check1MouseUp(box); });

    m_label0 = new QLabel(this);
    m_label0->setObjectName(QStringLiteral("Label0"));
    m_label0->setFont(verdanaFont(16, true));
    m_label0->setGeometry(430, 14, 360, 28);

    m_btnSave = members::makeActionButton(this, "btnSavePicture", QStringLiteral("保存图片"), "save");
    connect(m_btnSave, &QAbstractButton::clicked, this, &TfrVipUtils::btnSavePictureClick);
    m_btnBack = members::makeIconButton(this, "btnBack", QStringLiteral("返回"), "back");
    connect(m_btnBack, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    m_btClose = members::makeIconButton(this, "btClose", QStringLiteral("关闭"), "close");
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);

    // The chart holds the pie and the bars together; only the visible series is seen, and
    // Check1MouseUp switches which one that is.
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setBackgroundRoundness(0);
    m_chart->setAnimationOptions(QChart::NoAnimation);

    m_pie = new QPieSeries;
    m_pie->setObjectName(QStringLiteral("Series2"));
    m_pie->setPieSize(0.62);
    m_chart->addSeries(m_pie);

    m_barSeries = new QBarSeries;
    m_barSeries->setObjectName(QStringLiteral("Series3"));
    m_barSeries->setBarWidth(0.8);
    m_barSeries->setLabelsVisible(true);
    m_barSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    m_chart->addSeries(m_barSeries);
    // The bars start hidden because Check1 starts checked, so the pie is the first chart shown.
    m_barSeries->setVisible(false);

    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("Chart1"));
    m_chartView->setRenderHint(QPainter::Antialiasing);

    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setWordWrap(true);
    m_label2->setAlignment(Qt::AlignCenter);

    // fill runs before showMadeControls, so the class chart is already drawn when the controls
    // appear.
    fill();
    showMadeControls(this);
}

TfrVipUtils::~TfrVipUtils() = default;

void TfrVipUtils::Check1MouseUp(QCheckBox *clicked)
{
    // With two boxes, the other one is whichever was not clicked. Qt has already toggled a box
    // when clicked fires, so clicking the checked box unchecks it first; setChecked(true) puts it
    // back.
    QCheckBox *other = clicked == m_check1 ? m_check2 : m_check1;
    other->setChecked(false);
    clicked->setChecked(true);
    m_pie->setVisible(m_check1->isChecked());
    m_barSeries->setVisible(m_check2->isChecked());
    m_label0->clear();
    fill();
}

void TfrVipUtils::fill()
{
    if (m_check1->isChecked())
        fillClasses();
    else
        fillBalances();
}

void TfrVipUtils::fillClasses()
{
    // clear frees the old slices, so each fill draws only the latest query.
    m_pie->clear();
    // The bars' name axis would stand under the pie.
    for (QAbstractAxis *axis : m_chart->axes()) {
        // removeAxis gives the axis back to the caller, so it must be deleted here or it would
        // leak on every fill.
        m_chart->removeAxis(axis);
        delete axis;
    }
    // m_classChart keeps both the slices and the classes left out, for the caption below and for
    // classChart().
    m_classChart = members::classChart(m_service->query(members::classBalancesSql()));
    QPieSlice *biggest = nullptr;
    for (const members::ChartPoint &p : m_classChart.slices) {
        QPieSlice *slice = m_pie->append(p.label + QStringLiteral(" ") + chartValueText(p.value), p.value);
        slice->setLabelVisible(true);
        slice->setLabelFont(verdanaFont(13));
        // Only a strictly larger value replaces the first slice, so on a tie the earlier slice
        // stays: values 5, 8, 8 explode the second slice.
        if (!biggest || p.value > biggest->value())
            biggest = slice;
    }
    // With no slices there is nothing to explode.
    if (biggest) {
        biggest->setExploded(true);
        biggest->setExplodeDistanceFactor(0.08);
    }
    m_label0->setText(members::classChartTitle());
    m_label2->setText(members::leftOutCaption(m_classChart.leftOut));
    // Label2 shows only when some classes were left out of the pie.
    m_label2->setVisible(!m_classChart.leftOut.empty());
}

void TfrVipUtils::fillBalances()
{
    m_barSeries->clear();
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    // The largest balances, then the cards in debt, which a shop wants to
    // see as much (a bar below the line).
    m_bars = members::balanceBars(m_service->query(members::topBalancesSql()),
                                  m_service->query(members::negativeBalancesSql()));
    auto *set = new QBarSet(QStringLiteral("余额"));
    QStringList names;
    // top and bottom start at 0, so the range always takes in the zero line: with bars 50 and -20,
    // top is 50 and bottom is -20.
    double top = 0;
    double bottom = 0;
    for (const members::ChartPoint &p : m_bars) {
        set->append(p.value);
        // Equal names get apart: a category axis would merge them.
        QString name = p.label;
        // Two cards named "张三" become "张三" and "张三 ", so each keeps its own bar.
        while (names.contains(name))
            name += QLatin1Char(' ');
        names << name;
        top = std::max(top, p.value);
        bottom = std::min(bottom, p.value);
    }
    set->setLabelColor(QColor(60, 60, 60));
    set->setLabelFont(verdanaFont(11));
    m_barSeries->append(set);
    // "@value" writes each bar's raw value above or below it.
    m_barSeries->setLabelsFormat(QStringLiteral("@value"));

    // The names stand under the bars; the value axis stays hidden.
    auto *categories = new QBarCategoryAxis;
    categories->append(names);
    categories->setLabelsAngle(-45);
    categories->setLabelsFont(verdanaFont(11));
    categories->setGridLineVisible(false);
    m_chart->addAxis(categories, Qt::AlignBottom);
    m_barSeries->attachAxis(categories);
    auto *values = new QValueAxis;
    // span is at least 1, so a chart of only zero balances still gets a range wider than nothing.
    const double span = std::max(top - bottom, 1.0);
    // The range adds 15% of the span beyond each end that has bars: top 50 and bottom -20 give
    // span 70 and a range of -10.5 to 60.5; all zeros give 0 to 0.15.
    values->setRange(bottom < 0 ? bottom - span * 0.15 : 0, top > 0 ? top + span * 0.15 : span * 0.15);
    values->setVisible(false);
    m_chart->addAxis(values, Qt::AlignLeft);
    m_barSeries->attachAxis(values);

    // The title depends on whether any bar is below zero.
    m_label0->setText(members::balanceChartTitle(bottom < 0));
    m_label2->clear();
    m_label2->hide();
}

bool TfrVipUtils::saveChartPicture(const QString &path) const
{
    // grab paints the view as it stands now into a pixmap; save returns false when the file cannot
    // be written.
    return m_chartView->grab().save(path, "PNG");
}

void TfrVipUtils::btnSavePictureClick()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存图片"), QStringLiteral("会员统计.png"),
                                                      QStringLiteral("PNG (*.png)"));
    // An empty path means the dialog was cancelled, so nothing is written and no error is shown.
    if (path.isEmpty())
        return;
    if (!saveChartPicture(path))
        reportError(QStringLiteral("无法保存图片: %1").arg(path));
}

void TfrVipUtils::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    if (!m_label2)
        return; // a resize while the controls are being made
    const int w = width();
    // The close button sits at the right edge; the back button ends 3 px to its left.
    m_btClose->move(w - m_btClose->width() - 1, -1);
    m_btnBack->move(w - m_btClose->width() - m_btnBack->width() - 4, -1);
    m_btnSave->setGeometry(w - 180, 12, 116, 30);
    const int labelHeight = 40;
    // The chart fills everything below the 50 px header, minus 40 px kept for Label2 at the
    // bottom; qMax keeps the height at zero or more in a small window.
    m_chartView->setGeometry(0, 50, w, qMax(0, height() - 50 - labelHeight));
    m_label2->setGeometry(10, height() - labelHeight, qMax(0, w - 20), labelHeight);
}

} // namespace tallyon

// Its meta-object here, not in the library's collected ones: the program
// leaves this screen out unless it links it (chartscreens.h).
#include "moc_tfrviputils.cpp"

// TfrConUtils: the consumption statistics: a pie of the amount per member
// class, a curve of the amount per day, month or year, or the ten largest
// customers, over the current month, the current year or all bills.
#pragma once

#include "conutilsrules.h"
#include "tfrbase.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;

QT_BEGIN_NAMESPACE
class QChartView;
class QPieSeries;
class QLineSeries;
class QStackedBarSeries;
class QBarCategoryAxis;
class QCategoryAxis;
class QValueAxis;
QT_END_NAMESPACE

namespace tallyon {

class DataService;
class ImageButton;
class ProgramContext;

class TfrConUtils : public TfrBase {
    Q_OBJECT
public:
    /// Made by the consumption page on its panel; host receives
    /// WM_KILLFRAME when the screen closes. Draws the class pie of the
    /// current month at once, with a data service instance of its own;
    /// throws DataError when the bills cannot be read.
    TfrConUtils(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrConUtils() override;

    StatPeriod period() const { return m_period; }
    StatChart chart() const { return m_chart; }
    /// Chooses period and chart as the boxes do, and draws.
    void choose(StatPeriod period, StatChart chart);

    /// Saves the chart as it is drawn as a PNG picture; false when the file
    /// cannot be written.
    bool saveChartPicture(const QString &path) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void FrameConstrainedResize();
    void CheckBox1MouseUp(int id);
    void Check1MouseUp(int id);
    void btnSavePicClick();
    /// Reads the bills of the chosen chart and period and draws them.
    void fill();
    void fillPie(const ChartData &data);
    void fillCurve(const ChartData &data);
    void fillBars(const ChartData &data);
    void showActiveSeries();

    std::unique_ptr<DataService> m_service;
    StatPeriod m_period = StatPeriod::Month;
    StatChart m_chart = StatChart::ClassShare;
    QLabel *m_label1 = nullptr;
    QLabel *m_label0 = nullptr;
    ImageButton *m_btClose = nullptr;
    ImageButton *m_btnBack = nullptr;
    ImageButton *m_btnSavePic = nullptr;
    QButtonGroup *m_periodBoxes = nullptr;
    QButtonGroup *m_chartBoxes = nullptr;
    QChartView *m_chart1 = nullptr;
    QPieSeries *m_series2 = nullptr;
    QLineSeries *m_series1 = nullptr;
    QStackedBarSeries *m_series3 = nullptr;
    QCategoryAxis *m_curveAxisX = nullptr;
    QValueAxis *m_curveAxisY = nullptr;
    QBarCategoryAxis *m_barAxisX = nullptr;
    QValueAxis *m_barAxisY = nullptr;
};

} // namespace tallyon

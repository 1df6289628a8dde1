// TfrVipUtils: the member statistics: a pie of the balances per member class
// or bars of the largest balances, chosen with two check boxes; the chart
// can be saved as a PNG picture.
#pragma once

#include "memberrules.h"
#include "tfrbase.h"

#include <memory>

class QCheckBox;
class QLabel;

class QChart;
class QChartView;
class QPieSeries;
class QBarSeries;

namespace tallyon {

class DataService;
class ImageButton;
class ProgramContext;

/// objectNames: Label1 "会员统计", Label0 (chart caption), Label2 (classes
/// left out of the pie), Check1 "类别统计", Check2 "余额统计", Chart1 (the
/// chart view), btnSavePicture "保存图片", btClose, btnBack.
class TfrVipUtils : public TfrBase {
    Q_OBJECT
public:
    /// host: the member page. Fills the class chart at once; throws
    /// DataError when the query fails.
    TfrVipUtils(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrVipUtils() override;

    /// Check1MouseUp: the clicked box becomes the one choice, its series
    /// the one shown, and the chart is filled again.
    void Check1MouseUp(QCheckBox *clicked);
    /// Runs the statement of the chosen chart and fills its series.
    void fill();

    /// What the chart shows now (for tests and the picture).
    const members::ClassChart &classChart() const { return m_classChart; }
    const std::vector<members::ChartPoint> &balanceBars() const { return m_bars; }
    QPieSeries *pieSeries() const { return m_pie; }
    QBarSeries *barSeries() const { return m_barSeries; }

    /// Writes the chart view as a PNG picture; false when the file cannot
    /// be written.
    bool saveChartPicture(const QString &path) const;
    /// "保存图片": asks for a file name, then saveChartPicture.
    Q_INVOKABLE void btnSavePictureClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillClasses();
    void fillBalances();

    std::unique_ptr<DataService> m_service;
    QLabel *m_label0 = nullptr;
    QLabel *m_label2 = nullptr;
    QCheckBox *m_check1 = nullptr;
    QCheckBox *m_check2 = nullptr;
    QChartView *m_chartView = nullptr;
    QChart *m_chart = nullptr;
    QPieSeries *m_pie = nullptr;
    QBarSeries *m_barSeries = nullptr;
    ImageButton *m_btClose = nullptr;
    ImageButton *m_btnBack = nullptr;
    ImageButton *m_btnSave = nullptr;
    members::ClassChart m_classChart;
    std::vector<members::ChartPoint> m_bars;
};

} // namespace tallyon

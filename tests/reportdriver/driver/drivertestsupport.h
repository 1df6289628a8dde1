// Shared pieces of the driver tests: templates and data packets built in
// code, and a hook that acts on the next modal dialog.
#pragma once

#include "datapacket.h"
#include "reporttemplate.h"
#include "templateio.h"

#include <QApplication>
#include <QByteArray>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallyon::test {

/// Options of the list template the tests print.
struct ListTemplate {
    std::optional<QString> hideLines; ///< value of "不打印表线" (absent: none)
    std::optional<QString> sortField; ///< value of "排序字段"
    bool twoPass = false;
    bool pagePerRow = false;          ///< the data band starts a new page after each row
    double rowHeight = 6;
};

/// A one-page-wide list: a title with the variable v and two objects
/// tagged 99 ("LINE99") and 98 ("FRAME98", framed), then one line per row
/// with "[name] [je]".
inline report::ReportTemplate makeListTemplate(const ListTemplate &o = {})
{
    report::ReportTemplate t;
    t.properties.name = QStringLiteral("测试清单");
    t.properties.twoPass = o.twoPass;
    if (o.hideLines)
        t.variables.push_back({QString::fromUtf16(report::kHideLinesVariable), *o.hideLines});
    if (o.sortField)
        t.variables.push_back({QString::fromUtf16(report::kSortFieldVariable), *o.sortField});
    t.variables.push_back({QStringLiteral("v"), QStringLiteral("'模板值'")});
    report::ReportPage page;
    report::Band title;
    title.type = report::BandType::ReportTitle;
    title.name = QStringLiteral("标题");
    title.height = 20;
    title.stretch = true;
    report::ReportObject v;
    v.name = QStringLiteral("变量");
    v.text = QStringLiteral("V=[v]");
    v.width = 120;
    v.stretch = true;
    title.objects.push_back(v);
    report::ReportObject line99;
    line99.name = QStringLiteral("表线");
    line99.text = QStringLiteral("LINE99");
    line99.tag = QString::fromUtf16(report::kTagHideWhenNoLines);
    line99.y = 7;
    line99.width = 40;
    title.objects.push_back(line99);
    report::ReportObject frame98;
    frame98.name = QStringLiteral("框");
    frame98.text = QStringLiteral("FRAME98");
    frame98.tag = QString::fromUtf16(report::kTagNoFrameWhenNoLines);
    frame98.frame.sides = report::FrameAll;
    frame98.x = 60;
    frame98.y = 7;
    frame98.width = 40;
    title.objects.push_back(frame98);
    page.bands.push_back(title);
    report::Band data;
    data.type = report::BandType::MasterData;
    data.name = QStringLiteral("数据");
    data.dataSet = QString::fromUtf16(report::kMasterDataSet);
    data.height = o.rowHeight;
    data.newPageAfter = o.pagePerRow;
    report::ReportObject cell;
    cell.name = QStringLiteral("行");
    cell.text = QStringLiteral("[name] [je]");
    cell.width = 150;
    cell.height = 5;
    data.objects.push_back(cell);
    page.bands.push_back(data);
    t.pages.push_back(page);
    return t;
}

inline QByteArray listTemplateBytes(const ListTemplate &o = {})
{
    return report::writeTemplate(makeListTemplate(o));
}

/// Rows (name, je) as a data packet's bytes: name text, je float, n integer.
inline QByteArray packetBytes(const std::vector<std::pair<std::string, double>> &rows)
{
    DataPacket p;
    p.fields = {{"name", FieldType::Text, 20}, {"je", FieldType::Float}, {"n", FieldType::Integer}};
    std::int64_t n = 0;
    for (const auto &[name, je] : rows)
        p.rows.push_back({Value{name}, Value{je}, Value{++n}});
    const std::string bytes = encodePacket(p);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

/// Calls act with the next modal widget once it is shown (polling, since
/// the call that opens it does not return until it closes).
inline void onNextModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

} // namespace tallyon::test

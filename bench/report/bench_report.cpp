// A 10,000-row bill list through 消费明细表.frf to PDF, against a bare
// QPdfWriter/QPainter loop that draws the same texts at the same positions.
// Counters: pages, and the bytes held by the prepared pages.
#include "clientdataset.h"
#include "reportpainter.h"
#include "reportrenderer.h"
#include "templateio.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tallyon;
using namespace tallyon::report;

namespace {

// Builds count synthetic bill rows whose values cycle with the row index: names by i % 8, classes
// by i % 3, items by i % 5, wxid by i % 97, and amount 12.5 + (i % 50) * 1.25, so row i = 3 gets
// 16.25 and every 50th row returns to 12.5.
DataPacket bills(int count)
{
    DataPacket p;
    p.fields = {{"row_id", FieldType::Integer, 0, true},  {"wxid", FieldType::Text, 64},
                {"cus_name", FieldType::Text, 50},         {"nickname", FieldType::Text, 100},
                {"class_name", FieldType::Text, 50},       {"descript", FieldType::Memo},
                {"amount", FieldType::Float},              {"ywd_date", FieldType::DateTime},
                {"place", FieldType::Text, 100},           {"presum", FieldType::Float}};
    const char *names[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄晓明"};
    const char *classes[] = {"金卡会员", "银卡会员", "普通会员"};
    const char *items[] = {"洗剪吹", "烫发（长发）", "染发套餐", "头部护理", "洗吹造型"};
    // Reserving count rows up front keeps the push_back loop from reallocating.
    p.rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, 8 + i % 12, i % 60);
        p.rows.push_back({Value{std::int64_t{i + 1}}, Value{std::string("wx") + std::to_string(i % 97)},
                          Value{std::string(names[i % 8])}, Value{std::string(names[i % 8])},
                          Value{std::string(classes[i % 3])}, Value{std::string(items[i % 5])},
                          Value{12.5 + (i % 50) * 1.25}, Value{std::string(date)}, Value{std::string("本店")},
                          Value{1000.0}});
    }
    return p;
}

const ReportTemplate &billList()
{
    // The function-local static reads the template file once, on first use; every later prepare
    // shares that one parsed template.
    static const ReportTemplate tpl =
        readTemplateFile(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/消费明细表.frf"));
    return tpl;
}

const VariableList kVars = {{QStringLiteral("corpname"), QStringLiteral("'悦美发艺'")},
                            {QStringLiteral("corpaddr"), QStringLiteral("'幸福路 88 号'")},
                            {QStringLiteral("corptele"), QStringLiteral("'0571-88886666'")}};

// Each call loads the packet into a fresh ClientDataSet, so a timed iteration pays for both the
// load and the report preparation.
PreparedReport prepare(const DataPacket &packet)
{
    ClientDataSet data;
    data.loadPacket(packet);
    return prepareReport(billList(), data, kVars);
}

void BM_PrepareBillList(benchmark::State &state)
{
    const DataPacket packet = bills(static_cast<int>(state.range(0)));
    // These hold the values from the last iteration and are reported as counters once the loop
    // ends.
    std::size_t bytes = 0, pages = 0;
    for (auto _ : state) {
        const PreparedReport r = prepare(packet);
        bytes = r.memoryUsage();
        pages = r.pages.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pages"] = static_cast<double>(pages);
    // Dividing by 1024 * 1024 turns bytes into MB, so 5,242,880 bytes is reported as 5.0.
    state.counters["prepared_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_BillListToPdf(benchmark::State &state)
{
    const DataPacket packet = bills(static_cast<int>(state.range(0)));
    // Every iteration overwrites the same file, and the temporary directory is removed when dir
    // goes out of scope.
    QTemporaryDir dir;
    for (auto _ : state) {
        const PreparedReport r = prepare(packet);
        writePdf(r, dir.filePath(QStringLiteral("bills.pdf")));
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak so far in kilobytes on Linux, so this figure also covers
    // benchmarks that ran earlier in the same process.
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// The same texts at the same positions, drawn straight with QPainter.
void BM_BarePdfLoop(benchmark::State &state)
{
    // Preparation happens once, outside the timed loop, and only DisplayText commands are kept, so
    // any other command kinds are not drawn here.
    const PreparedReport r = prepare(bills(static_cast<int>(state.range(0))));
    struct Item {
        QPointF at;
        QString text;
        int font;
    };
    std::vector<std::vector<Item>> pages;
    for (const PreparedPage &p : r.pages) {
        pages.emplace_back();
        for (const DisplayCommand &c : p.commands) {
            if (const auto *t = std::get_if<DisplayText>(&c))
                pages.back().push_back({t->origin, t->text, t->font});
        }
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("bare.pdf")));
        writer.setResolution(1200);
        // Zero margins make the painter's origin the page corner, as in the prepared positions.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        // At 1200 dpi this is about 47.24 dots per millimetre; origins are scaled by it, so a
        // point at (10, 20) lands near (472.4, 944.9).
        const double ppm = 1200 / 25.4;
        // The fonts are rebuilt inside each iteration, so their setup is timed too; each text's
        // font indexes into r.fonts.
        std::vector<QFont> fonts;
        for (const FontSpec &f : r.fonts) {
            QFont font(f.family);
            font.setPointSizeF(f.size);
            font.setBold(f.bold);
            fonts.push_back(font);
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The writer already has a first page, so a new page is started only before the second
            // and later pages.
            if (i > 0)
                writer.newPage();
            // Starting at -1 makes the first item always set its font; after that, setFont is
            // called only when the index changes.
            int current = -1;
            for (const Item &it : pages[i]) {
                if (it.font != current) {
                    painter.setFont(fonts[static_cast<std::size_t>(it.font)]);
                    current = it.font;
                }
                painter.drawText(it.at * ppm, it.text);
            }
        }
        // end() finishes the PDF inside the timed iteration, so the file's completion is counted.
        painter.end();
    }
}

BENCHMARK(BM_PrepareBillList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillListToPdf)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePdfLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the QGuiApplication that fonts and QPdfWriter need start without
    // a display; it must be set before that object is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

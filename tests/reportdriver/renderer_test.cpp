// The renderer: pages, page numbers, groups, sorting, the table-line rule,
// stretching across pages, progress, and hostile input.
#include "clientdataset.h"
#include "evalcontext.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "reportpainter.h"
#include "reportrenderer.h"
#include "templateio.h"

#include <QBuffer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

using namespace tallyon;
using namespace tallyon::report;

namespace {

// Builds a text object 5 mm tall in a 9-point font at offset x with width w. The optional tag is
// left empty unless given; the table-line test passes "99" and "98".
ReportObject textObject(const QString &content, double x, double w, const QString &tag = {})
{
    ReportObject o;
    o.text = content;
    o.x = x;
    o.width = w;
    o.height = 5;
    o.tag = tag;
    o.font.size = 9;
    return o;
}

// Builds a band of the given type and height from the given objects. Only master-data bands are
// bound to kMasterDataSet, so they print one row each from the loaded data. The bad-input test
// rebinds one to another name to check that the renderer rejects it.
Band band(BandType type, double height, std::vector<ReportObject> objects)
{
    Band b;
    b.type = type;
    b.height = height;
    b.objects = std::move(objects);
    if (type == BandType::MasterData)
        b.dataSet = QString::fromUtf16(kMasterDataSet);
    return b;
}

// Wraps the bands in one custom-paper page, 210 mm wide and 297 mm tall unless told otherwise.
// Several tests shrink the height (60 or 100 mm) so that a few rows or lines are enough to force
// page breaks.
ReportTemplate pageTemplate(std::vector<Band> bands, double pageHeight = 297)
{
    ReportTemplate tpl;
    ReportPage page;
    page.paperCode = kPaperCustom;
    page.paperWidth = 210;
    page.paperHeight = pageHeight;
    page.bands = std::move(bands);
    tpl.pages = {page};
    return tpl;
}

/// Bills: name, class, amount.
void loadBills(ClientDataSet &data, int count)
{
    // Three fields, each row built from its index. Row i gets name 会员(i+1), class classes[i % 3]
    // and amount 0.1 × (i+1). For example, i = 4 gives 会员5, 银卡, 0.5.
    DataPacket p;
    p.fields = {{"cus_name", FieldType::Text, 50}, {"class_name", FieldType::Text, 50}, {"amount", FieldType::Float}};
    const char *classes[] = {"金卡", "银卡", "普通"};
    for (int i = 0; i < count; ++i)
        p.rows.push_back({Value{"会员" + std::to_string(i + 1)}, Value{std::string(classes[i % 3])}, Value{0.1 * (i + 1)}});
    data.loadPacket(p);
}

/// The texts of a page, top to bottom, left to right.
QStringList pageTexts(const PreparedPage &page)
{
    // Only DisplayText commands are kept; lines, shapes and images are ignored here.
    std::vector<const DisplayText *> texts;
    for (const DisplayCommand &c : page.commands) {
        if (const auto *t = std::get_if<DisplayText>(&c))
            texts.push_back(t);
    }
    // Rows are compared by y with a 0.01 tolerance, so texts on one visual row sort by x even if
    // their y differs by rounding. Being a stable sort, it keeps command order for texts at the
    // same point.
    std::stable_sort(texts.begin(), texts.end(), [](const DisplayText *a, const DisplayText *b) {
        return std::abs(a->origin.y() - b->origin.y()) > 0.01 ? a->origin.y() < b->origin.y() : a->origin.x() < b->origin.x();
    });
    QStringList out;
    for (const DisplayText *t : texts)
        out << t->text;
    return out;
}

QStringList allTexts(const PreparedReport &r)
{
    QStringList out;
    // Pages are appended in order, so one list covers the whole report top to bottom.
    for (const PreparedPage &p : r.pages)
        out << pageTexts(p);
    return out;
}

TEST(Renderer, PageNumbersWithTotalOnEveryPage)
{
    ClientDataSet data;
    // 100 rows of 6 mm need three pages: 44 on page one, 44 on page two and the last 12 on page
    // three.
    loadBills(data, 100);
    ReportTemplate tpl = pageTemplate({
        band(BandType::PageFooter, 8, {textObject(QStringLiteral("第 [PAGE#] 页 / 共 [TOTALPAGES] 页"), 0, 100)}),
        band(BandType::MasterData, 6, {textObject(QStringLiteral("[cus_name]"), 0, 50)}),
    });
    const PreparedReport r = prepareReport(tpl, data, {});
    ASSERT_EQ(r.pages.size(), 3u); // 277 mm less the footer hold 44 rows of 6 mm
    for (std::size_t i = 0; i < r.pages.size(); ++i) {
        // Every page, the first included, must show the final total of 3, so the total must be
        // known before page one's footer text is settled.
        const QString expected = QStringLiteral("第 %1 页 / 共 3 页").arg(i + 1);
        EXPECT_TRUE(pageTexts(r.pages[i]).contains(expected)) << i;
    }
    EXPECT_EQ(pageTexts(r.pages[0]).at(0).toStdString(), "会员1");
    // Page two starts with row 45 because page one held rows 1 to 44. The footer sits lowest, so
    // at(0) is the first data row.
    EXPECT_EQ(pageTexts(r.pages[1]).at(0).toStdString(), "会员45");
}

TEST(Renderer, GroupHeadersFootersAndSubtotals)
{
    ClientDataSet data;
    loadBills(data, 6);
    // The index orders rows by class name, so equal classes sit together and the header's
    // condition starts a new group at each change.
    data.setIndexFieldNames("class_name");
    Band header = band(BandType::GroupHeader, 6, {textObject(QStringLiteral("组：[class_name]"), 0, 50)});
    header.condition = QStringLiteral("class_name");
    // COUNT and SUM restart for each group. The 普通 group holds rows 3 and 6, giving 2 rows and 0.3
    // + 0.6 = 0.9. The summary band sums every row: 0.1 + … + 0.6 = 2.1.
    ReportObject subtotal = textObject(QStringLiteral("小计 [COUNT()] 笔 [SUM(amount)]"), 0, 80);
    ReportTemplate tpl = pageTemplate({
        header,
        band(BandType::MasterData, 5, {textObject(QStringLiteral("[cus_name] [amount]"), 0, 60)}),
        band(BandType::GroupFooter, 6, {subtotal}),
        band(BandType::ReportSummary, 6, {textObject(QStringLiteral("总计 [SUM(amount)]"), 0, 60)}),
    });
    const PreparedReport r = prepareReport(tpl, data, {});
    const QStringList expected = {
        QStringLiteral("组：普通"), QStringLiteral("会员3 0.3"), QStringLiteral("会员6 0.6"), QStringLiteral("小计 2 笔 0.9"),
        QStringLiteral("组：金卡"), QStringLiteral("会员1 0.1"), QStringLiteral("会员4 0.4"), QStringLiteral("小计 2 笔 0.5"),
        QStringLiteral("组：银卡"), QStringLiteral("会员2 0.2"), QStringLiteral("会员5 0.5"), QStringLiteral("小计 2 笔 0.7"),
        QStringLiteral("总计 2.1"),
    };
    EXPECT_EQ(allTexts(r), expected);
}

TEST(Renderer, SortFieldVariableInItsForms)
{
    const struct {
        const char *value;
        const char *first;
        const char *last;
    } cases[] = {
        {"'amount'", "会员5 0.5", "会员1 0.1"},
        {"amount", "会员5 0.5", "会员1 0.1"},
        {"\"amount\"", "会员5 0.5", "会员1 0.1"},
        {" '\"amount\"' ", "会员5 0.5", "会员1 0.1"},
        {"'class_name;amount'", "会员5 0.5", "会员3 0.3"}, // 银卡 > 金卡 > 普通 by code point
        {"''", "会员1 0.1", "会员5 0.5"},
    };
    // A fresh dataset per case, so no earlier case's order carries over. Every sorting form orders
    // by amount high to low. Quotes and spaces around the name are stripped, and '' keeps load
    // order.
    for (const auto &c : cases) {
        ClientDataSet data;
        loadBills(data, 5);
        ReportTemplate tpl = pageTemplate({band(BandType::MasterData, 5, {textObject(QStringLiteral("[cus_name] [amount]"), 0, 60)})});
        tpl.setVariable(QString::fromUtf16(kSortFieldVariable), QString::fromUtf8(c.value));
        const QStringList texts = allTexts(prepareReport(tpl, data, {}));
        ASSERT_EQ(texts.size(), 5) << c.value;
        EXPECT_EQ(texts.front().toStdString(), c.first) << c.value;
        EXPECT_EQ(texts.back().toStdString(), c.last) << c.value;
    }
    ClientDataSet data;
    loadBills(data, 5);
    ReportTemplate tpl = pageTemplate({band(BandType::MasterData, 5, {textObject(QStringLiteral("[cus_name]"), 0, 60)})});
    // A name that is no field is an error, not silently left unsorted.
    tpl.setVariable(QString::fromUtf16(kSortFieldVariable), QStringLiteral("'nosuchfield'"));
    EXPECT_THROW(prepareReport(tpl, data, {}), ReportError);
}

// Counts drawn frame pieces on the first page only: every line command plus every shape whose
// outline colour is not fully transparent.
int framesOf(const PreparedReport &r)
{
    int n = 0;
    for (const DisplayCommand &c : r.pages[0].commands) {
        if (std::holds_alternative<DisplayLine>(c))
            ++n;
        if (const auto *s = std::get_if<DisplayShape>(&c); s && qAlpha(s->outline))
            ++n;
    }
    return n;
}

TEST(Renderer, TableLineTags)
{
    ReportObject hidden = textObject(QStringLiteral("隐藏的线"), 0, 40, QStringLiteral("99"));
    hidden.frame.sides = FrameAll;
    ReportObject frameless = textObject(QStringLiteral("去框文字"), 50, 40, QStringLiteral("98"));
    frameless.frame.sides = FrameAll;
    ReportObject plain = textObject(QStringLiteral("普通文字"), 100, 40);
    plain.frame.sides = FrameBottom;
    ReportObject line;
    line.type = ObjectType::Line;
    line.tag = QStringLiteral("98");
    line.width = 100;
    line.height = 0;
    const struct {
        const char *value; // nullptr: no variable
        bool hides;
    } cases[] = {{" 是 ", true}, {"是", true}, {"否", false}, {"", false}, {"'是'", false}, {nullptr, false}};
    for (const auto &c : cases) {
        ReportTemplate tpl = pageTemplate({band(BandType::ReportTitle, 10, {hidden, frameless, plain, line})});
        if (c.value)
            tpl.setVariable(QString::fromUtf16(kHideLinesVariable), QString::fromUtf8(c.value));
        ClientDataSet data;
        const PreparedReport r = prepareReport(tpl, data, {});
        const QStringList texts = allTexts(r);
        // Tag 99 removes the whole object, text included, when lines are hidden. Tag 98 keeps its
        // text but loses its frame, and the tagged line goes too.
        EXPECT_EQ(texts.contains(QStringLiteral("隐藏的线")), !c.hides) << (c.value ? c.value : "(none)");
        EXPECT_TRUE(texts.contains(QStringLiteral("去框文字")));
        // Shown, there are four pieces: two boxed texts, the plain bottom edge and the line.
        // Hidden, only the untagged bottom edge is left, giving 1.
        EXPECT_EQ(framesOf(r), c.hides ? 1 : 4) << (c.value ? c.value : "(none)");
    }
    // The caller's switch wins over the template (the driver keeps it sticky).
    ReportTemplate tpl = pageTemplate({band(BandType::ReportTitle, 10, {hidden, frameless, plain})});
    ClientDataSet data;
    RenderOptions options;
    // The option hides lines even though this template sets no variable.
    options.hideTableLines = true;
    EXPECT_FALSE(allTexts(prepareReport(tpl, data, {}, options)).contains(QStringLiteral("隐藏的线")));
}

TEST(Renderer, StretchedTextCrossesAPage)
{
    QString longText;
    // Eighty sentences with two-digit numbers, so any lost, repeated or reordered piece changes
    // the joined string.
    for (int i = 1; i <= 80; ++i)
        longText += QStringLiteral("第%1句话，").arg(i, 2, 10, QLatin1Char('0'));
    ReportObject body = textObject(QStringLiteral("[说明]"), 0, 60);
    body.stretch = true;
    body.frame.sides = FrameAll;
    Band b = band(BandType::ReportTitle, 5, {body});
    b.stretch = true;
    // A 60 mm page less a 10 mm header leaves little room, so the stretched text must run onto at
    // least three pages.
    ReportTemplate tpl = pageTemplate({band(BandType::PageHeader, 10, {textObject(QStringLiteral("页 [PAGE#]"), 0, 50)}), b}, 60);
    ClientDataSet data;
    // The value is wrapped in single quotes so the variable evaluates to a text literal.
    const PreparedReport r = prepareReport(tpl, data, {{QStringLiteral("说明"), QLatin1Char('\'') + longText + QLatin1Char('\'')}});
    ASSERT_GE(r.pages.size(), 3u);
    QString joined;
    for (const PreparedPage &p : r.pages) {
        const QStringList texts = pageTexts(p);
        // The topmost text of each page must be the page header, which proves the header repeats
        // on continuation pages. The rest, joined, must rebuild the text exactly.
        EXPECT_TRUE(texts.front().startsWith(QStringLiteral("页 "))) << texts.front().toStdString();
        for (const QString &t : texts.mid(1))
            joined += t;
    }
    EXPECT_EQ(joined, longText); // every line once, in order
}

TEST(Renderer, VariablesCallerFirstLineWinsCyclesAreErrors)
{
    ReportTemplate tpl = pageTemplate({band(BandType::ReportTitle, 10, {textObject(QStringLiteral("[a]|[b]|[c]"), 0, 100)})});
    // The template gives a = '模板'. An entry with a leading-space name and no value must not
    // disturb the others, and c's value 是 prints as itself.
    tpl.variables = {{QStringLiteral(" 分类"), {}}, {QStringLiteral("a"), QStringLiteral("'模板'")},
                     {QStringLiteral("b"), QStringLiteral("a + '!'")}, {QStringLiteral("c"), QStringLiteral("是")}};
    ClientDataSet data;
    // Caller values beat template values, the name match ignores case ("A" finds a), and the first
    // caller entry beats a later duplicate. So a = 调用者, and b, built from a, gives 调用者!.
    const PreparedReport r = prepareReport(tpl, data, {{QStringLiteral("A"), QStringLiteral("'调用者'")},
                                                       {QStringLiteral("a"), QStringLiteral("'第二行'")}});
    EXPECT_EQ(allTexts(r), QStringList{QStringLiteral("调用者|调用者!|是")});

    // A chain of 10,000 variables: an error, not a stack overflow.
    tpl.variables.clear();
    // Builds the chain v0 = v1 + 1, v1 = v2 + 1, …, ending at v10000 = 0.
    for (int i = 0; i < 10000; ++i)
        tpl.variables.push_back({QStringLiteral("v%1").arg(i), QStringLiteral("v%1 + 1").arg(i + 1)});
    tpl.variables.push_back({QStringLiteral("v10000"), QStringLiteral("0")});
    tpl.pages[0].bands[0].objects[0].text = QStringLiteral("[v0]");
    // Reaching v0 needs 10,001 nested lookups, which must end in a ReportError rather than a stack
    // overflow.
    EXPECT_THROW(prepareReport(tpl, data, {}), ReportError);
    tpl.pages[0].bands[0].objects[0].text = QStringLiteral("[v9900]");
    // v9900 is only 100 steps from v10000 = 0, so it evaluates to 100.
    EXPECT_EQ(allTexts(prepareReport(tpl, data, {})), QStringList{QStringLiteral("100")});

    // a and b refer to each other; the error's message must name the cycle (循环).
    tpl.variables = {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QStringLiteral("a")}};
    tpl.pages[0].bands[0].objects[0].text = QStringLiteral("[a]");
    try {
        prepareReport(tpl, data, {});
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("循环"))) << e.message().toStdString();
    }
}

TEST(Renderer, ProgressOnePassPagesTwoPassPercentages)
{
    ClientDataSet data;
    loadBills(data, 100);
    ReportTemplate tpl = pageTemplate({band(BandType::MasterData, 6, {textObject(QStringLiteral("[cus_name]"), 0, 50)})});
    std::vector<int> seen;
    RenderOptions options;
    options.progress = [&seen](int n) { seen.push_back(n); };
    prepareReport(tpl, data, {}, options);
    // One pass reports each finished page number: 100 rows at 6 mm make pages 1, 2, 3.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    seen.clear();
    tpl.properties.twoPass = true;
    prepareReport(tpl, data, {}, options);
    // Two passes report whole percentages of the known total: 1/3 → 33, 2/3 → 66, 3/3 → 100.
    EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
}

TEST(Renderer, BadInputGivesClearErrors)
{
    ClientDataSet data;
    loadBills(data, 3);
    // A band taller than the page that cannot be split.
    ReportObject shape;
    shape.type = ObjectType::Rectangle;
    shape.height = 400;
    // A 400 mm band with one unsplittable rectangle cannot fit a 297 mm page.
    ReportTemplate tall = pageTemplate({band(BandType::MasterData, 400, {shape})});
    try {
        prepareReport(tall, data, {});
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("高于页面"))) << e.message().toStdString();
    }
    // A data band bound to another dataset.
    ReportTemplate other = pageTemplate({band(BandType::MasterData, 5, {textObject(QStringLiteral("x"), 0, 10)})});
    other.pages[0].bands[0].dataSet = QStringLiteral("frdbDetail");
    // Only kMasterDataSet has data here, so a band bound to any other name is rejected.
    EXPECT_THROW(prepareReport(other, data, {}), ReportError);
    // An unknown name in a text.
    ReportTemplate unknown = pageTemplate({band(BandType::MasterData, 5, {textObject(QStringLiteral("[nosuch]"), 0, 10)})});
    // [nosuch] names neither a field, a variable nor a function.
    EXPECT_THROW(prepareReport(unknown, data, {}), ReportError);
}

TEST(Renderer, AMillionRowsStopAtThePageLimit)
{
    DataPacket p;
    p.fields = {{"n", FieldType::Integer}};
    p.rows.reserve(1000000);
    // A million rows at 5 mm, about 55 a page, would need far more than 500 pages.
    for (int i = 0; i < 1000000; ++i)
        p.rows.push_back({Value{std::int64_t{i}}});
    ClientDataSet data;
    data.loadPacket(p);
    ReportTemplate tpl = pageTemplate({band(BandType::MasterData, 5, {textObject(QStringLiteral("[n]"), 0, 30)})});
    RenderOptions options;
    // The limit stops the run with an error whose message names the 500-page limit.
    options.maxPages = 500;
    try {
        prepareReport(tpl, data, {}, options);
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("500 页"))) << e.message().toStdString();
    }
}

TEST(Renderer, TenThousandObjectsAndGroups)
{
    ClientDataSet data;
    loadBills(data, 2);
    std::vector<ReportObject> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(textObject(QStringLiteral("[LINE#]"), (i % 100) * 2, 2));
    const PreparedReport r = prepareReport(pageTemplate({band(BandType::MasterData, 5, many)}), data, {});
    EXPECT_EQ(allTexts(r).size(), 20000);

    // 10,000 group levels made in memory (the file limit is lower): a report, no crash.
    std::vector<Band> bands;
    // Empty, zero-height nested headers all test the same field. The run must finish without deep
    // recursion and still print both data rows.
    for (int i = 0; i < 10000; ++i) {
        Band g = band(BandType::GroupHeader, 0, {});
        g.condition = QStringLiteral("class_name");
        bands.push_back(g);
    }
    bands.push_back(band(BandType::MasterData, 5, {textObject(QStringLiteral("[cus_name]"), 0, 30)}));
    EXPECT_EQ(allTexts(prepareReport(pageTemplate(bands), data, {})).size(), 2);
}

TEST(Painter, DrawsPagesAsImages)
{
    ClientDataSet data;
    loadBills(data, 1);
    ReportObject filled = textObject(QStringLiteral("[cus_name]"), 10, 50);
    filled.fill = 0xff000000;
    const PreparedReport r = prepareReport(pageTemplate({band(BandType::MasterData, 5, {filled})}, 100), data, {});
    // Renders page 0 at 100 dpi.
    const QImage img = renderPageImage(r, 0, 100);
    EXPECT_EQ(img.width(), 827); // 210 mm at 100 dpi
    // 100 mm at 100 dpi is 393.7 pixels, rounded to 394.
    EXPECT_EQ(img.height(), 394);
    const double ppm = 100 / 25.4;
    // The filled object spans 20 to 70 mm across and 10 to 15 mm down (margin 10 plus its own
    // offset), so (30, 12) is black and (30, 30) is white paper.
    EXPECT_EQ(QColor(img.pixel(static_cast<int>(30 * ppm), static_cast<int>(12 * ppm))), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(static_cast<int>(30 * ppm), static_cast<int>(30 * ppm))), QColor(Qt::white));
}

} // namespace

namespace {

// Returns the first image on the first page, or nullptr if there is none. The pointer lives inside
// r, so r must outlive it.
const DisplayImage *firstImage(const PreparedReport &r)
{
    for (const DisplayCommand &c : r.pages[0].commands) {
        if (const auto *i = std::get_if<DisplayImage>(&c))
            return i;
    }
    return nullptr;
}

TEST(Renderer, QrColoursAndErrorCorrectionReachZint)
{
    ClientDataSet data;
    // The same QR object and link text each time; only the error-correction level differs.
    auto qrReport = [&data](int ecc) {
        ReportObject qr;
        qr.type = ObjectType::QrCode;
        qr.text = QStringLiteral("[链接]");
        qr.width = 30;
        qr.height = 20;
        qr.eccLevel = ecc;
        qr.foreground = 0xff003366;
        qr.background = 0xffffeecc;
        return prepareReport(pageTemplate({band(BandType::ReportTitle, 30, {qr})}), data,
                             {{QStringLiteral("链接"), QStringLiteral("'http://127.0.0.1:8080/?str=0123456789ABCDEF'")}});
    };
    const PreparedReport low = qrReport(1);
    const PreparedReport high = qrReport(4);
    const DisplayImage *l = firstImage(low);
    const DisplayImage *h = firstImage(high);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(h, nullptr);
    // At the same data, the higher level needs more modules, so its image is wider.
    EXPECT_LT(l->image->width(), h->image->width()); // level H needs more modules
    EXPECT_FALSE(l->smooth);
    EXPECT_EQ(l->rect.width(), l->rect.height()); // square, centred in the 30 x 20 object
    EXPECT_EQ(l->rect.width(), 20);
    // The square's side is the smaller size, 20 mm. It is centred in the 30 mm width, (30 − 20) /
    // 2 = 5, after the 10 mm margin.
    EXPECT_EQ(l->rect.x(), 10 + 5);
    QSet<QRgb> colours;
    for (int y = 0; y < l->image->height(); ++y) {
        for (int x = 0; x < l->image->width(); ++x)
            colours.insert(l->image->pixel(x, y));
    }
    // With smoothing off, the image holds exactly the two given colours and no blended pixels.
    EXPECT_EQ(colours, (QSet<QRgb>{0xff003366, 0xffffeecc}));
}

TEST(Renderer, BarcodeWithItsText)
{
    ClientDataSet data;
    ReportObject bar;
    bar.type = ObjectType::Barcode;
    bar.barcodeType = QStringLiteral("code128");
    bar.text = QStringLiteral("TY-2026");
    bar.width = 50;
    bar.height = 15;
    const PreparedReport r = prepareReport(pageTemplate({band(BandType::ReportTitle, 20, {bar})}), data, {});
    ASSERT_NE(firstImage(r), nullptr);
    // A barcode yields its image plus its data printed as a text.
    EXPECT_EQ(allTexts(r), QStringList{QStringLiteral("TY-2026")});
    bar.barcodeType = QStringLiteral("nosuchcode");
    const PreparedReport bad = prepareReport(pageTemplate({band(BandType::ReportTitle, 20, {bar})}), data, {});
    // An unknown symbology draws no image; instead it prints a text that begins with 条码：.
    EXPECT_EQ(firstImage(bad), nullptr);
    EXPECT_TRUE(allTexts(bad).join(QString()).startsWith(QStringLiteral("条码：")));
}

} // namespace

namespace {

TEST(Renderer, ColumnsFlowDownThenAcross)
{
    ClientDataSet data;
    loadBills(data, 30);
    ReportTemplate tpl = pageTemplate({
        band(BandType::ColumnHeader, 6, {textObject(QStringLiteral("会员"), 0, 40)}),
        band(BandType::MasterData, 10, {textObject(QStringLiteral("[cus_name]"), 0, 40)}),
    }, 100); // 80 mm inside: a header and 7 rows per column
    tpl.pages[0].columns = 3;
    tpl.pages[0].columnGap = 5;
    const PreparedReport r = prepareReport(tpl, data, {});
    ASSERT_EQ(r.pages.size(), 2u);
    // Column width (190 - 2 * 5) / 3 = 60 mm: columns start at 10, 75, 140.
    std::map<int, QStringList> byColumn;
    for (const DisplayCommand &c : r.pages[0].commands) {
        if (const auto *t = std::get_if<DisplayText>(&c))
            byColumn[static_cast<int>(std::lround(t->origin.x() - 0.5))] << t->text;
    }
    ASSERT_EQ(byColumn.size(), 3u);
    EXPECT_EQ(byColumn.begin()->first, 10);
    EXPECT_EQ(byColumn.rbegin()->first, 140);
    // Each column repeats the column header above its rows, which is why column 75 has row 8 at
    // index 1, not 0.
    EXPECT_EQ(byColumn[10], (QStringList{QStringLiteral("会员"), QStringLiteral("会员1"), QStringLiteral("会员2"),
                                         QStringLiteral("会员3"), QStringLiteral("会员4"), QStringLiteral("会员5"),
                                         QStringLiteral("会员6"), QStringLiteral("会员7")}));
    EXPECT_EQ(byColumn[75].at(1).toStdString(), "会员8");
    EXPECT_EQ(pageTexts(r.pages[1]).contains(QStringLiteral("会员22")), true);
}

TEST(Renderer, TemplatePagesFollowEachOther)
{
    ClientDataSet data;
    loadBills(data, 2);
    ReportTemplate tpl = pageTemplate({band(BandType::ReportTitle, 10, {textObject(QStringLiteral("第一部分"), 0, 40)})});
    ReportPage second = tpl.pages[0];
    second.bands = {band(BandType::ReportTitle, 10, {textObject(QStringLiteral("第二部分"), 0, 40)})};
    tpl.pages.push_back(second);
    // By default each template page starts a new printed page.
    EXPECT_EQ(prepareReport(tpl, data, {}).pages.size(), 2u);
    // With printToPreviousPage, the second part goes on below the first on one page.
    tpl.pages[1].printToPreviousPage = true;
    const PreparedReport r = prepareReport(tpl, data, {});
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(pageTexts(r.pages[0]), (QStringList{QStringLiteral("第一部分"), QStringLiteral("第二部分")}));
}

} // namespace

namespace {

TEST(Painter, PrintsThroughQPrinterLikeThePdf)
{
    ClientDataSet data;
    loadBills(data, 60);
    ReportTemplate tpl = pageTemplate({
        band(BandType::PageFooter, 8, {textObject(QStringLiteral("第 [PAGE#] 页"), 0, 50)}),
        band(BandType::MasterData, 6, {textObject(QStringLiteral("[cus_name] 金额 [amount]"), 0, 80)}),
    });
    const PreparedReport r = prepareReport(tpl, data, {});
    // 269 mm above the 8 mm footer holds 44 rows of 6 mm, so 60 rows take two pages.
    ASSERT_EQ(r.pages.size(), 2u);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    // Pages 2 to 2: only the second page goes to the printer.
    printReport(r, printer, 2, 2); // the second page only
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("printed.pdf")), QStringLiteral("-")});
    // Needs the pdftotext tool and allows it 60 seconds.
    ASSERT_TRUE(p.waitForFinished(60000));
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so one form feed means one printed page.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1);
    text.remove(QRegularExpression(QStringLiteral("\\s+"))); // pdftotext spaces CJK text its own way
    // Row 60 has amount 0.1 × 60 = 6.
    EXPECT_TRUE(text.contains(QStringLiteral("会员60金额6"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第2页")));
    EXPECT_FALSE(text.contains(QStringLiteral("第1页")));
}

} // namespace

namespace {

TEST(Renderer, AHundredThousandCharacterExpressionRenders)
{
    // One quoted text of 100,000 characters in a stretching band: split over
    // pages, every character printed once.
    QString body;
    // An eight-character phrase is repeated, then cut to exactly 100,000 characters.
    while (body.size() < 100000)
        body += QStringLiteral("会员消费记录说明");
    body.truncate(100000);
    // The text sits inside ['…'] as one quoted literal expression, 190 mm wide, so it wraps into
    // many lines.
    ReportObject o = textObject(QStringLiteral("['") + body + QStringLiteral("']"), 0, 190);
    o.stretch = true;
    Band b = band(BandType::ReportTitle, 5, {o});
    b.stretch = true;
    ClientDataSet data;
    const PreparedReport r = prepareReport(pageTemplate({b}), data, {});
    EXPECT_GT(r.pages.size(), 10u);
    // Joined, the pages must hold every character exactly once.
    EXPECT_EQ(allTexts(r).join(QString()).size(), 100000);
}

} // namespace

namespace {

TEST(Renderer, PicturesKeepTheirAspect)
{
    // A 4 × 2 image has an aspect ratio of 2 : 1.
    QImage wide(4, 2, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    ReportObject pic;
    pic.type = ObjectType::Picture;
    pic.picture = png;
    pic.x = 10;
    pic.width = 20;
    pic.height = 20;
    ClientDataSet data;
    const PreparedReport r = prepareReport(pageTemplate({band(BandType::ReportTitle, 20, {pic})}), data, {});
    const DisplayImage *img = firstImage(r);
    ASSERT_NE(img, nullptr);
    // Fitted to the 20 mm width, it is 10 mm tall. That leaves 5 mm above and below: y = 10 + 5 =
    // 15, and x = 10 margin + 10 offset = 20.
    EXPECT_EQ(img->rect, QRectF(20, 15, 20, 10)); // margins 10: centred 20 x 10
    pic.keepAspect = false;
    const PreparedReport stretched = prepareReport(pageTemplate({band(BandType::ReportTitle, 20, {pic})}), data, {});
    // Without keepAspect the image fills the whole 20 × 20 object at the object's origin.
    EXPECT_EQ(firstImage(stretched)->rect, QRectF(20, 10, 20, 20));
    pic.picture = QByteArray("not an image");
    // Bytes that do not decode as an image draw nothing instead of failing the run.
    const PreparedReport broken = prepareReport(pageTemplate({band(BandType::ReportTitle, 20, {pic})}), data, {});
    EXPECT_EQ(firstImage(broken), nullptr);
}

} // namespace

namespace {

TEST(Renderer, TotalPagesInTheDataRunsTwoFullPasses)
{
    ClientDataSet data;
    loadBills(data, 100);
    ReportTemplate tpl = pageTemplate({
        band(BandType::MasterData, 6, {textObject(QStringLiteral("[cus_name] / [TOTALPAGES]"), 0, 50)}),
    });
    std::vector<int> seen;
    RenderOptions options;
    options.progress = [&seen](int n) { seen.push_back(n); };
    // TOTALPAGES in a data band makes the renderer run two full passes on its own, so every row
    // sees 3.
    const PreparedReport r = prepareReport(tpl, data, {}, options);
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_EQ(pageTexts(r.pages[0]).front().toStdString(), "会员1 / 3");
    EXPECT_EQ(pageTexts(r.pages[2]).back().toStdString(), "会员100 / 3");
    // Not marked two-pass: page numbers during the final pass.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    seen.clear();
    tpl.properties.twoPass = true;
    prepareReport(tpl, data, {}, options);
    EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
}

} // namespace

namespace {

// Three groups, each ending with a page break after its footer, make three pages and no empty
// fourth one.
TEST(Renderer, NewPageAfterAGroupLeavesNoBlankPage)
{
    ClientDataSet data;
    loadBills(data, 6);
    data.setIndexFieldNames("class_name");
    Band header = band(BandType::GroupHeader, 6, {textObject(QStringLiteral("组：[class_name]"), 0, 50)});
    header.condition = QStringLiteral("class_name");
    Band footer = band(BandType::GroupFooter, 6, {textObject(QStringLiteral("小计 [SUM(amount)]"), 0, 50)});
    footer.newPageAfter = true;
    ReportTemplate tpl = pageTemplate({
        band(BandType::PageHeader, 6, {textObject(QStringLiteral("页 [PAGE#]"), 0, 50)}),
        header,
        band(BandType::MasterData, 5, {textObject(QStringLiteral("[cus_name]"), 0, 60)}),
        footer,
    });
    const PreparedReport r = prepareReport(tpl, data, {});
    ASSERT_EQ(r.pages.size(), 3u);
    // Page two holds the second group, 金卡 (rows 1 and 4), with a subtotal of 0.1 + 0.4 = 0.5.
    EXPECT_EQ(pageTexts(r.pages[1]), (QStringList{QStringLiteral("页 2"), QStringLiteral("组：金卡"), QStringLiteral("会员1"),
                                                  QStringLiteral("会员4"), QStringLiteral("小计 0.5")}));
}

} // namespace

namespace {

TEST(Renderer, RunningTotalsInTheDataBandStayLinear)
{
    // A running total on every row of 200,000: each row adds one value
    // (summing again per row would take hours).
    DataPacket p;
    p.fields = {{"amount", FieldType::Float}};
    for (int i = 0; i < 200000; ++i)
        p.rows.push_back({Value{0.01}});
    ClientDataSet data;
    data.loadPacket(p);
    ReportObject o = textObject(QStringLiteral("[COUNT()] [SUM(amount)]"), 0, 60);
    // A 1.2 mm band fits many rows a page, so 200,000 rows still run in reasonable time.
    ReportTemplate tpl = pageTemplate({band(BandType::MasterData, 1.2, {o})});
    const PreparedReport r = prepareReport(tpl, data, {});
    // The last row sees all 200,000 rows: COUNT = 200000 and SUM = 0.01 × 200000 = 2000.
    EXPECT_EQ(pageTexts(r.pages.back()).back().toStdString(), "200000 2000");
    // The third row on page one sees only rows 1 to 3: COUNT 3 and SUM 0.03, so totals run as rows
    // print.
    EXPECT_EQ(pageTexts(r.pages.front()).at(2).toStdString(), "3 0.03");
}

TEST(Renderer, EachRunUsesTheFunctionsAndLinkKeyItIsGiven)
{
    // KEY() shows the run's link key; SHOWN() evaluates a text through the
    // call, which must compile with the run's functions too.
    FunctionRegistry functions = coreFunctionRegistry();
    // The functions are added to a copy of the core registry, so the core set stays unchanged.
    functions.add({QStringLiteral("KEY"), QStringLiteral("其它"), QStringLiteral("KEY()|key"), 0, 0,
                   [](const FunctionCall &c) { return ReportValue::text(c.context().linkKey()); }});
    // SHOWN evaluates an expression that calls KEY again, so that inner evaluation must also see
    // this run's registry and link key.
    functions.add({QStringLiteral("SHOWN"), QStringLiteral("其它"), QStringLiteral("SHOWN()|key"), 0, 0,
                   [](const FunctionCall &c) { return c.evaluate(QStringLiteral("'[' + KEY() + ']'")); }});
    const ReportTemplate tpl =
        pageTemplate({band(BandType::ReportTitle, 8, {textObject(QStringLiteral("[KEY()] [SHOWN()]"), 0, 100)})});
    ClientDataSet data;
    loadBills(data, 1);
    RenderOptions shop;
    shop.registry = &functions;
    shop.linkKey = QStringLiteral("shopkey9");
    // A copy that differs only in its key shows the key is read on each run, not kept from an
    // earlier one.
    RenderOptions other = shop;
    other.linkKey = QStringLiteral("other");
    EXPECT_EQ(allTexts(prepareReport(tpl, data, {}, shop)), QStringList{QStringLiteral("shopkey9 [shopkey9]")});
    EXPECT_EQ(allTexts(prepareReport(tpl, data, {}, other)), QStringList{QStringLiteral("other [other]")});
    // Without functions of its own a run has the core ones only.
    EXPECT_THROW(prepareReport(tpl, data, {}), ReportError);
}

} // namespace

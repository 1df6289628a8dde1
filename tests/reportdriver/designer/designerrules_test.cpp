// The designer's widget-free rules: snapping and keeping objects on their
// band, band order, align and same size, the clipboard form, content checks
// and the variable dictionary.
#include "designerrules.h"

#include "functionregistry.h"

#include <gtest/gtest.h>

using namespace tallyon::designer;
using tallyon::report::FunctionRegistry;

namespace {

// Bands are added in argument order with default fields, so a band's index equals its position in
// the list.
ReportPage pageWith(std::initializer_list<BandType> types)
{
    ReportPage page;
    for (BandType t : types) {
        Band b;
        b.type = t;
        page.bands.push_back(b);
    }
    return page;
}

} // namespace

TEST(DesignerRules, SnapsToTheMillimetreGrid)
{
    struct Case {
        double in, step, out;
    } cases[] = {{12.4, 1, 12}, {12.5, 1, 13}, {-0.4, 1, 0}, {7.3, 0.5, 7.5}, {3.3, 0, 3.3}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.out, snapToGrid(c.in, c.step)) << c.in << " step " << c.step;
}

TEST(DesignerRules, ClampKeepsABoxOnItsBand)
{
    struct Case {
        QPointF at;
        QSizeF size;
        QPointF out;
    } cases[] = {
        {{-30, -5}, {20, 5}, {0, 0}},       // dragged off the top left
        {{500, 400}, {20, 5}, {170, 15}},   // off the bottom right of a 190 x 20 band
        {{10, 2}, {20, 5}, {10, 2}},        // inside: unchanged
        {{10, 8}, {20, 40}, {10, 0}},       // taller than the band: at its top
        {{50, 3}, {300, 5}, {0, 3}},        // wider than the band: at its left
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out, clampToBand(c.at, c.size, QSizeF(190, 20))) << c.at.x() << "," << c.at.y();
}

TEST(DesignerRules, BandsOfOneKindOnlyOnceExceptGroups)
{
    // The page holds one group header, so the new one made below is numbered 2.
    const ReportPage page = pageWith({BandType::MasterData, BandType::GroupHeader, BandType::PageHeader});
    // MasterData and PageHeader may appear only once, while group headers and footers can repeat.
    EXPECT_FALSE(canAddBand(page, BandType::MasterData));
    EXPECT_FALSE(canAddBand(page, BandType::PageHeader));
    EXPECT_TRUE(canAddBand(page, BandType::PageFooter));
    EXPECT_TRUE(canAddBand(page, BandType::GroupHeader));
    EXPECT_TRUE(canAddBand(page, BandType::GroupFooter));

    const Band data = makeBand(pageWith({}), BandType::MasterData);
    // A new MasterData band is bound to the frdbMaster data set.
    EXPECT_EQ(QStringLiteral("frdbMaster"), data.dataSet);
    EXPECT_EQ(QStringLiteral("分组头2"), makeBand(page, BandType::GroupHeader).name);
}

TEST(DesignerRules, DesignOrderFollowsPrintOrderAndGroupsKeepFileOrder)
{
    // The indices are 0 PageFooter, 1 MasterData, 2 and 4 GroupHeader, 3 ReportTitle and 5
    // GroupFooter. Design order puts the title first, then the headers in file order, data, footer
    // and page footer.
    const ReportPage page = pageWith({BandType::PageFooter, BandType::MasterData, BandType::GroupHeader,
                                      BandType::ReportTitle, BandType::GroupHeader, BandType::GroupFooter});
    EXPECT_EQ((std::vector<int>{3, 2, 4, 1, 5, 0}), bandsInDesignOrder(page));
    // Only group bands move, and only past their own kind.
    EXPECT_EQ(std::optional<int>(4), bandSwapPartner(page, 2, 1));
    // The header at 4 moving up pairs with the one at 2. Header 2 has no header above it, and
    // MasterData and the single GroupFooter have no partner.
    EXPECT_EQ(std::optional<int>(2), bandSwapPartner(page, 4, -1));
    EXPECT_EQ(std::nullopt, bandSwapPartner(page, 2, -1));
    EXPECT_EQ(std::nullopt, bandSwapPartner(page, 1, 1));
    EXPECT_EQ(std::nullopt, bandSwapPartner(page, 5, 1));
}

TEST(DesignerRules, AlignAndSameSizeFollowTheFirstSelected)
{
    auto objects = [] {
        ReportObject a, b;
        a.x = 10, a.y = 2, a.width = 30, a.height = 6;
        b.x = 50, b.y = 9, b.width = 10, b.height = 4;
        return std::vector<ReportObject>{a, b};
    };
    struct Case {
        Alignment how;
        double x, y;
    } cases[] = {{Alignment::Left, 10, 9},  {Alignment::Right, 30, 9},           {Alignment::Top, 50, 2},
                 {Alignment::Bottom, 50, 4}, {Alignment::HorizontalCenter, 20, 9}, {Alignment::VerticalCenter, 50, 3}};
    for (const Case &c : cases) {
        auto o = objects();
        alignObjects(o, c.how);
        EXPECT_EQ(10, o[0].x);
        EXPECT_EQ(c.x, o[1].x) << static_cast<int>(c.how);
        EXPECT_EQ(c.y, o[1].y) << static_cast<int>(c.how);
    }
    auto o = objects();
    // Width copies only the first object's width: b becomes 30 wide and stays 4 high, and Both
    // then sets the height to 6.
    makeSameSize(o, SameSize::Width);
    EXPECT_EQ(30, o[1].width);
    EXPECT_EQ(4, o[1].height);
    makeSameSize(o, SameSize::Both);
    EXPECT_EQ(6, o[1].height);
}

TEST(DesignerRules, ClipboardKeepsEveryProperty)
{
    // Every property is set away from its default, so comparing whole objects after the round trip
    // catches any field the clipboard form drops, the QR code fields included.
    ReportObject o;
    o.type = ObjectType::Text;
    o.name = QStringLiteral("金额");
    o.x = 12.5, o.y = 1.5, o.width = 33, o.height = 7;
    o.tag = QStringLiteral("98");
    o.visible = false;
    o.frame = {tallyon::report::FrameLeft | tallyon::report::FrameBottom, 0.4, 0xff112233, tallyon::report::LineStyle::Dash};
    o.fill = 0xffeeddcc;
    o.text = QStringLiteral("合计：[SUM(amount)]");
    o.font = {QStringLiteral("DejaVu Serif"), 11.5, true, true, true, false};
    o.textColor = 0xff336699;
    o.hAlign = tallyon::report::HAlign::Right;
    o.vAlign = tallyon::report::VAlign::Bottom;
    o.wordWrap = false;
    o.stretch = true;
    o.displayFormat = QStringLiteral("#,##0.00");
    ReportObject qr;
    qr.type = ObjectType::QrCode;
    qr.name = QStringLiteral("qr");
    qr.text = QStringLiteral("[memberlink]");
    qr.eccLevel = 3;
    qr.foreground = 0xff003300;
    const auto back = decodeClipboard(encodeClipboard({o, qr}));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(o, back[0]);
    EXPECT_EQ(qr, back[1]);
}

TEST(DesignerRules, ForeignClipboardBytesGiveNothing)
{
    // Foreign bytes decode to an empty list rather than an error. This covers report XML with an
    // unknown version, too.
    const QByteArray foreign[] = {
        QByteArray("hello"),
        QByteArray(),
        QByteArray("<html><body>x</body></html>"),
        QByteArray("<?xml version=\"1.0\"?><tallyon-report version=\"99\"/>"),
        QByteArray("\x00\x01\x02", 3),
    };
    for (const QByteArray &bytes : foreign)
        EXPECT_TRUE(decodeClipboard(bytes).empty()) << bytes.toStdString();
}

TEST(DesignerRules, PasteRenamesAndMovesOffAnExactCopy)
{
    ReportTemplate tpl;
    tpl.pages.emplace_back();
    Band band;
    band.height = 10;
    ReportObject o;
    o.name = QStringLiteral("text1");
    // The object ends exactly at the 190 mm right edge.
    o.x = 185, o.y = 2, o.width = 5, o.height = 5;
    band.objects.push_back(o);
    tpl.pages[0].bands.push_back(band);
    const auto pasted = preparePaste(tpl, tpl.pages[0], tpl.pages[0].bands[0], {o});
    ASSERT_EQ(1u, pasted.size());
    // The name text1 is taken, so the copy gets the suffix _1.
    EXPECT_EQ(QStringLiteral("text1_1"), pasted[0].name);
    // Moved by two grid steps, but the right edge of the 190 mm band holds it.
    EXPECT_EQ(185, pasted[0].x);
    EXPECT_EQ(4, pasted[0].y);
    // Into another band where nothing lies there: the same place.
    Band other;
    other.height = 10;
    const auto elsewhere = preparePaste(tpl, tpl.pages[0], other, {o});
    // The other band has nothing at that place, so the copy keeps y 2.
    EXPECT_EQ(2, elsewhere[0].y);
}

TEST(DesignerRules, ContentCheckPointsAtTheFault)
{
    const FunctionRegistry registry = tallyon::report::coreFunctionRegistry();
    // Well-formed content gives nullopt.
    EXPECT_EQ(std::nullopt, checkContent(QStringLiteral("会员：[cus_name] 金额 [FORMATFLOAT('0.00', amount)]"), registry));
    struct Case {
        QString content;
        int position;
    } cases[] = {
        {QStringLiteral("合计 [amount"), 3},         // unclosed part: at its "["
        {QStringLiteral("[NOSUCHFUNC(1)]"), 1},      // unknown function: at its name
        {QStringLiteral("ab[1 + ]"), 7},             // operand missing before "]"
        {QStringLiteral("[(1 + 2]"), 7},             // missing ")"
    };
    for (const Case &c : cases) {
        const auto error = checkContent(c.content, registry);
        ASSERT_TRUE(error.has_value()) << c.content.toStdString();
        EXPECT_EQ(c.position, error->position) << c.content.toStdString() << ": " << error->message.toStdString();
        EXPECT_TRUE(contentErrorText(*error).startsWith(QStringLiteral("第 %1 个字符").arg(c.position + 1)));
    }
}

TEST(DesignerRules, InsertionIsBracketedOutsideAPart)
{
    struct Case {
        QString content;
        int position;
        QString out;
    } cases[] = {
        {QStringLiteral("会员："), 3, QStringLiteral("[cus_name]")},
        {QStringLiteral("[IIF(, 1, 2)]"), 5, QStringLiteral("cus_name")},
        {QStringLiteral("[a] b"), 4, QStringLiteral("[cus_name]")},
        {QStringLiteral("[COPY(']', 1, 1)] "), 8, QStringLiteral("cus_name")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out, insertionText(c.content, c.position, QStringLiteral("cus_name"))) << c.content.toStdString();
}

TEST(DesignerRules, DictionaryCategoriesAndVariables)
{
    using namespace dictionary;
    // Names that start with a space are category headings: index 1 heads corpname and index 3
    // heads the last variable. loose at index 0 belongs to no category.
    std::vector<Variable> vars{{QStringLiteral("loose"), QStringLiteral("1")},
                               {QStringLiteral(" 表头"), {}},
                               {QStringLiteral("corpname"), QStringLiteral("'本店'")},
                               {QStringLiteral(" 设置"), {}},
                               {QStringLiteral("不打印表线"), QStringLiteral("")}};
    EXPECT_EQ(1, findCategory(vars, QStringLiteral("表头")));
    EXPECT_EQ(-1, categoryOf(vars, 0));
    EXPECT_EQ(1, categoryOf(vars, 2));
    // A new variable lands at the end of its category's block.
    EXPECT_EQ(3, addVariable(vars, 1, QStringLiteral("corptele"), QStringLiteral("''")));
    EXPECT_EQ(QStringLiteral(" 设置"), vars[4].name);
    EXPECT_EQ(1, addVariable(vars, -1, QStringLiteral("first"), QStringLiteral("2")));
    // Names: empty, brackets, taken in any case.
    EXPECT_TRUE(nameProblem(vars, QStringLiteral("  ")).has_value());
    EXPECT_TRUE(nameProblem(vars, QStringLiteral("a[b]")).has_value());
    EXPECT_TRUE(nameProblem(vars, QStringLiteral("CORPNAME")).has_value());
    EXPECT_TRUE(nameProblem(vars, QStringLiteral("表头")).has_value());
    // The third argument excludes index 3, where corpname now sits, so a variable may keep its own
    // name.
    EXPECT_EQ(std::nullopt, nameProblem(vars, QStringLiteral("corpname"), 3));
    EXPECT_EQ(std::nullopt, nameProblem(vars, QStringLiteral("新变量")));
    // Renaming the heading keeps its leading space.
    rename(vars, 2, QStringLiteral("抬头"));
    EXPECT_EQ(QStringLiteral(" 抬头"), vars[2].name);
    // A heading goes with its variables; the next heading stays.
    remove(vars, 2);
    ASSERT_EQ(4u, vars.size());
    EXPECT_EQ(QStringLiteral(" 设置"), vars[2].name);
    // addCategory appends the heading, with its leading space, at the end.
    EXPECT_EQ(4, addCategory(vars, QStringLiteral("会员")));
    EXPECT_EQ(QStringLiteral(" 会员"), vars[4].name);
}

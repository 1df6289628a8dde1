// The template file form: round trips, and refusal of truncated, foreign,
// future and hostile files with a clear message.
#include "reporterror.h"
#include "templateio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallyon::report;

namespace {

QString shipped(const char *name)
{
    return QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + QString::fromUtf8(name);
}

// A file that fails to open records a non-fatal failure and yields empty bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Returns the ReportError message, or "(loaded)" when readTemplate accepted the bytes.
std::string loadError(const QByteArray &bytes)
{
    try {
        readTemplate(bytes);
    } catch (const ReportError &e) {
        return e.message().toStdString();
    }
    return "(loaded)";
}

TEST(TemplateIo, ShippedTemplatesLoadAndRoundTrip)
{
    // Every shipped template must load with at least one page that has bands, and must survive a
    // write and read unchanged.
    for (const char *name : {"小票.frf", "消费明细表.frf", "会员汇总表.frf", "default.frf"}) {
        SCOPED_TRACE(name);
        const ReportTemplate tpl = readTemplateFile(shipped(name));
        ASSERT_FALSE(tpl.pages.empty());
        EXPECT_FALSE(tpl.pages[0].bands.empty());
        const ReportTemplate again = readTemplate(writeTemplate(tpl));
        EXPECT_TRUE(again == tpl);
        // Writing is deterministic: a template and its reloaded copy serialize to identical bytes,
        // so re-saving an unchanged template does not alter the file.
        EXPECT_EQ(writeTemplate(again), writeTemplate(tpl));
    }
}

TEST(TemplateIo, EveryPropertySurvivesARoundTrip)
{
    // Every field is set away from its default, so a field dropped by either the writer or the
    // reader shows up as an inequality.
    ReportTemplate tpl;
    // Quotes and angle brackets test the escaping of attribute text.
    tpl.properties.name = QStringLiteral("名称 \"引号\" <尖括号>");
    tpl.properties.author = QStringLiteral("作者");
    tpl.properties.versionMajor = QStringLiteral("2");
    tpl.properties.versionBuild = QStringLiteral("17");
    tpl.properties.comment = QStringLiteral("第一行\n第二行");
    tpl.properties.created = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
    tpl.properties.printerName = QStringLiteral("HP_LaserJet");
    tpl.properties.printToDefault = false;
    tpl.properties.twoPass = true;
    // The first variable has a leading space and an empty value; the second holds doubled quotes
    // and a newline. Both must come back exactly.
    tpl.variables = {{QStringLiteral(" 分类"), {}}, {QStringLiteral("说明"), QStringLiteral("'a''b'\n+ 'c'")}};
    ReportPage page;
    // Custom paper with a fractional height, so the sizes are written rather than taken from a
    // paper code.
    page.paperCode = kPaperCustom;
    page.paperWidth = 80;
    page.paperHeight = 123.5;
    page.orientation = Orientation::Landscape;
    page.bin = 7;
    page.marginLeft = 1.5;
    page.useMargins = false;
    page.columns = 3;
    page.columnGap = 2.5;
    page.printToPreviousPage = true;
    Band band;
    band.type = BandType::GroupHeader;
    band.name = QStringLiteral("组");
    band.height = 12.25;
    band.stretch = true;
    band.newPageAfter = true;
    band.keepTogether = false;
    band.condition = QStringLiteral("class_name");
    ReportObject text;
    text.name = QStringLiteral("Memo1");
    // A negative position must be kept as it is.
    text.x = -1;
    text.y = 2;
    text.tag = QStringLiteral("98");
    text.visible = false;
    text.fill = 0xffeeddcc;
    text.frame = {FrameLeft | FrameBottom, 0.5, 0xff112233, LineStyle::DashDot};
    // Brackets, a newline, angle brackets, an ampersand and quotes in text content.
    text.text = QStringLiteral("[a]\n<b> & \"c\"");
    text.font = {QStringLiteral("Noto Sans"), 11.5, true, true, true, true};
    text.textColor = 0xff0000ff;
    text.hAlign = HAlign::Right;
    text.vAlign = VAlign::Bottom;
    text.wordWrap = false;
    text.stretch = true;
    text.displayFormat = QStringLiteral("#,##0.00");
    text.padding = 1;
    ReportObject qr;
    qr.type = ObjectType::QrCode;
    qr.text = QStringLiteral("[link]");
    qr.foreground = 0xff004400;
    qr.background = 0xfffffff0;
    qr.eccLevel = 3;
    ReportObject pic;
    pic.type = ObjectType::Picture;
    // The explicit length 11 keeps the bytes after the first NUL, so binary picture data must
    // round-trip byte for byte.
    pic.picture = QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11);
    pic.keepAspect = false;
    ReportObject round;
    round.type = ObjectType::RoundRectangle;
    round.cornerRadius = 4;
    round.frame.style = LineStyle::Double;
    ReportObject bar;
    bar.type = ObjectType::Barcode;
    bar.barcodeType = QStringLiteral("ean13");
    bar.showBarcodeText = false;
    band.objects = {text, qr, pic, round, bar};
    page.bands = {band};
    tpl.pages = {page};
    // The parts are compared separately so a failure points at properties, variables or the page.
    const ReportTemplate again = readTemplate(writeTemplate(tpl));
    EXPECT_TRUE(again.properties == tpl.properties);
    EXPECT_TRUE(again.variables == tpl.variables);
    ASSERT_EQ(again.pages.size(), 1u);
    EXPECT_TRUE(again.pages[0] == tpl.pages[0]);
}

TEST(TemplateIo, RefusesTruncatedForeignFutureAndMalformedFiles)
{
    const QByteArray good = readAll(shipped("消费明细表.frf"));
    // Cut at many points: each is refused with a message, never a crash.
    for (int cut = 0; cut < good.size(); cut += 97) {
        const std::string msg = loadError(good.left(cut));
        EXPECT_NE(msg, "(loaded)") << "cut at " << cut;
    }
    // Half the file is reported as incomplete, and no bytes at all as empty.
    EXPECT_NE(loadError(good.left(good.size() / 2)).find("不完整"), std::string::npos);
    EXPECT_NE(loadError(QByteArray()).find("空"), std::string::npos);

    // Each malformed input maps to a fragment of its message: foreign content, an unsupported
    // version, a missing version, no page, an unknown attribute, an unknown band type, a negative
    // height, a nan margin, a group header without a condition, a DTD, and content after the root
    // element.
    const struct {
        QByteArray bytes;
        const char *fragment;
    } cases[] = {
        {QByteArray("TPF0\x0bTfrReport\x00\x01\x02\xff\xfe", 18), "不是本程序的报表模板"},
        {QByteArray("<html><body>hello</body></html>"), "不是本程序的报表模板"},
        {QByteArray("<?xml version=\"1.0\"?><tallyon-report version=\"2\"><page/></tallyon-report>"), "版本 2"},
        {QByteArray("<tallyon-report><page/></tallyon-report>"), "缺少格式版本"},
        {QByteArray("<tallyon-report version=\"1\"></tallyon-report>"), "没有页"},
        {QByteArray("<tallyon-report version=\"1\"><page colour=\"red\"/></tallyon-report>"), "未知的属性 colour"},
        {QByteArray("<tallyon-report version=\"1\"><page><band type=\"sideways\"/></page></tallyon-report>"),
         "区域类型"},
        {QByteArray("<tallyon-report version=\"1\"><page><band type=\"master-data\" height=\"-3\"/></page></tallyon-report>"),
         "height"},
        {QByteArray("<tallyon-report version=\"1\"><page margin-left=\"nan\"/></tallyon-report>"), "margin-left"},
        {QByteArray("<tallyon-report version=\"1\"><page><band type=\"group-header\"/></page></tallyon-report>"),
         "分组头缺少条件"},
        {QByteArray("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><tallyon-report version=\"1\"/>"), "DTD"},
        {QByteArray("<tallyon-report version=\"1\"><page/></tallyon-report><extra/>"), "XML"},
    };
    for (const auto &c : cases) {
        const std::string msg = loadError(c.bytes);
        // On failure the first 60 bytes of the input are printed together with the message.
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << c.bytes.left(60).toStdString() << " -> " << msg;
    }
}

TEST(TemplateIo, HostileSizesMeetLimits)
{
    // 10,000 nested elements: refused at the first element out of place.
    QByteArray nested("<tallyon-report version=\"1\"><page><band type=\"master-data\">");
    // The objects are never closed, so an object nested inside an object is out of place and is
    // refused there, before the depth can grow.
    for (int i = 0; i < 10000; ++i)
        nested += "<object type=\"text\">";
    EXPECT_NE(loadError(nested).find("此处不应有"), std::string::npos);

    // 10,000 groups: more than the group levels allowed.
    QByteArray groups("<tallyon-report version=\"1\"><page>");
    // 10,000 sibling group headers, each with a valid condition, are refused only because their
    // number exceeds the allowed group levels.
    for (int i = 0; i < 10000; ++i)
        groups += "<band type=\"group-header\" condition=\"a\"/>";
    groups += "</page></tallyon-report>";
    const std::string groupMsg = loadError(groups);
    EXPECT_NE(groupMsg.find("超过"), std::string::npos) << groupMsg;

    // 10,000 objects in a band load (a template may be large).
    QByteArray objects("<tallyon-report version=\"1\"><page><band type=\"master-data\" height=\"10\">");
    // Well-formed but large: all 10,000 objects of one band load, so the limits apply to nesting
    // and group levels, not to the object count.
    for (int i = 0; i < 10000; ++i)
        objects += "<object type=\"text\" x=\"1\"><content>[a]</content></object>";
    objects += "</band></page></tallyon-report>";
    const ReportTemplate big = readTemplate(objects);
    EXPECT_EQ(big.pages[0].bands[0].objects.size(), 10000u);
}

TEST(TemplateIo, SavingIsAtomic)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.frf"));
    ReportTemplate tpl = readTemplateFile(shipped("小票.frf"));
    // A first save to a new path, read back and compared whole.
    saveTemplateFile(tpl, path);
    EXPECT_TRUE(readTemplateFile(path) == tpl);
    // Failures throw and leave nothing behind: a missing folder, and a
    // target that is a folder (the rename cannot replace it).
    EXPECT_THROW(saveTemplateFile(tpl, dir.filePath(QStringLiteral("missing/t.frf"))), ReportError);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.frf")));
    // The target name is already taken by a directory.
    EXPECT_THROW(saveTemplateFile(tpl, dir.filePath(QStringLiteral("taken.frf"))), ReportError);
    // Only regular files are listed: the failed saves left no temporary file behind, and the
    // taken.frf directory is not counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.frf")});
    // A second save replaces the file whole.
    const QByteArray before = readAll(path);
    tpl.properties.name = QStringLiteral("changed");
    saveTemplateFile(tpl, path);
    EXPECT_NE(readAll(path), before);
    EXPECT_EQ(readTemplateFile(path).properties.name.toStdString(), "changed");
}

} // namespace

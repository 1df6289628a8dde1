// Fixture folders: each fixtures/<case>/ holds a template (template.frf, or
// shipped.txt naming a shipped one), data.sql (statements for a scratch
// database), query.sql, optional vars.txt (NAME=VALUE lines), and what the
// output must show: expected.txt (lines found in order in pdftotext's text,
// blanks ignored), absent.txt (lines not found), pages.txt, qr.txt (the text
// of the QR on page 1, read with zbar), error.txt (a part of the error
// message; the program must fail). A new case is a new folder.
#include "datapacket.h"
#include "fixturefiles.h"
#include "qrdecode.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Test names show the fixture folder, not QString's bytes.
void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

namespace {

using tallyon::test::readText;
// Reference to the shared fixture root from fixturefiles.h. Each case folder, both in the test
// body and in fixtureNames, is resolved under it.
const QString &kFixtures = tallyon::test::kReportFixtures;

QStringList lines(const QString &text) { return tallyon::test::nonBlankLines(text); }

// Removes every whitespace run, so checks do not depend on the column spacing of pdftotext
// -layout. For example, "Total    12.5" and "Total12.5" become the same text.
QString withoutBlanks(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s+")));
    return s;
}

// Outcome of one tool run. status stays -1 unless the process exited normally, so a crash or a run
// still going after the timeout never matches an expected exit code.
struct ToolRun {
    int status = -1;
    QString out, err;
};

// Runs the report tool with args and waits up to 240000 ms. A crash or timeout is reported as
// status -1 rather than a stale exit code. Both streams are decoded as UTF-8 so Chinese messages
// can be searched.
ToolRun runTool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TALLYON_REPORT_TOOL), args);
    p.waitForFinished(240000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Each parameter is one fixture folder name, as listed by fixtureNames.
class ReportFixture : public ::testing::TestWithParam<QString> {};

TEST_P(ReportFixture, RendersAsExpected)
{
    const QDir dir(kFixtures + QLatin1Char('/') + GetParam());
    // Scratch database for this case. The inner block fills it and ends the service's scope before
    // the tool is started on the same database file.
    tallyon::test::TestDb db;
    {
        auto service = db.open();
        // data.sql is split by line, so each statement must fit on one line. Blank lines are
        // skipped, and a missing data.sql runs nothing.
        for (const QString &statement : lines(readText(dir.filePath(QStringLiteral("data.sql")))))
            service->execute(statement.toStdString());
    }
    QString templatePath = dir.filePath(QStringLiteral("template.frf"));
    // A template.frf in the folder takes precedence. Otherwise the trimmed content of shipped.txt
    // is a file name under data/templates; "default.frf" gives
    // <source>/data/templates/default.frf.
    if (!QFile::exists(templatePath))
        templatePath = QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + readText(dir.filePath(QStringLiteral("shipped.txt"))).trimmed();
    const QString query = readText(dir.filePath(QStringLiteral("query.sql"))).trimmed();
    // Every case needs a query. An empty or missing query.sql stops the case here, before any tool
    // run.
    ASSERT_FALSE(query.isEmpty());
    // Arguments shared by the PDF run and the later PNG run, so both render the same data with the
    // same --now value.
    QStringList common = {templatePath, QStringLiteral("--sql"), query, QStringLiteral("--db"),
                          QString::fromStdString(db.dbPath()), QStringLiteral("--now"), QStringLiteral("2026-12-12 10:30:00")};
    // Each NAME=VALUE line of vars.txt becomes its own --var pair, in file order.
    for (const QString &v : lines(readText(dir.filePath(QStringLiteral("vars.txt")))))
        common << QStringLiteral("--var") << v;

    // The PDF and the PNG folder live in this temporary directory and are removed with it when the
    // test ends.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("out.pdf"));
    const ToolRun run = runTool(common + QStringList{QStringLiteral("-o"), pdf});
    // A non-empty error.txt turns the case into a failure case: exit code 1 and the fragment
    // somewhere in stderr. All output checks below are then skipped.
    const QString error = readText(dir.filePath(QStringLiteral("error.txt"))).trimmed();
    if (!error.isEmpty()) {
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(error)) << run.err.toStdString();
        return;
    }
    // ASSERT rather than EXPECT, so pdftotext is never run on a PDF that was not written.
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    QProcess pdftotext;
    // "-" sends the text to stdout. pdftotext ends each page with a form feed, which the pages
    // check below counts.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QString flat = withoutBlanks(text);
    // Start of the next search in flat. Expected lines must occur in order, each after the end of
    // the previous match. For example, in flat "abcabc", expected "b" then "a" matches at 1 and
    // then at 3.
    qsizetype from = 0;
    for (const QString &expected : lines(readText(dir.filePath(QStringLiteral("expected.txt"))))) {
        const qsizetype at = flat.indexOf(withoutBlanks(expected), from);
        EXPECT_GE(at, 0) << "not found (in order): " << expected.toStdString() << "\n--- text ---\n" << text.toStdString();
        // On a miss, from is left where it was. Later lines are still searched after the last
        // match, so every missing line is reported, not just the first.
        if (at >= 0)
            from = at + withoutBlanks(expected).size();
    }
    // absent.txt lines are searched anywhere in the whole text, also with blanks removed, so order
    // does not matter here.
    for (const QString &absent : lines(readText(dir.filePath(QStringLiteral("absent.txt")))))
        EXPECT_FALSE(flat.contains(withoutBlanks(absent))) << "found: " << absent.toStdString();
    const QString pages = readText(dir.filePath(QStringLiteral("pages.txt"))).trimmed();
    if (!pages.isEmpty()) {
        // One form feed per page, so the count is the page total. A pages.txt that is not a number
        // reads as 0 through toInt.
        EXPECT_EQ(text.count(QLatin1Char('\f')), pages.toInt());
    }

    // The QR text cannot come from pdftotext, so a second run renders the pages as PNG images for
    // decoding.
    const QString qr = readText(dir.filePath(QStringLiteral("qr.txt"))).trimmed();
    if (!qr.isEmpty()) {
        const QString png = out.filePath(QStringLiteral("png"));
        // The --png value is used as a folder; page 1 is read from page-001.png inside it,
        // rendered at 200 dpi.
        const ToolRun pngRun = runTool(common + QStringList{QStringLiteral("--png"), png, QStringLiteral("--dpi"), QStringLiteral("200")});
        ASSERT_EQ(pngRun.status, 0) << pngRun.err.toStdString();
        const QImage page(QDir(png).filePath(QStringLiteral("page-001.png")));
        ASSERT_FALSE(page.isNull());
        const auto found = tallyon::test::decodeQr(page, 1, 0);
        // Exactly one code must be decoded from page 1, and its text must equal the trimmed
        // qr.txt.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], qr.toStdString());
        // And as a shop would check a file: zbarimg on the PNG.
        QProcess zbarimg;
        // --raw prints only the decoded data and -q suppresses the scan summary, so trimmed stdout
        // is the bare QR text.
        zbarimg.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                  QDir(png).filePath(QStringLiteral("page-001.png"))});
        ASSERT_TRUE(zbarimg.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(zbarimg.readAllStandardOutput()).trimmed().toStdString(), qr.toStdString());
    }
}

QStringList fixtureNames()
{
    // Subfolder names sorted by name, which keeps the test order stable. Each subfolder is one
    // case, so adding a folder adds a test.
    return QDir(kFixtures).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReportFixture, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             QString name = info.param;
                             // gtest test names allow only letters, digits and underscores.
                             // Hyphens are replaced; any other character is kept, so folder names
                             // must not contain one.
                             name.replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace

namespace {

QString pdfText(const QString &pdf)
{
    // Page text of a PDF for the tool tests. If pdftotext fails or times out, the text is empty or
    // partial, and the contains checks that use it then fail.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The packet encoded into file, as the print screen hands data over.
bool writePacket(QFile &file, const tallyon::DataPacket &packet)
{
    // Returns false when the file cannot be opened or when fewer bytes were written than encoded.
    // An opened file is closed on both outcomes.
    const std::string bytes = tallyon::encodePacket(packet);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool written =
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    file.close();
    return written;
}

TEST(ReportTool, ReadsAPacketFileAndReportsErrorsOnStderr)
{
    tallyon::DataPacket packet;
    // Two columns, a text field and a float field, with one row: a Chinese name and 12.5.
    packet.fields = {{"cus_name", tallyon::FieldType::Text, 50}, {"amount", tallyon::FieldType::Float}};
    packet.rows = {{tallyon::Value{std::string("王小明")}, tallyon::Value{12.5}}};
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("data.packet")));
    ASSERT_TRUE(writePacket(f, packet));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // Passes a bare template name rather than a path, so the tool itself finds default.frf.
    const ToolRun ok = runTool({QStringLiteral("default.frf"), QStringLiteral("--packet"), f.fileName(), QStringLiteral("-o"), pdf});
    ASSERT_EQ(ok.status, 0) << ok.err.toStdString();
    // Blanks are removed because -layout spaces the name and amount columns apart.
    EXPECT_TRUE(withoutBlanks(pdfText(pdf)).contains(QStringLiteral("王小明12.5")));
    // Fonts travel inside the PDF (a shop's PC may lack them).
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(pdffonts.waitForFinished(60000));
    // mid(2) drops the two header lines of pdffonts (column titles and dashes), leaving one line
    // per font. At least one font must be listed.
    const QStringList fontLines = QString::fromUtf8(pdffonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty());
    for (const QString &line : fontLines)
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\byes\\s+(yes|no)\\s+yes\\b")))) << line.toStdString();

    // A template path that does not exist must give exit 1 and the expected message on stderr.
    const ToolRun missing = runTool({dir.filePath(QStringLiteral("nosuch.frf")), QStringLiteral("--packet"), f.fileName(),
                                     QStringLiteral("-o"), pdf});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("无法打开模板文件"))) << missing.err.toStdString();
    QFile garbage(dir.filePath(QStringLiteral("old.frf")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Seven bytes that are not a template of this program. The tool must refuse them with exit 1
    // and the matching message rather than render.
    garbage.write("TPF0\x01\x02\x03", 7);
    garbage.close();
    const ToolRun old = runTool({garbage.fileName(), QStringLiteral("--packet"), f.fileName(), QStringLiteral("-o"), pdf});
    EXPECT_EQ(old.status, 1);
    EXPECT_TRUE(old.err.contains(QStringLiteral("不是本程序的报表模板"))) << old.err.toStdString();
    // A template with no data source gives exit code 2, which is separate from the 1 of a failed
    // render.
    const ToolRun usage = runTool({QStringLiteral("default.frf")});
    EXPECT_EQ(usage.status, 2);
}

// An unreadable file yields a fixed marker instead of empty bytes, so a missing file never
// compares equal to empty expected content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

TEST(ReportTool, RestoreTemplatePutsTheShippedCopyBackAndKeepsTheBrokenOneAside)
{
    QTemporaryDir dir;
    const QString receipt = dir.filePath(QStringLiteral("小票.frf"));
    const QByteArray shipped = fileBytes(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/小票.frf"));
    QByteArray broken = shipped;
    // Changes the two margin attributes so the file placed in the folder differs from the shipped
    // one. This makes the restore visible in the byte comparison.
    broken.replace("margin-left=\"4\"", "margin-left=\"60\"").replace("margin-right=\"4\"", "margin-right=\"30\"");
    {
        QFile f(receipt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    // The template is named by its bare file name; --template-dir gives the folder that holds the
    // shop's copy.
    const ToolRun run = runTool({QStringLiteral("--restore-template"), QStringLiteral("小票.frf"), QStringLiteral("--template-dir"), dir.path()});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(fileBytes(receipt), shipped);
    // The broken file is kept under its own name plus a suffix matched by this wildcard. Exactly
    // one such file must exist.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("小票.frf.损坏-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(QDir(dir.path()).filePath(aside.front())), broken);
    // stdout names the file that was set aside.
    EXPECT_TRUE(run.out.contains(aside.front())) << run.out.toStdString();
    // The shipped copy the tool took is read-only, apart from the shop's folder.
    const QFileInfo copy(QStringLiteral(TALLYON_PROGRAM_DIR "/shipped-template/小票.frf"));
    // No write bit for owner, group or others on the copy under the program folder.
    EXPECT_FALSE(copy.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));

    // A name that is not one of the shipped templates, or a path.
    const ToolRun unknown = runTool({QStringLiteral("--restore-template"), QStringLiteral("没有.frf"), QStringLiteral("--template-dir"), dir.path()});
    // A name that is not a shipped template gives exit 1 with the expected message.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("没有找到默认模板"))) << unknown.err.toStdString();
    // A name with a directory part is refused with exit 1 as well.
    const ToolRun path = runTool({QStringLiteral("--restore-template"), QStringLiteral("../小票.frf"), QStringLiteral("--template-dir"), dir.path()});
    EXPECT_EQ(path.status, 1);
    // Still exactly two files, the restored template and its aside copy: neither refused call
    // wrote into the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(ReportTool, MaxPagesStopsALongReportWithItsMessage)
{
    tallyon::DataPacket packet;
    packet.fields = {{"cus_name", tallyon::FieldType::Text, 50}, {"amount", tallyon::FieldType::Float}};
    // 300 rows, meant to overflow one page of default.frf. The ASSERT below checks that
    // precondition before the limit is tested.
    for (int i = 0; i < 300; ++i)
        packet.rows.push_back({tallyon::Value{"会员" + std::to_string(i)}, tallyon::Value{1.0}});
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("data.packet")));
    ASSERT_TRUE(writePacket(f, packet));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QStringList args = {QStringLiteral("default.frf"), QStringLiteral("--packet"), f.fileName(),
                              QStringLiteral("-o"), pdf};
    const ToolRun all = runTool(args);
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    // The first stdout line must not report a single page; otherwise a one-page limit would not be
    // exceeded and the next check would prove nothing.
    ASSERT_FALSE(all.out.startsWith(QStringLiteral("1 page"))) << "the data must fill more than one page";
    // The same run with --max-pages 1 must fail with exit 1 and a message naming the limit of 1.
    const ToolRun cut = runTool(args + QStringList{QStringLiteral("--max-pages"), QStringLiteral("1")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(cut.err.contains(QStringLiteral("报表超过 1 页"))) << cut.err.toStdString();
    // Zero, a non-number and a very large count are each refused with exit 1 and a message naming
    // the option.
    for (const char *bad : {"0", "x", "1000001"}) {
        const ToolRun refused = runTool(args + QStringList{QStringLiteral("--max-pages"), QString::fromLatin1(bad)});
        EXPECT_EQ(refused.status, 1) << bad;
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--max-pages"))) << refused.err.toStdString();
    }
}

} // namespace

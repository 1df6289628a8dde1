// Display-list goldens: every fixture folder (the shipped templates and the
// fixtures' own) is prepared in-process with its data and variables at a
// fixed time, and the prepared pages, written out command by command with
// every coordinate in full precision, must equal fixtures/<case>/displaylist.txt
// byte for byte. A change to how the renderer is built must not move a
// single text, line or pixel. After a deliberate change of the output, run
// with TALLYON_WRITE_GOLDEN=1 to write the files anew and review their diff.
#include "clientdataset.h"
#include "displaylist.h"
#include "fixturefiles.h"
#include "functionlibrary.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "reportrenderer.h"
#include "templateio.h"
#include "testdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

// Test names show the fixture folder, not QString's bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

using namespace tallyon;
using namespace tallyon::report;

using test::nonBlankLines;
using test::readText;
const QString &kFixtures = test::kReportFixtures;

/// Full precision: a coordinate that moves by one bit shows.
QString num(double v) { return QString::number(v, 'g', 17); }
QString point(QPointF p) { return num(p.x()) + QLatin1Char(',') + num(p.y()); }
QString rect(const QRectF &r) { return point(r.topLeft()) + QLatin1Char(' ') + num(r.width()) + QLatin1Char('x') + num(r.height()); }
QString rgb(QRgb c) { return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0')); }

QString imageDigest(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < argb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(argb.constScanLine(y)), argb.width() * 4));
    return QStringLiteral("%1x%2 %3").arg(argb.width()).arg(argb.height()).arg(QString::fromLatin1(hash.result().toHex()));
}

QString serialize(const PreparedReport &report)
{
    QString out;
    QTextStream s(&out);
    for (std::size_t i = 0; i < report.fonts.size(); ++i) {
        const FontSpec &f = report.fonts[i];
        s << "font " << i << ' ' << f.family << ' ' << num(f.size) << (f.bold ? " bold" : "") << (f.italic ? " italic" : "")
          << (f.underline ? " underline" : "") << (f.strikeOut ? " strike" : "") << '\n';
    }
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        s << "page " << p + 1 << ' ' << num(page.size.width()) << 'x' << num(page.size.height()) << '\n';
        for (const DisplayCommand &c : page.commands) {
            if (const auto *t = std::get_if<DisplayText>(&c)) {
                s << "text " << point(t->origin) << " f" << t->font << ' ' << rgb(t->color) << " |" << t->text << "|\n";
            } else if (const auto *l = std::get_if<DisplayLine>(&c)) {
                s << "line " << point(l->from) << ' ' << point(l->to) << " w" << num(l->width) << ' ' << rgb(l->color)
                  << " s" << static_cast<int>(l->style) << '\n';
            } else if (const auto *sh = std::get_if<DisplayShape>(&c)) {
                s << "shape k" << static_cast<int>(sh->kind) << ' ' << rect(sh->rect) << " r" << num(sh->radius) << " fill "
                  << rgb(sh->fill) << " outline " << rgb(sh->outline) << " w" << num(sh->outlineWidth) << " s"
                  << static_cast<int>(sh->outlineStyle) << '\n';
            } else if (const auto *im = std::get_if<DisplayImage>(&c)) {
                s << "image " << rect(im->rect) << (im->smooth ? " smooth " : " sharp ")
                  << (im->image ? imageDigest(*im->image) : QStringLiteral("none")) << '\n';
            }
        }
    }
    return out;
}

/// The fixture's template prepared as the report tool would, or the error it gives.
QString render(const QDir &dir)
{
    tallyon::test::TestDb db;
    auto service = db.open();
    for (const QString &statement : nonBlankLines(readText(dir.filePath(QStringLiteral("data.sql")))))
        service->execute(statement.toStdString());
    QString templatePath = dir.filePath(QStringLiteral("template.frf"));
    if (!QFile::exists(templatePath))
        templatePath = QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + readText(dir.filePath(QStringLiteral("shipped.txt"))).trimmed();
    VariableList vars;
    for (const QString &v : nonBlankLines(readText(dir.filePath(QStringLiteral("vars.txt"))))) {
        const auto eq = v.indexOf(QLatin1Char('='));
        vars.emplace_back(v.left(eq), v.mid(eq + 1));
    }
    const FunctionRegistry registry = standardFunctionRegistry();
    RenderOptions options;
    options.now = QDateTime::fromString(QStringLiteral("2026-12-12 10:30:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    options.registry = &registry;
    try {
        const ReportTemplate tpl = readTemplateFile(templatePath);
        ClientDataSet data;
        data.loadPacket(service->query(readText(dir.filePath(QStringLiteral("query.sql"))).trimmed().toStdString()));
        return serialize(prepareReport(tpl, data, vars, options));
    } catch (const ReportError &e) {
        return QStringLiteral("error ") + e.message() + QLatin1Char('\n');
    }
}

class DisplayListGolden : public ::testing::TestWithParam<QString> {};

TEST_P(DisplayListGolden, MatchesByteForByte)
{
    const QDir dir(kFixtures + QLatin1Char('/') + GetParam());
    const QString golden = dir.filePath(QStringLiteral("displaylist.txt"));
    const QByteArray actual = render(dir).toUtf8();
    if (qEnvironmentVariableIsSet("TALLYON_WRITE_GOLDEN")) {
        QFile f(golden);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual);
        return;
    }
    QFile f(golden);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << golden.toStdString();
    const QByteArray expected = f.readAll();
    if (actual == expected)
        return;
    // The first differing line says where the output moved.
    const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
    qsizetype i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i])
        ++i;
    FAIL() << "display list differs at line " << i + 1 << "\n expected: " << (i < e.size() ? e[i].toStdString() : "<end>")
           << "\n actual:   " << (i < a.size() ? a[i].toStdString() : "<end>");
}

QStringList fixtureNames() { return QDir(kFixtures).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

INSTANTIATE_TEST_SUITE_P(Fixtures, DisplayListGolden, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             QString name = info.param;
                             name.replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace

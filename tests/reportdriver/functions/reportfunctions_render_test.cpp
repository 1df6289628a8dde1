// Every report function called from a real template rendered by
// tallyon-report, read back from the PDF with pdftotext.
#include "functionlibrary.h"
#include "qrlink.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

namespace tallyon::report::test {
namespace {

// Folder holding functions.frf and expected.txt.
const QString kFixture = QStringLiteral(TALLYON_TEST_DATA "/reportfunctions");

// Trimmed, non-blank lines, the same rule as the fixture helper: blank lines are dropped and
// indentation is ignored.
QStringList lines(const QString &s)
{
    QStringList out;
    for (const QString &line : s.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}

QString readText(const QString &path)
{
    QFile f(path);
    // Gives empty text when the file cannot be opened. The expected list then has no lines and
    // fails the size check below.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ReportFunctionsRendered, EveryFunctionThroughATemplate)
{
    tallyon::test::TestDb db;
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString pdf = out.filePath(QStringLiteral("functions.pdf"));

    QProcess report;
    // One row with a text column, a number column and a date-time column for the template's
    // expressions to use.
    report.start(QStringLiteral(TALLYON_REPORT_TOOL),
                 {kFixture + QStringLiteral("/functions.frf"), QStringLiteral("--sql"),
                  QStringLiteral("SELECT '张三丰' AS name, 12.34 AS je, '2024-01-31 10:20:30' AS rq"),
                  QStringLiteral("--db"), QString::fromStdString(db.dbPath()), QStringLiteral("-o"), pdf});
    ASSERT_TRUE(report.waitForFinished(60000));
    ASSERT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    ASSERT_EQ(text.exitCode(), 0);
    const QStringList rendered = lines(QString::fromUtf8(text.readAllStandardOutput()));
    // Lines are compared as a set. Only whole-line presence after trimming counts, not order or
    // repetition.
    const QSet<QString> renderedSet(rendered.begin(), rendered.end());

    // The DES output depends on the key, so expected.txt holds a placeholder. It is replaced by
    // the hex ciphertext of "str=abc" under the QR link key.
    const QString des = QString::fromStdString(DesEncryptHex("str=abc", kQrLinkKey));
    const QStringList expected =
        lines(readText(kFixture + QStringLiteral("/expected.txt")).replace(QStringLiteral("@DES_abc@"), des));
    // One expected line per library name, aliases included: 54 lines.
    ASSERT_EQ(expected.size(), functionLibraryNames().size());
    for (const QString &line : expected) {
        EXPECT_TRUE(renderedSet.contains(line)) << "missing: " << line.toStdString() << "\nrendered:\n"
                                                << rendered.join(QLatin1Char('\n')).toStdString();
    }
    // The fixture calls every function of the library, aliases included.
    for (const QString &name : functionLibraryNames()) {
        // Each name must begin some line as "NAME=", compared case-sensitively.
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const QString &l) {
            return l.startsWith(name + QLatin1Char('='));
        })) << name.toStdString();
    }
}

} // namespace
} // namespace tallyon::report::test

// docs/report-functions.md is the page functionReferenceMarkdown writes
// from the registry; run with TALLYON_UPDATE_DOCS=1 to rewrite it.
#include "functiontest.h"

#include "functionreference.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tallyon::report::test {
namespace {

// Compares the committed page with the one generated from the registry now. With
// TALLYON_UPDATE_DOCS set, the file is rewritten first, so the comparison then passes.
TEST(ReportFunctionReference, PageMatchesTheRegistry)
{
    const QString page = functionReferenceMarkdown(libraryRegistry());
    const QString path = QStringLiteral(TALLYON_SOURCE_DIR "/docs/report-functions.md");
    // Only presence is checked: any value, even an empty one, makes the test rewrite the file.
    if (qEnvironmentVariableIsSet("TALLYON_UPDATE_DOCS")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(page.toUtf8());
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing; run with TALLYON_UPDATE_DOCS=1";
    EXPECT_EQ(QString::fromUtf8(in.readAll()), page) << "docs/report-functions.md is out of date; run this test "
                                                        "with TALLYON_UPDATE_DOCS=1";
}

// Every documented function needs its own "## NAME" heading line, and three examples are
// spot-checked with their evaluated results.
TEST(ReportFunctionReference, EveryFunctionHasASectionWithItsExampleValue)
{
    const QString page = functionReferenceMarkdown(libraryRegistry());
    for (const FunctionDoc &d : functionLibraryDocs()) {
        SCOPED_TRACE(d.name.toStdString());
        EXPECT_TRUE(page.contains(QStringLiteral("\n## ") + d.name + QLatin1Char('\n')));
    }
    // These results match rows of the table of cases in reportfunctions_test.cpp.
    EXPECT_TRUE(page.contains(QStringLiteral("`PADLEFT(' ab ', 5, '*')` gives the text `***ab`")));
    EXPECT_TRUE(page.contains(QStringLiteral("`INCMONTH('2024-01-15', -13)` gives the date `2022-12-15`")));
    EXPECT_TRUE(page.contains(QStringLiteral("`CurrToBigNum(10001.5)` gives the text `壹万零壹圆伍角整`")));
}

} // namespace
} // namespace tallyon::report::test

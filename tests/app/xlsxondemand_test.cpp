// The program's libxlsxwriter on demand (src/app/xlsxwriterondemand.cpp):
// linked like the program, the library is not mapped until a workbook is
// first written, and a workbook written through it reads back whole.
#include "gridexport.h"
#include "gridtestdata.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// With RTLD_NOLOAD, dlopen returns a handle only if the library is already mapped and never loads
// it. The dlclose then drops the reference that the successful call added.
bool libraryMapped()
{
    void *h = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

TEST(XlsxWriterOnDemand, TheLibraryIsLoadedByTheFirstWorkbookAndWritesItWhole)
{
    // This only holds if nothing earlier in this test process has written a workbook.
    ASSERT_FALSE(libraryMapped()) << "mapped before any workbook was written";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("会员.xlsx"));
    tallyon::ExportTable table;
    // Four columns with one value kind each (text, number, date-time and boolean). The second row
    // adds a negative qint64 and a midnight time.
    table.titles = {QStringLiteral("姓名"), QStringLiteral("余额"), QStringLiteral("日期"), QStringLiteral("有效")};
    table.widths = {80, 60, 120, 40};
    table.rows.append(QVariantList{QStringLiteral("张三"), 12.5, QDateTime(QDate(2026, 2, 28), QTime(9, 30)), true});
    table.rows.append(QVariantList{QStringLiteral("李四"), qint64(-3), QDateTime(QDate(2026, 12, 31), QTime()), false});
    tallyon::saveXlsx(table, path);

    EXPECT_TRUE(libraryMapped());
    // Text cells are stored in the shared strings part, so the titles and names are looked for
    // there as UTF-8 bytes.
    const std::string strings = tallyon::test::unzipEntry(path, "xl/sharedStrings.xml");
    for (const char *text : {"姓名", "余额", "日期", "有效", "张三", "李四"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
    const std::string sheet = tallyon::test::unzipEntry(path, "xl/worksheets/sheet1.xml");
    // Numbers appear as plain <v> values, booleans as cells of type b, and the widths as <col>
    // elements.
    EXPECT_NE(sheet.find("<v>12.5</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>-3</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("t=\"b\""), std::string::npos) << "the yes/no cells as booleans";
    EXPECT_NE(sheet.find("<col "), std::string::npos) << "the column widths";
}

TEST(XlsxWriterOnDemand, AWorkbookThatCannotBeCreatedIsReportedWithItsPath)
{
    // The folder does not exist, so the workbook cannot be created. The test expects a
    // runtime_error whose text contains this exact path; any other exception type escapes the
    // catch and is reported by gtest.
    const QString path = QStringLiteral("/nonexistent-folder/列表.xlsx");
    try {
        // The aggregate is titles, widths, then rows; here it has one column and no rows.
        tallyon::saveXlsx(tallyon::ExportTable{{QStringLiteral("a")}, {40}, {}}, path);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
}

} // namespace

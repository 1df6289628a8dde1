// Text and file forms of grid cells: tab-separated clipboard text, .csv,
// and .xlsx workbooks read back from the zip container.
#include "gridexport.h"
#include "gridtestdata.h"
#include "gridtext.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tallyon {
namespace {

// The cells cover a tab, a line break and a leading quote, each of which forces quoting in
// tab-separated text, plus a quote in mid-cell, which does not.
TEST(GridText, TabSeparatedRoundTrip)
{
    const CellBlock block = {
        {QStringLiteral("会员1"), QStringLiteral("12.5"), QString()},
        {QStringLiteral("a\tb"), QStringLiteral("line1\nline2"), QStringLiteral("\"quoted\" start")},
        {QStringLiteral("mid \"quote\""), QStringLiteral(""), QStringLiteral("x")},
    };
    const QString text = tabSeparatedText(block);
    // The empty third cell of row 1 leaves a tab right before the line break. Cells containing a
    // tab or a line break are wrapped in quotes.
    EXPECT_TRUE(text.startsWith(QStringLiteral("会员1\t12.5\t\n\"a\tb\"\t\"line1\nline2\"")));
    // Parsing returns the exact block, including empty cells and the quote characters inside
    // cells.
    EXPECT_EQ(parseTabSeparated(text), block);
}

TEST(GridText, ParsesSpreadsheetClipboardText)
{
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char *text;
        Rows want;
    };
    // CRLF and LF both end a row, and a final line break adds no empty row. A doubled quote inside
    // a quoted cell reads as one quote. Empty text gives no rows at all.
    const Case cases[] = {
        {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
        {"single", {{"single"}}},
        {"a\t\tc", {{"a", "", "c"}}},
        {"\"x\"\"y\"\tz", {{"x\"y", "z"}}},
        {"5\" screen\tok", {{"5\" screen", "ok"}}}, // a stray quote is text
        {"", {}},
    };
    for (const Case &c : cases) {
        // Turns the std::string rows of a case into the CellBlock that parsing should return.
        CellBlock want;
        for (const auto &row : c.want) {
            QStringList cells;
            for (const std::string &cell : row)
                cells << QString::fromStdString(cell);
            want << cells;
        }
        EXPECT_EQ(parseTabSeparated(QString::fromUtf8(c.text)), want) << c.text;
    }
}

TEST(GridText, CsvQuotesWhereNeeded)
{
    const CellBlock block = {{QStringLiteral("名称"), QStringLiteral("金额")},
                             {QStringLiteral("a,b"), QStringLiteral("say \"hi\"")},
                             {QStringLiteral("two\nlines"), QStringLiteral("3.5")}};
    // Only cells holding a comma, a quote or a line break are quoted, and quotes are doubled.
    // Every row ends with CRLF, the last one included.
    EXPECT_EQ(csvText(block), QStringLiteral("名称,金额\r\n\"a,b\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",3.5\r\n"));
}

// Five columns. Row 2 has a null 编号 cell, and the two dates differ in time of day, midnight versus
// 08:30, to test the two date forms.
ExportTable sampleTable()
{
    ExportTable t;
    t.titles = {QStringLiteral("会员姓名"), QStringLiteral("余额"), QStringLiteral("登记时间"), QStringLiteral("编号"),
                QStringLiteral("状态")};
    t.widths = {90, 80, 140, 50, 60};
    t.rows << QVariantList{QStringLiteral("会员1"), 12.5, QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
                           QVariant::fromValue(qint64(7)), QStringLiteral("生效")};
    t.rows << QVariantList{QStringLiteral("A&B <x>"), 0.1, QDateTime(QDate(2024, 3, 5), QTime(8, 30)), QVariant(),
                           QStringLiteral("失效")};
    return t;
}

TEST(GridExport, ExportTextOfValues)
{
    // Null gives empty text. 0.1 + 0.2 is 0.30000000000000004 as a double but must print as 0.3.
    // Midnight prints the date only, and any other time prints seconds too.
    EXPECT_EQ(exportText(QVariant()), QString());
    EXPECT_EQ(exportText(QVariant::fromValue(qint64(42))), QStringLiteral("42"));
    EXPECT_EQ(exportText(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(exportText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("2024-03-05"));
    EXPECT_EQ(exportText(QDateTime(QDate(2024, 3, 5), QTime(8, 30))), QStringLiteral("2024-03-05 08:30:00"));
}

TEST(GridExport, CsvFileHoldsTitlesAndValues)
{
    // The temporary folder and its files are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    // Given a .csv path, saveSpreadsheet writes CSV, and the next test gives it an .xlsx path for
    // a workbook.
    saveSpreadsheet(sampleTable(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")); // byte order mark
    // After the three BOM bytes comes plain CSV. The null cell is empty between two commas, and
    // '&' and '<' are not escaped.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              QStringLiteral("会员姓名,余额,登记时间,编号,状态\r\n"
                             "会员1,12.5,2024-03-05,7,生效\r\n"
                             "A&B <x>,0.1,2024-03-05 08:30:00,,失效\r\n"));
}

/// The cells of the first sheet as "A1" -> (type, value), with shared
/// strings resolved.
struct SheetCell {
    // An absent t attribute is read as "n", the spreadsheet default for a cell type.
    std::string type; ///< "s" (text), "n" (number), "b" (yes/no)
    std::string value;
    // The cell's s attribute, an index into the workbook's styles, or empty when the cell has
    // none.
    std::string style;
};
// Shared strings are collected in document order, so a cell of type "s" can swap its index for the
// text. Cell text is left as it appears in the XML, with entities such as &amp; still escaped.
std::map<std::string, SheetCell> readSheet(const QString &xlsx)
{
    const QString shared = QString::fromStdString(test::unzipEntry(xlsx, "xl/sharedStrings.xml"));
    QStringList strings;
    // Static, so each pattern is compiled once.
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>(.*?)</t></si>"));
    for (auto it = si.globalMatch(shared); it.hasNext();)
        strings << it.next().captured(1);
    const QString sheet = QString::fromStdString(test::unzipEntry(xlsx, "xl/worksheets/sheet1.xml"));
    static const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(?:<v>([^<]*)</v>)?</c>"));
    static const QRegularExpression typeRe(QStringLiteral("t=\"(\\w+)\""));
    static const QRegularExpression styleRe(QStringLiteral("s=\"(\\d+)\""));
    std::map<std::string, SheetCell> cells;
    for (auto it = cellRe.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        SheetCell c;
        const auto t = typeRe.match(m.captured(2));
        c.type = t.hasMatch() ? t.captured(1).toStdString() : "n";
        const auto s = styleRe.match(m.captured(2));
        c.style = s.hasMatch() ? s.captured(1).toStdString() : "";
        c.value = m.captured(3).toStdString();
        if (c.type == "s")
            c.value = strings.value(m.captured(3).toInt()).toStdString();
        cells[m.captured(1).toStdString()] = c;
    }
    return cells;
}

TEST(GridExport, XlsxWorkbookHoldsTitlesNumbersAndDates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    saveSpreadsheet(sampleTable(), path);
    const auto cells = readSheet(path);

    struct Case {
        const char *ref;
        const char *type;
        const char *value;
    };
    // The title row holds shared strings. Numbers and dates are numeric cells: 45356 is 2024-03-05
    // as days since the 1899-12-30 epoch that spreadsheets use, and 45292 for 1 January plus 31
    // plus 29 plus 4. The A3 value stays escaped because readSheet does not decode entities.
    const Case cases[] = {
        {"A1", "s", "会员姓名"}, {"B1", "s", "余额"},   {"C1", "s", "登记时间"}, {"E1", "s", "状态"},
        {"A2", "s", "会员1"},    {"B2", "n", "12.5"},   {"C2", "n", "45356"},    {"D2", "n", "7"},
        {"E2", "s", "生效"},     {"A3", "s", "A&amp;B &lt;x&gt;"}, {"B3", "n", "0.1"}, {"E3", "s", "失效"},
    };
    for (const Case &c : cases) {
        const auto it = cells.find(c.ref);
        ASSERT_NE(it, cells.end()) << c.ref;
        EXPECT_EQ(it->second.type, c.type) << c.ref;
        EXPECT_EQ(it->second.value, c.value) << c.ref;
    }
    // 2024-03-05 08:30 is serial 45356 + 8.5/24, kept as a number with a date style.
    ASSERT_TRUE(cells.count("C3"));
    // 8:30 is 8.5 hours, or 8.5 / 24 ≈ 0.354167 of a day, added to 45356.
    EXPECT_NEAR(std::stod(cells.at("C3").value), 45356.0 + 8.5 / 24, 1e-9);
    EXPECT_FALSE(cells.at("C2").style.empty());
    EXPECT_NE(cells.at("C2").style, cells.at("C3").style); // date only vs date and time
    // The null 编号 cell of row 3 is not written, so no D3 entry exists.
    EXPECT_EQ(cells.count("D3"), 0u);                       // null stays empty

    const std::string styles = test::unzipEntry(path, "xl/styles.xml");
    EXPECT_NE(styles.find("yyyy-mm-dd hh:mm:ss"), std::string::npos);
}

TEST(GridExport, UnwritableFileIsAnError)
{
    QTemporaryDir dir;
    // The nested folders do not exist inside the fresh temporary folder, so neither file can be
    // created.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/list"));
    EXPECT_THROW(saveXlsx(sampleTable(), missing + QStringLiteral(".xlsx")), std::runtime_error);
    try {
        // FAIL is reached only if saveCsv returns instead of throwing.
        saveCsv(sampleTable(), missing + QStringLiteral(".csv"));
        FAIL() << "a file in a missing folder was saved";
    } catch (const std::runtime_error &e) {
        // The shop reads this in the error box.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("无法保存文件 ") + missing)) << e.what();
    }
}

TEST(GridExport, PrintTableIsEscapedHtml)
{
    // Titles are th cells, cell text is HTML-escaped, and numbers are right-aligned.
    const QString html = tableHtml(sampleTable());
    EXPECT_TRUE(html.contains(QStringLiteral("<th>会员姓名</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral("A&amp;B &lt;x&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\">12.5</td>")));
}

} // namespace
} // namespace tallyon

// The member list written out in the form the import reads back.
#include "memberimport.h"

#include "amount.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "statement.h"

#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

namespace tallyon::memberimport {

namespace {

// The card's columns in the order of Field, then the two the import leaves
// alone (its number and its registration date).
constexpr std::string_view kExportSql = "SELECT wxid, cus_name, nickname, cus_tel, cus_addr, cus_short, class_name,"
                                        " balances, score, row_id, regdate FROM wxVIPcard ORDER BY row_id";
// Headings of row_id and regdate, the two columns after the Field ones; title() reaches them at
// column minus kFieldCount, so column 9 gives the first and column 10 the second.
const char16_t *const kExtraTitles[] = {u"会员编号", u"登记日期"};
// Eleven columns in all, one for each column of kExportSql. That query lists the Field columns
// first, in enum order, so a column index doubles as a Field value.
constexpr int kColumns = kFieldCount + 2;

QString cellText(const Statement &st, int column)
{
    const Value v = st.column(column);
    // Balance and score always pass through Amount, so a NULL is written as Amount's text for zero
    // rather than left blank.
    if (column == static_cast<int>(Field::Balance) || column == static_cast<int>(Field::Score))
        return QString::fromStdString(Amount::fromDouble(isNull(v) ? 0.0 : valueToDouble(v)).text());
    return isNull(v) ? QString() : QString::fromStdString(valueToText(v));
}

QString title(int column)
{
    return column < kFieldCount ? fieldTitle(static_cast<Field>(column))
                                : QString::fromUtf16(kExtraTitles[column - kFieldCount]);
}

QByteArray csvField(const QString &s)
{
    QByteArray b = s.toUtf8();
    // A field is quoted when it holds a comma, a quote or a line end, or when it starts or ends
    // with whitespace; inner quotes are doubled, so a"b becomes "a""b".
    if (b.contains(',') || b.contains('"') || b.contains('\n') || b.contains('\r') || s != s.trimmed()) {
        b.replace("\"", "\"\"");
        b = '"' + b + '"';
    }
    return b;
}

int exportCsv(DataService &service, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces path only on commit(), so an exception
    // from the query loop leaves any earlier file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SheetError(QStringLiteral("无法写入文件：%1").arg(file.errorString()).toStdString());
    // The UTF-8 byte order mark, which readCsv treats as a promise that every line is UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    for (int c = 0; c < kColumns; ++c)
        out += (c ? "," : "") + csvField(title(c));
    out += "\r\n";
    int n = 0;
    Statement st = DataServiceInternals::statement(service, kExportSql);
    while (st.step()) {
        for (int c = 0; c < kColumns; ++c)
            out += (c ? "," : "") + csvField(cellText(st, c));
        out += "\r\n";
        ++n;
        // The buffer is written out whenever it passes 1 MiB, so memory stays bounded for long
        // lists.
        if (out.size() > 1024 * 1024) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    if (!file.commit())
        throw SheetError(QStringLiteral("无法写入文件：%1").arg(file.errorString()).toStdString());
    return n;
}

int exportXlsx(DataService &service, const QString &path)
{
    // Rows are written as they are read, so a long list needs no more
    // memory than a short one.
    lxw_workbook_options options{};
    // Constant-memory mode needs cells written row by row in order, which the single pass over the
    // query provides.
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    if (!book)
        throw SheetError(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "会员");
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), title(c).toUtf8().constData(), nullptr);
    int n = 0;
    try {
        Statement st = DataServiceInternals::statement(service, kExportSql);
        while (st.step()) {
            // n is incremented before the cells are written, so the first member lands in
            // worksheet row 1, just under the headings in row 0, and n ends as the member count.
            ++n;
            for (int c = 0; c < kColumns; ++c) {
                const QString t = cellText(st, c);
                // An empty text leaves the cell unwritten instead of storing an empty string.
                if (t.isEmpty())
                    continue;
                // Balance, score and the row_id column (index kFieldCount) are written as numbers;
                // regdate and the text fields are written as strings.
                const bool number = c == static_cast<int>(Field::Balance) || c == static_cast<int>(Field::Score)
                                    || c == kFieldCount;
                if (number)
                    worksheet_write_number(sheet, static_cast<lxw_row_t>(n), static_cast<lxw_col_t>(c), t.toDouble(),
                                           nullptr);
                else
                    worksheet_write_string(sheet, static_cast<lxw_row_t>(n), static_cast<lxw_col_t>(c),
                                           t.toUtf8().constData(), nullptr);
            }
        }
    } catch (...) {
        // The workbook is closed before path is removed, so no partly written file stays behind;
        // the original exception is then rethrown.
        workbook_close(book);
        QFile::remove(path);
        throw;
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw SheetError(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
    return n;
}

} // namespace

int exportMembers(DataService &service, const QString &path)
{
    // Only a .csv ending, in any letter case, selects CSV; every other path, including one with no
    // extension, gets an .xlsx workbook.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return exportCsv(service, path);
    return exportXlsx(service, path);
}

} // namespace tallyon::memberimport

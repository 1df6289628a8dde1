// Writing grid selections as .xlsx (libxlsxwriter), .csv and HTML.
#include "gridexport.h"

#include "gridtext.h"
#include "value.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace tallyon {
namespace {

// The date-only formats in exportText and saveXlsx are picked by this test alone, so only a time
// of exactly 00:00:00.000 drops the time part; 00:00:01 keeps it.
bool isMidnight(const QDateTime &dt) { return dt.time() == QTime(0, 0); }

// Every error path ends here, and callers rely on it never returning; the message carries both the
// path and the cause.
[[noreturn]] void fail(const QString &path, const QString &cause)
{
    throw std::runtime_error(QStringLiteral("无法保存文件 %1：%2").arg(path, cause).toStdString());
}

// Deleter for the unique_ptr in saveXlsx, so a fail thrown in the middle of writing still hands
// the workbook to workbook_close; its result is ignored on that path because an exception is
// already leaving.
struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

// Turns any libxlsxwriter return code into the same std::runtime_error that fail throws, with the
// library's own error text as the cause.
void check(lxw_error err, const QString &path)
{
    // Cell-level errors (a text beyond the format's limit) would silently
    // lose data; the file is not worth keeping then.
    if (err != LXW_NO_ERROR)
        fail(path, QString::fromUtf8(lxw_strerror(err)));
}

} // namespace

// The switch keys on the exact stored type, so a QVariant holding int or float rather than qint64
// or double falls to the default branch and is written with toString.
QString exportText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::LongLong: return QString::number(value.toLongLong());
    case QMetaType::Double: return QString::fromStdString(formatGeneral(value.toDouble()));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // With a stored time of 12:30:05 the text carries the date and then 12:30:05; with
        // 00:00:00 it carries the date alone.
        return dt.toString(isMidnight(dt) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default: return value.toString();
    }
}

void saveXlsx(const ExportTable &table, const QString &path)
{
    const QByteArray fileName = QFile::encodeName(path);
    // The guard owns the workbook from the moment it exists, so every fail below still closes it.
    std::unique_ptr<lxw_workbook, WorkbookCloser> guard(workbook_new(fileName.constData()));
    lxw_workbook *wb = guard.get();
    if (!wb)
        fail(path, QStringLiteral("无法创建工作簿"));
    // A null sheet name lets libxlsxwriter give the sheet its default name.
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *titleFormat = workbook_add_format(wb);
    format_set_bold(titleFormat);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = workbook_add_format(wb);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
    // One test covers the sheet and all three formats, so any failed allocation reports the same
    // cause.
    if (!ws || !titleFormat || !dateFormat || !dateTimeFormat)
        fail(path, QStringLiteral("内存不足"));

    // Titles fill row 0. A width is set only for a column that has one, so a widths list shorter
    // than titles leaves the remaining columns at the library's default width.
    for (int c = 0; c < table.titles.size(); ++c) {
        const lxw_col_t col = static_cast<lxw_col_t>(c);
        check(worksheet_write_string(ws, 0, col, table.titles[c].toUtf8().constData(), titleFormat), path);
        if (static_cast<std::size_t>(c) < table.widths.size())
            check(worksheet_set_column_pixels(ws, col, col, static_cast<std::uint32_t>(table.widths[c]), nullptr),
                  path);
    }
    for (int r = 0; r < table.rows.size(); ++r) {
        // Data starts at row 1, under the titles; a null or invalid cell is skipped and stays
        // empty in the sheet.
        const lxw_row_t row = static_cast<lxw_row_t>(r + 1);
        const QVariantList &cells = table.rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            const QVariant &v = cells[c];
            if (!v.isValid() || v.isNull())
                continue;
            switch (v.typeId()) {
            // A qint64 is written as a double, so integers beyond 2^53 round; for example
            // 9007199254740993 is stored as 9007199254740992.
            case QMetaType::LongLong:
            case QMetaType::Double:
                check(worksheet_write_number(ws, row, col, v.toDouble(), nullptr), path);
                break;
            case QMetaType::Bool:
                check(worksheet_write_boolean(ws, row, col, v.toBool() ? 1 : 0, nullptr), path);
                break;
            case QMetaType::QDateTime: {
                const QDateTime dt = v.toDateTime();
                // Seconds go in as whole seconds, so milliseconds are dropped.
                lxw_datetime when{dt.date().year(), dt.date().month(), dt.date().day(),
                                  dt.time().hour(), dt.time().minute(), static_cast<double>(dt.time().second())};
                check(worksheet_write_datetime(ws, row, col, &when, isMidnight(dt) ? dateFormat : dateTimeFormat),
                      path);
                break;
            }
            default:
                check(worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr), path);
                break;
            }
        }
    }
    // release() hands ownership back before closing, so the guard does not close a second time.
    // workbook_close is what writes the file, so errors such as a path that cannot be created
    // surface only here.
    const lxw_error err = workbook_close(guard.release());
    if (err != LXW_NO_ERROR)
        fail(path, QString::fromUtf8(lxw_strerror(err)));
}

void saveCsv(const ExportTable &table, const QString &path)
{
    // The first line is the titles, then each row through exportText, so the CSV cells match
    // exportText exactly.
    CellBlock block;
    block << table.titles;
    for (const QVariantList &cells : table.rows) {
        QStringList texts;
        for (const QVariant &v : cells)
            texts << exportText(v);
        block << texts;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    file.write("\xEF\xBB\xBF");
    file.write(csvText(block).toUtf8());
    if (!file.commit())
        fail(path, file.errorString());
}

void saveSpreadsheet(const ExportTable &table, const QString &path)
{
    // The suffix test ignores case, so DATA.CSV gives CSV; data.csv.bak gives .xlsx.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        saveCsv(table, path);
    else
        saveXlsx(table, path);
}

QString tableHtml(const ExportTable &table)
{
    QString html = QStringLiteral("<html><body><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>");
    for (const QString &t : table.titles)
        html += QStringLiteral("<th>") + t.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const QVariantList &cells : table.rows) {
        html += QStringLiteral("<tr>");
        for (const QVariant &v : cells) {
            // An invalid (null) cell has no numeric type, so it becomes an empty left-aligned
            // <td></td>.
            const bool number = v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
            html += number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            // Titles and cell texts are escaped, so a value containing < or & shows as text rather
            // than markup.
            html += exportText(v).toHtmlEscaped() + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

} // namespace tallyon

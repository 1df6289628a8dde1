// Saving and printing a block of grid cells: a real .xlsx workbook (column
// titles, numbers as numbers, dates as dates), a .csv file, or an HTML
// table for the print preview.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tallyon {

/// The selected part of a grid: column titles, their widths in pixels and
/// the cell values as DataSetModel::exportValue gives them (qint64 or
/// double numbers, QDateTime dates, bools, texts; invalid for null).
struct ExportTable {
    QStringList titles;
    std::vector<int> widths;
    QList<QVariantList> rows;
};

/// A value as text: numbers in general format, dates as "yyyy-MM-dd
/// HH:mm:ss" (the time left out at midnight), yes/no as 1/0, null as "".
QString exportText(const QVariant &value);

/// Writes the table as the first sheet of a new .xlsx workbook at path (an
/// existing file is replaced): bold titles in the first row, then the
/// values. Throws std::runtime_error naming the file and the cause when the
/// workbook cannot be written.
void saveXlsx(const ExportTable &table, const QString &path);

/// Writes titles and values as UTF-8 comma-separated text (with a byte
/// order mark, so spreadsheets read the Chinese texts right). Throws
/// std::runtime_error when the file cannot be written.
void saveCsv(const ExportTable &table, const QString &path);

/// saveCsv for a path ending in ".csv" (any case), saveXlsx otherwise.
void saveSpreadsheet(const ExportTable &table, const QString &path);

/// The table as an HTML document (escaped), for printing.
QString tableHtml(const ExportTable &table);

} // namespace tallyon

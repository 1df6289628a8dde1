// Text forms of a block of grid cells: tab-separated (as spreadsheets put
// it on the clipboard) and comma-separated (a .csv file).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tallyon {

using CellBlock = QList<QStringList>;

/// Cells separated by tabs, rows by "\n". A cell holding a tab, a line
/// break or starting with a double quote is enclosed in double quotes with
/// inner quotes doubled, so that it reads back as one cell.
QString tabSeparatedText(const CellBlock &rows);

/// Reads tab-separated text (the form above, or a spreadsheet's, with
/// "\r\n" or "\n" line ends). A final line break adds no empty row.
CellBlock parseTabSeparated(const QString &text);

/// Comma-separated values (RFC 4180): cells holding a comma, a double
/// quote or a line break are quoted; every row ends with "\r\n".
QString csvText(const CellBlock &rows);

} // namespace tallyon

// Tab-separated and comma-separated forms of grid cells.
#include "gridtext.h"

namespace tallyon {
namespace {

QString quoted(const QString &cell)
{
    QString out = cell;
    // Each inner quote is doubled: a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

QString tabSeparatedText(const CellBlock &rows)
{
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &cell : row) {
            // A cell starting with a quote is quoted so the parser does not read it as a quoted
            // cell: "x" is written as """x""" and reads back as "x".
            const bool needsQuotes = cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n'))
                                     || cell.contains(QLatin1Char('\r')) || cell.startsWith(QLatin1Char('"'));
            cells << (needsQuotes ? quoted(cell) : cell);
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

CellBlock parseTabSeparated(const QString &text)
{
    CellBlock rows;
    QStringList row;
    QString cell;
    bool rowStarted = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto endCell = [&] {
        row << cell;
        cell.clear();
    };
    auto endRow = [&] {
        endCell();
        rows << row;
        row.clear();
        rowStarted = false;
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote opens a quoted cell only at the start of a cell; elsewhere it is kept as an
        // ordinary character.
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            // A quoted cell runs to the quote that is not doubled.
            qsizetype j = i + 1;
            QString inner;
            bool closed = false;
            while (j < n) {
                if (text[j] == QLatin1Char('"')) {
                    if (j + 1 < n && text[j + 1] == QLatin1Char('"')) {
                        inner += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                inner += text[j++];
            }
            // The closing quote must be followed by the end, a tab or a line break; otherwise, as
            // in "ab"c, the whole text stays literal, giving the cell "ab"c.
            if (closed && (j == n || text[j] == QLatin1Char('\t') || text[j] == QLatin1Char('\n')
                           || text[j] == QLatin1Char('\r'))) {
                cell = inner;
                rowStarted = true;
                i = j;
                continue;
            }
            // Not a well-formed quoted cell: the quote is an ordinary character.
        }
        if (c == QLatin1Char('\t')) {
            endCell();
            rowStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // "\r\n" counts as one row break; a lone "\r" or "\n" also ends a row.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            cell += c;
            rowStarted = true;
        }
        ++i;
    }
    // "a\tb\n" gives one row; "a\t" gives the row a and an empty cell; an empty text gives no
    // rows.
    if (rowStarted || !row.isEmpty())
        endRow();
    return rows;
}

QString csvText(const CellBlock &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &cell : row) {
            const bool needsQuotes = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))
                                     || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'));
            cells << (needsQuotes ? quoted(cell) : cell);
        }
        // An empty block gives an empty string.
        out += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace tallyon

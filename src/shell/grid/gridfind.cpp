// Finding a text in the shown cells of a grid model.
#include "gridfind.h"

#include "datasetmodel.h"

#include <algorithm>

namespace tallyon {

std::optional<CellPos> findCell(const DataSetModel &model, const std::vector<int> &columns, const QString &text,
                                CellPos start, const FindOptions &options)
{
    const int rows = model.rowCount();
    // An empty text, a model with no rows, or an empty column list returns at once without
    // scanning.
    if (text.isEmpty() || rows == 0 || columns.empty())
        return std::nullopt;
    std::vector<int> order = columns;
    // When the start column is not among the shown columns, this option finds nothing rather than
    // falling back to every column.
    if (options.currentColumnOnly) {
        if (std::find(columns.begin(), columns.end(), start.column) == columns.end())
            return std::nullopt;
        order = {start.column};
    }
    const int width = static_cast<int>(order.size());
    const long long cells = static_cast<long long>(rows) * width;
    // Cells are numbered row * width + index in order. With -1 as the start, the first step lands
    // on cell 0. A start column not in order counts as index 0, and a start row past the end is
    // clamped to the last row.
    long long first = -1; // linear position of the start cell
    if (start.row >= 0) {
        const auto pos = std::find(order.begin(), order.end(), start.column);
        const int c = pos == order.end() ? 0 : static_cast<int>(pos - order.begin());
        first = static_cast<long long>(std::min(start.row, rows - 1)) * width + c;
    }
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Steps 1 through cells visit each cell once and end on the start cell itself. For example,
    // with 3 rows, 2 columns and start at (1, second column), which is 3, the visits are 4, 5, 0,
    // 1, 2, 3.
    for (long long step = 1; step <= cells; ++step) {
        const long long at = (first + step) % cells;
        const int row = static_cast<int>(at / width);
        const int column = order[static_cast<std::size_t>(at % width)];
        const QString shown = model.displayText(row, column);
        const bool hit = options.wholeCell ? shown.compare(text, cs) == 0 : shown.contains(text, cs);
        if (hit)
            return CellPos{row, column};
    }
    return std::nullopt;
}

} // namespace tallyon

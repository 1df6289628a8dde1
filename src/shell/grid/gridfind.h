// Finding a text in the shown cells of a grid model, cell after cell.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tallyon {

class DataSetModel;

struct FindOptions {
    bool currentColumnOnly = false; ///< search only the column of the start cell
    bool wholeCell = false;         ///< the cell's whole text must match
    bool caseSensitive = false;
};

struct CellPos {
    int row = -1;
    int column = -1; ///< model column
    bool operator==(const CellPos &) const = default;
};

/// Searches the shown texts of model for text, row after row and within a
/// row in the order of columns (model columns as the grid shows them, left
/// to right), starting at the cell after start and wrapping around once to
/// the start cell itself. start.row -1 starts before the first cell. An
/// empty text finds nothing.
std::optional<CellPos> findCell(const DataSetModel &model, const std::vector<int> &columns, const QString &text,
                                CellPos start, const FindOptions &options);

} // namespace tallyon

// The footer row and the indicator column of the DataGrid, private to the
// grid's own files.
#pragma once

#include <QHeaderView>
#include <QWidget>

namespace tallyon {

class DataGrid;

/// The footer row under the data rows; its cells line up with the columns
/// and scroll with them.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) { setObjectName(QStringLiteral("GridFooter")); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DataGrid *m_grid;
};

/// The indicator column: marks the dataset's current record with a triangle.
class GridIndicator : public QHeaderView {
public:
    explicit GridIndicator(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("GridIndicator"));
        setFixedWidth(12);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;

private:
    DataGrid *m_grid;
};

} // namespace tallyon

// GridSumList: the counts and sums a grid footer shows over a dataset, and
// the footer cell the screens fill from them.
#pragma once

#include "clientdataset.h"

#include <QString>
#include <Qt>

#include <vector>

namespace tallyon {

/// One footer cell as the screen's footer handler leaves it.
struct FooterCell {
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

enum class SumKind {
    Count, ///< the number of records
    Sum,   ///< the sum of a field's non-null values
};

/// Aggregates over all records of a dataset (not owned), computed when
/// asked, so they always match the dataset (pending edits included).
/// Sums are rounded to four decimal places, as amounts are kept.
class GridSumList {
public:
    explicit GridSumList(const ClientDataSet *dataSet = nullptr) : m_dataSet(dataSet) {}

    void setDataSet(const ClientDataSet *dataSet) { m_dataSet = dataSet; }
    /// Adds an item; returns its number (0 for the first).
    int addItem(SumKind kind, const QString &fieldName);
    int itemCount() const { return static_cast<int>(m_items.size()); }
    SumKind kind(int item) const { return m_items.at(static_cast<std::size_t>(item)).kind; }
    const QString &fieldName(int item) const { return m_items.at(static_cast<std::size_t>(item)).fieldName; }

    /// The item's value: 0 for a closed dataset or a field it lacks.
    double value(int item) const;
    /// The value in general format without trailing zeros ("12", "0.3").
    QString valueText(int item) const;

private:
    struct Item {
        SumKind kind;
        QString fieldName;
    };
    const ClientDataSet *m_dataSet;
    std::vector<Item> m_items;
};

/// The totals footer of the list pages, for one cell: centred; in the first
/// visible column "合计" + the value of item 0 + "行"; in a column whose
/// field equals (case-insensitively) the field of a later sum item, that
/// sum.
void fillTotalsFooter(const GridSumList &sums, const QString &columnField, bool firstVisibleColumn,
                      FooterCell &cell);

} // namespace tallyon

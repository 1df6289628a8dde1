// GridSumList: footer counts and sums, and the list pages' totals footer.
#include "gridsumlist.h"

#include "amount.h"

#include "datasethelpers.h"

#include <cmath>

namespace tallyon {

int GridSumList::addItem(SumKind kind, const QString &fieldName)
{
    // Items are only appended, never removed, so a returned number stays valid; the same field may
    // be added twice.
    m_items.push_back({kind, fieldName});
    return itemCount() - 1;
}

double GridSumList::value(int item) const
{
    // at() throws std::out_of_range for a bad item number, even when the dataset is closed.
    const Item &it = m_items.at(static_cast<std::size_t>(item));
    if (!m_dataSet || !m_dataSet->isActive())
        return 0;
    if (it.kind == SumKind::Count)
        return m_dataSet->recordCount();
    const int f = m_dataSet->fieldIndex(it.fieldName.toStdString());
    if (f < 0)
        return 0;
    // Footer sums are totals of amounts: by the amount rule, so binary
    // fractions (0.1 + 0.2) never show as 0.30000000000000004.
    amount::Sum sum;
    for (int row = 0; row < m_dataSet->recordCount(); ++row) {
        const Value v = m_dataSet->valueAt(row, f);
        // Null cells are skipped: values 10, null and 2.5 sum to 12.5.
        if (!isNull(v))
            sum.add(valueToDouble(v));
    }
    return sum.value();
}

QString GridSumList::valueText(int item) const { return QString::fromStdString(formatGeneral(value(item))); }

void fillTotalsFooter(const GridSumList &sums, const QString &columnField, bool firstVisibleColumn, FooterCell &cell)
{
    cell.alignment = Qt::AlignCenter;
    if (firstVisibleColumn && sums.itemCount() > 0)
        cell.text = QStringLiteral("合计") + sums.valueText(0) + QStringLiteral("行");
    // Item 0 is only used by the first visible column; when several later items match the column's
    // field, the last one wins, and a column without a field gets no sum.
    for (int i = 1; i < sums.itemCount(); ++i)
        if (!columnField.isEmpty() && sums.fieldName(i).compare(columnField, Qt::CaseInsensitive) == 0)
            cell.text = sums.valueText(i);
}

} // namespace tallyon

// DataSetModel: ClientDataSet rows and grid columns as a Qt table model.
#include "datasetmodel.h"

#include "dataerror.h"
#include "datasethelpers.h"
#include "jetdate.h"

#include <QBrush>
#include <QDateTime>

namespace tallyon {
namespace {

// Every column sort defines its dataset index under this one name and then selects it.
const std::string kSortIndex = "gridsort";

QString toQString(const std::string &s) { return QString::fromStdString(s); }

} // namespace

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

// Attaches the model to a dataset or to none, inside one model reset so views never read a
// half-switched state.
void DataSetModel::setDataSet(ClientDataSet *dataSet)
{
    // Setting the same dataset again returns before the reset, so views keep their state and no
    // currentRowChanged is emitted.
    if (dataSet == m_dataSet)
        return;
    beginResetModel();
    // The observer is removed from the old dataset before m_dataSet is replaced; an id of 0 means
    // no observer is registered.
    if (m_dataSet && m_dataObserver)
        m_dataSet->removeObserver(m_dataObserver);
    m_dataObserver = 0;
    m_dataSet = dataSet;
    if (m_dataSet) {
        // The dataset knows nothing of Qt object lifetimes: a model that is
        // gone before its dataset must not be called.
        QPointer<DataSetModel> self(this);
        // The lambda holds a QPointer rather than `this`, so a notification arriving after the
        // model is destroyed finds it null and does nothing.
        m_dataObserver = m_dataSet->addDataObserver([self](const DataChangeEvent &e) {
            if (self)
                self->onDataChange(e);
        });
    }
    // Fields are resolved and the row count is taken before endResetModel, because views query
    // rowCount and data as soon as the reset ends.
    resolveFields();
    m_rowCount = liveRowCount();
    endResetModel();
    // Emitted after the reset so listeners see the new rows; with no dataset the row is -1.
    emit currentRowChanged(m_dataSet ? m_dataSet->currentRow() : -1);
}

// Detaches without begin/end signals and without calling removeObserver, since the dataset may
// already be destroyed.
void DataSetModel::forgetDataSet()
{
    m_dataSet = nullptr;
    m_dataObserver = 0;
    m_rowCount = 0;
    // Every column maps to field -1, so each path guarded by fieldOf or hasRow stops before
    // touching the dataset.
    m_fieldOfColumn.assign(m_columns.size(), -1);
}

int DataSetModel::liveRowCount() const
{
    // A closed dataset counts as zero rows even if it still holds records.
    return m_dataSet && m_dataSet->isActive() ? m_dataSet->recordCount() : 0;
}

// A row must lie within both the count the views were told and the dataset's live count. For
// example, if the dataset has shrunk to 3 records but views still know 5, rows 3 and 4 read as
// empty.
bool DataSetModel::hasRow(int row) const { return row >= 0 && row < m_rowCount && row < liveRowCount(); }

// at() throws std::out_of_range for a bad index instead of reading past the vector.
const GridColumn &DataSetModel::column(int c) const { return m_columns.at(static_cast<std::size_t>(c)); }

// The new column's index is the old column count; with 3 columns it returns 3. All fields are
// resolved again before endInsertColumns.
int DataSetModel::addColumn(const GridColumn &column)
{
    const int c = static_cast<int>(m_columns.size());
    beginInsertColumns({}, c, c);
    m_columns.push_back(column);
    m_fieldOfColumn.push_back(-1);
    resolveFields();
    endInsertColumns();
    return c;
}

void DataSetModel::clearColumns()
{
    // Returning early avoids calling beginRemoveColumns with the empty range 0..-1.
    if (m_columns.empty())
        return;
    beginRemoveColumns({}, 0, static_cast<int>(m_columns.size()) - 1);
    m_columns.clear();
    m_fieldOfColumn.clear();
    endRemoveColumns();
}

void DataSetModel::setColumn(int c, const GridColumn &column)
{
    m_columns.at(static_cast<std::size_t>(c)) = column;
    // The new definition may name a different field, so the mapping is rebuilt and the whole
    // column is repainted.
    resolveFields();
    emit headerDataChanged(Qt::Horizontal, c, c);
    if (rowCount() > 0)
        emit dataChanged(index(0, c), index(rowCount() - 1, c));
}

// Only records the width; no signal is emitted, so views do not react.
void DataSetModel::setColumnWidth(int c, int width) { m_columns.at(static_cast<std::size_t>(c)).width = width; }

void DataSetModel::setColumnAutoWidth(int c, bool on) { m_columns.at(static_cast<std::size_t>(c)).autoWidth = on; }

int DataSetModel::fieldOf(int column) const
{
    // An out-of-range column answers -1 like an unresolved one, so callers test only f >= 0.
    if (column < 0 || column >= static_cast<int>(m_fieldOfColumn.size()))
        return -1;
    return m_fieldOfColumn[static_cast<std::size_t>(column)];
}

void DataSetModel::resolveFields()
{
    // The mapping is refilled with -1 first, so a closed or absent dataset leaves every column
    // without a field.
    m_fieldOfColumn.assign(m_columns.size(), -1);
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        m_fieldOfColumn[c] = m_dataSet->fieldIndex(m_columns[c].fieldName.toStdString());
}

// An empty role list in dataChanged tells views that every role of every cell may have changed.
void DataSetModel::setAllowEdit(bool allow)
{
    if (allow == m_allowEdit)
        return;
    m_allowEdit = allow;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

bool DataSetModel::isCellEditable(int row, int column) const
{
    if (!m_allowEdit || !hasRow(row))
        return false;
    const int f = fieldOf(column);
    // An edit needs a resolved field, a writable column and the dataset's consent for that field.
    return f >= 0 && !m_columns[static_cast<std::size_t>(column)].readOnly && m_dataSet->canModify(f);
}

void DataSetModel::setCellParamsHandler(CellParamsHandler handler)
{
    m_cellParams = std::move(handler);
    // Only the colour roles are refreshed, since the handler affects nothing else.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

CellParams DataSetModel::cellParams(int row, int column) const
{
    // Without a handler the colours stay invalid, and data() then returns no brush.
    CellParams p;
    if (m_cellParams)
        m_cellParams(row, column, p);
    return p;
}

Value DataSetModel::valueAt(int row, int column) const
{
    const int f = fieldOf(column);
    // No field or no row gives an empty Value.
    if (f < 0 || !hasRow(row))
        return Value{};
    return m_dataSet->valueAt(row, f);
}

bool DataSetModel::hasKeyList(int column) const
{
    // Expects a valid column index; the vector is indexed without a bounds check.
    return !m_columns[static_cast<std::size_t>(column)].keyList.isEmpty();
}

bool DataSetModel::showsCheckBox(int column) const
{
    const int f = fieldOf(column);
    const GridColumn &col = m_columns[static_cast<std::size_t>(column)];
    // A key list takes precedence over check boxes, so a Boolean column with a key list shows pick
    // texts instead.
    return f >= 0 && col.checkBoxes && col.keyList.isEmpty() && m_dataSet->field(f).type == FieldType::Boolean;
}

QString DataSetModel::displayText(int row, int column) const
{
    const int f = fieldOf(column);
    if (f < 0 || !hasRow(row))
        return {};
    const Value v = m_dataSet->valueAt(row, f);
    const QString text = toQString(fieldText(m_dataSet->field(f), v));
    const GridColumn &col = m_columns[static_cast<std::size_t>(column)];
    // Example: with keyList {"0","1"}, pickList {"No","Yes"} and stored text "1", index 1 selects
    // "Yes". A key with no pick text at its index, or no matching key, shows the raw text.
    if (!col.keyList.isEmpty()) {
        const qsizetype i = col.keyList.indexOf(text);
        if (i >= 0 && i < col.pickList.size())
            return col.pickList[i];
    }
    return text;
}

// Reverses displayText. With the lists above, "Yes" becomes "1"; a text not in the pick list is
// stored as typed.
QString DataSetModel::storedTextFor(int column, const QString &shown) const
{
    const GridColumn &col = m_columns.at(static_cast<std::size_t>(column));
    if (col.keyList.isEmpty())
        return shown;
    const qsizetype i = col.pickList.indexOf(shown);
    if (i >= 0 && i < col.keyList.size())
        return col.keyList[i];
    return shown;
}

QVariant DataSetModel::exportValue(int row, int column) const
{
    const int f = fieldOf(column);
    if (f < 0 || !hasRow(row))
        return {};
    const Value v = m_dataSet->valueAt(row, f);
    // A null value is caught here before the key-list lookup, so null always exports as an invalid
    // QVariant.
    if (isNull(v))
        return {};
    if (hasKeyList(column))
        return displayText(row, column);
    switch (m_dataSet->field(f).type) {
    case FieldType::Integer:
        // An Integer field whose value is not held as int64 falls back to a double.
        if (const auto *i = std::get_if<std::int64_t>(&v))
            return QVariant::fromValue(static_cast<qint64>(*i));
        return valueToDouble(v);
    case FieldType::Float: return valueToDouble(v);
    case FieldType::Boolean: return valueToDouble(v) != 0;
    case FieldType::DateTime:
        // A date that parseJetDate cannot read is exported as its text.
        if (const auto dt = parseJetDate(valueToText(v)))
            return QDateTime(QDate(dt->year, dt->month, dt->day), QTime(dt->hour, dt->minute, dt->second));
        return toQString(valueToText(v));
    default: return displayText(row, column);
    }
}

void DataSetModel::setCellText(int row, int column, const QString &text)
{
    if (!isCellEditable(row, column))
        throw DataError("The cell cannot be changed");
    const int f = fieldOf(column);
    QString entered = text;
    // The handler may rewrite `entered` before it is mapped to its key.
    if (m_updateData)
        m_updateData(column, entered);
    const std::string stored = storedTextFor(column, entered).toStdString();
    // Leaving an editor without a change must not put the dataset into
    // edit state (screens show their save buttons on that).
    if (stored == fieldText(m_dataSet->field(f), m_dataSet->valueAt(row, f)))
        return;
    m_dataSet->setValueAt(row, f, Value{stored});
}

void DataSetModel::sortByColumn(int column, Qt::SortOrder order)
{
    const int f = fieldOf(column);
    if (f < 0)
        return;
    // The last argument is true for descending order.
    m_dataSet->addIndex(kSortIndex, m_dataSet->field(f).name, order == Qt::DescendingOrder);
    m_dataSet->setIndexName(kSortIndex);
}

void DataSetModel::sort(int column, Qt::SortOrder order) { sortByColumn(column, order); }

// Uses the cached count rather than the live one, so views stay consistent between begin and end
// notifications.
int DataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rowCount; }

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // Rows the dataset no longer has, and columns past the end, give an empty QVariant for every
    // role.
    if (!index.isValid() || !hasRow(index.row()) || index.column() >= columnCount())
        return {};
    const int row = index.row();
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Check-box cells return no display text, so only the box is drawn.
        return showsCheckBox(c) ? QVariant() : QVariant(displayText(row, c));
    // The editor receives the pick text; setCellText maps it back to the key on commit.
    case Qt::EditRole: return displayText(row, c);
    case Qt::CheckStateRole:
        if (showsCheckBox(c))
            return valueToDouble(valueAt(row, c)) != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(c)].alignment | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const QColor bg = cellParams(row, c).background;
        return bg.isValid() ? QVariant(QBrush(bg)) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor fg = cellParams(row, c).foreground;
        return fg.isValid() ? QVariant(QBrush(fg)) : QVariant();
    }
    default: return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return {};
    if (section < 0 || section >= columnCount())
        return {};
    const GridColumn &col = m_columns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole: return col.title;
    case Qt::TextAlignmentRole: return QVariant::fromValue(col.titleAlignment | Qt::AlignVCenter);
    // The first click on a title sorts ascending.
    case Qt::InitialSortOrderRole: return QVariant::fromValue(static_cast<int>(Qt::AscendingOrder));
    default: return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A check-box cell is made user-checkable instead of text-editable, so the view toggles it
    // rather than opening an editor.
    if (isCellEditable(index.row(), index.column()))
        f |= showsCheckBox(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !isCellEditable(index.row(), index.column()))
        return false;
    try {
        // The check-box path writes a Boolean directly, bypassing setCellText and the update-data
        // handler.
        if (role == Qt::CheckStateRole && showsCheckBox(index.column())) {
            const bool on = value.value<Qt::CheckState>() == Qt::Checked;
            m_dataSet->setValueAt(index.row(), fieldOf(index.column()), Value{on});
            return true;
        }
        if (role != Qt::EditRole)
            return false;
        // Only DataError is caught below; any other exception passes to the caller.
        setCellText(index.row(), index.column(), value.toString());
        return true;
    } catch (const DataError &e) {
        // Called from the view's editor handling, where an exception must
        // not pass: the grid shows the message instead.
        emit editFailed(QString::fromUtf8(e.what()));
        return false;
    }
}

void DataSetModel::cellsChanged(int firstRow, int lastRow, int field)
{
    // The empty-range guard also covers rowCount() - 1 == -1 when the model has no rows.
    if (m_columns.empty() || firstRow > lastRow)
        return;
    if (field < 0) {
        emit dataChanged(index(firstRow, 0), index(lastRow, columnCount() - 1));
        return;
    }
    // A field may appear in several columns. Field 2 shown in columns 1 and 4 emits two
    // dataChanged signals.
    for (int c = 0; c < columnCount(); ++c)
        if (fieldOf(c) == field)
            emit dataChanged(index(firstRow, c), index(lastRow, c));
}

void DataSetModel::onDataChange(const DataChangeEvent &e)
{
    // The dataset reports after the fact; the model keeps its own row count
    // so that the views see the old count until each begin/end pair.
    switch (e.kind) {
    case DataChange::Reset:
        beginResetModel();
        // Fields are resolved again because a dataset that was reopened may have different fields.
        resolveFields();
        m_rowCount = liveRowCount();
        endResetModel();
        emit currentRowChanged(m_dataSet->currentRow());
        break;
    case DataChange::RowsInserted:
        if (e.count > 0) {
            // Example: row 5 with count 3 announces rows 5..7. A count of 0 is ignored, since
            // begin/end would need a valid range.
            beginInsertRows({}, e.row, e.row + e.count - 1);
            m_rowCount += e.count;
            endInsertRows();
        }
        break;
    case DataChange::RowRemoved:
        // Removals arrive one row at a time; a row outside the known count is ignored.
        if (e.row >= 0 && e.row < m_rowCount) {
            beginRemoveRows({}, e.row, e.row);
            --m_rowCount;
            endRemoveRows();
        }
        break;
    case DataChange::RowChanged:
        // A negative row means every row has changed.
        if (e.row < 0)
            cellsChanged(0, rowCount() - 1, e.field);
        else if (e.row < rowCount())
            cellsChanged(e.row, e.row, e.field);
        break;
    case DataChange::Posted:
        // A posted row is refreshed in all its columns.
        if (e.row >= 0 && e.row < rowCount())
            cellsChanged(e.row, e.row, -1);
        break;
    case DataChange::Scrolled: emit currentRowChanged(e.row); break;
    }
}

} // namespace tallyon

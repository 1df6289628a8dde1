// The column chooser over a stored grid layout, and its rules.
#include "gridcolumnchooser.h"

#include "clientdataset.h"
#include "dataservice.h"
#include "gridlayout.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace tallyon {
namespace {

// Column of the chooser's table that holds the show check box.
constexpr int kShowColumn = 0;
// Column of the chooser's table that holds the title.
constexpr int kTitleColumn = 1;

/// A row with the place it sorts by.
struct SitedRow {
    GridLayoutRow row;
    // A row with no stored position sorts at 0.
    int site = 0;
};

std::vector<GridLayoutRow> inSiteOrder(std::vector<SitedRow> sited)
{
    // A stable sort keeps read order among equal sites. Sites 2, 0, 2 give the second row first,
    // then the first and the third.
    std::stable_sort(sited.begin(), sited.end(), [](const SitedRow &a, const SitedRow &b) { return a.site < b.site; });
    std::vector<GridLayoutRow> out;
    out.reserve(sited.size());
    for (SitedRow &s : sited)
        out.push_back(std::move(s.row));
    return out;
}

/// Reads the seed text's statements one value list at a time: a small
/// scanner for quoted texts ('' inside), numbers and -- comments.
class SeedScanner {
public:
    // Only a reference to the text is kept, so the text must outlive the scanner.
    explicit SeedScanner(const QString &text) : m_text(text) {}

    /// The header fields of the next INSERT INTO DBgrid(...), or empty at the end.
    QStringList nextDbgridInsert()
    {
        static const QString head = QStringLiteral("INSERT INTO DBgrid(");
        // The search is case-insensitive and starts after the last statement read. No further
        // statement returns an empty list, which ends the caller's loop.
        const qsizetype at = m_text.indexOf(head, m_pos, Qt::CaseInsensitive);
        if (at < 0)
            return {};
        const qsizetype open = at + head.size();
        // The field list ends at the first ')', so field names must not contain parentheses.
        const qsizetype close = m_text.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            return {};
        QStringList fields;
        for (const QString &f : m_text.mid(open, close - open).split(QLatin1Char(',')))
            fields << f.trimmed();
        const qsizetype values = m_text.indexOf(QStringLiteral("VALUES"), close, Qt::CaseInsensitive);
        if (values < 0)
            return {};
        // Moves past the six letters of "VALUES" so nextTuple starts at the first value list.
        m_pos = values + 6;
        return fields;
    }

    /// The next "( ... )" of the statement's value lists; false at its ";" or
    /// at anything it cannot read.
    bool nextTuple(QStringList &values)
    {
        values.clear();
        skipBlanks();
        // Value lists after the first are preceded by a comma.
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(','))
            ++m_pos;
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('('))
            return false;
        ++m_pos;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_text.size())
                return false;
            QString value;
            // A quoted text ends at a single quote, and a doubled quote stands for one quote, so
            // 'it''s' reads as it's.
            if (m_text[m_pos] == QLatin1Char('\'')) {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size())
                        return false;
                    const QChar c = m_text[m_pos++];
                    if (c == QLatin1Char('\'')) {
                        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\'')) {
                            value += c;
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    value += c;
                }
            } else {
                // An unquoted value runs up to the next ',' or ')' and is trimmed, so NULL is read
                // as the text "NULL".
                while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char(',') && m_text[m_pos] != QLatin1Char(')'))
                    value += m_text[m_pos++];
                value = value.trimmed();
            }
            values << value;
            skipBlanks();
            if (m_pos >= m_text.size())
                return false;
            // After each value only ',' or ')' may follow; anything else stops reading the
            // statement.
            const QChar sep = m_text[m_pos++];
            if (sep == QLatin1Char(')'))
                return true;
            if (sep != QLatin1Char(','))
                return false;
        }
    }

private:
    void skipBlanks()
    {
        // Loops because whitespace and several consecutive -- comment lines may alternate; a
        // comment on the last line runs to the end of the text.
        for (;;) {
            while (m_pos < m_text.size() && m_text[m_pos].isSpace())
                ++m_pos;
            if (m_text.mid(m_pos, 2) != QStringLiteral("--"))
                return;
            const qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_pos);
            m_pos = end < 0 ? m_text.size() : end + 1;
        }
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

void setIntIfDifferent(ClientDataSet &cds, const char *field, std::int64_t value)
{
    // Writes only when the value differs, so unchanged columns do not add to the dataset's change
    // count that saveGridLayoutRows tests.
    if (cds.isNull(field) || cds.asInt(field) != value)
        cds.setInt(field, value);
}

} // namespace

std::vector<GridLayoutRow> readGridLayoutRows(DataService &service, const QString &name)
{
    // The name is checked before it goes into the query text.
    checkGridLayoutName(name);
    ClientDataSet cds;
    cds.loadPacket(service.query(gridLayoutSaveSql(name)));
    std::vector<SitedRow> sited;
    QSet<QString> seen;
    for (cds.first(); !cds.eof(); cds.next()) {
        const QString field = QString::fromStdString(cds.asText("Column_FieldName"));
        // Empty field names are skipped, and for a repeated field name only the first row read is
        // kept.
        if (field.isEmpty() || seen.contains(field))
            continue;
        seen.insert(field);
        SitedRow s;
        s.row.fieldName = field;
        s.row.title = QString::fromStdString(cds.asText("Column_Title"));
        // A null visibility reads as hidden and a null width as 0.
        s.row.visible = !cds.isNull("Column_Visible") && cds.asBool("Column_Visible");
        s.row.width = cds.isNull("Column_Width") ? 0 : static_cast<int>(cds.asInt("Column_Width"));
        s.site = cds.isNull("Column_Site") ? 0 : static_cast<int>(cds.asInt("Column_Site"));
        sited.push_back(std::move(s));
    }
    return inSiteOrder(std::move(sited));
}

std::vector<GridLayoutRow> gridLayoutRowsFromSeed(const QString &seedSql, const QString &name)
{
    std::vector<SitedRow> sited;
    SeedScanner scan(seedSql);
    // Each INSERT INTO DBgrid statement can have its own field order, so column positions are
    // looked up again per statement.
    for (QStringList fields = scan.nextDbgridInsert(); !fields.isEmpty(); fields = scan.nextDbgridInsert()) {
        // Finds a header field case-insensitively; -1 when the statement lacks it.
        const auto at = [&fields](const char *f) -> qsizetype {
            for (qsizetype i = 0; i < fields.size(); ++i)
                if (fields[i].compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        const qsizetype layout = at("DBGrid_No"), field = at("Column_FieldName"), title = at("Column_Title"),
                        width = at("Column_Width"), visible = at("Column_Visible"), site = at("Column_Site");
        QStringList v;
        while (scan.nextTuple(v)) {
            // A value list whose length does not match the header, or a statement without layout
            // or field columns, is skipped.
            if (v.size() != fields.size() || layout < 0 || field < 0)
                continue;
            if (v[layout].compare(name, Qt::CaseInsensitive) != 0 || v[field].isEmpty())
                continue;
            SitedRow s;
            s.row.fieldName = v[field];
            s.row.title = title < 0 ? QString() : v[title];
            // A missing Column_Visible means shown, while a value that toInt reads as 0 (including
            // NULL) means hidden.
            s.row.visible = visible < 0 || v[visible].toInt() != 0;
            s.row.width = width < 0 ? 0 : v[width].toInt();
            s.site = site < 0 ? 0 : v[site].toInt();
            sited.push_back(std::move(s));
        }
    }
    return inSiteOrder(std::move(sited));
}

std::vector<GridLayoutRow> shippedGridLayoutRows(const QString &name)
{
    QFile seed(QStringLiteral(":/tallyon/seed.sql"));
    // If the resource cannot be opened, the shipped layout is empty.
    if (!seed.open(QIODevice::ReadOnly))
        return {};
    return gridLayoutRowsFromSeed(QString::fromUtf8(seed.readAll()), name);
}

std::vector<GridLayoutRow> resetGridLayoutRows(const std::vector<GridLayoutRow> &current,
                                               const std::vector<GridLayoutRow> &shipped)
{
    // Shipped rows come first, in shipped order. Current rows that are not shipped follow, hidden,
    // in their current order. Current A, B, C with shipped B, A gives B, A, then C hidden.
    std::vector<GridLayoutRow> out = shipped;
    for (const GridLayoutRow &row : current) {
        const bool shippedToo = std::any_of(shipped.begin(), shipped.end(),
                                            [&row](const GridLayoutRow &s) { return s.fieldName == row.fieldName; });
        if (shippedToo)
            continue;
        GridLayoutRow hidden = row;
        hidden.visible = false;
        out.push_back(hidden);
    }
    return out;
}

bool moveGridLayoutRow(std::vector<GridLayoutRow> &rows, int from, int to)
{
    const int n = static_cast<int>(rows.size());
    // Both positions must lie within the list, so moving the first row up or the last row down
    // returns false.
    if (from < 0 || from >= n || to < 0 || to >= n)
        return false;
    GridLayoutRow row = rows[static_cast<std::size_t>(from)];
    // The row is removed before it is inserted, so it ends at index `to`. With A, B, C and from 0
    // to 2, the result is B, C, A.
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, std::move(row));
    return true;
}

bool saveGridLayoutRows(DataService &service, const QString &name, const std::vector<GridLayoutRow> &rows)
{
    checkGridLayoutName(name);
    ClientDataSet cds;
    cds.loadPacket(service.query(gridLayoutSaveSql(name)));
    // A row's position in the list becomes its Column_site. Rows whose field is not in the stored
    // layout are skipped.
    for (std::size_t pos = 0; pos < rows.size(); ++pos) {
        const GridLayoutRow &row = rows[pos];
        if (!cds.locate("Column_fieldname", Value{row.fieldName.toStdString()}))
            continue;
        cds.edit();
        setIntIfDifferent(cds, "Column_site", static_cast<std::int64_t>(pos));
        setIntIfDifferent(cds, "Column_Visible", row.visible ? 1 : 0);
        setIntIfDifferent(cds, "Column_Width", row.width);
        if (cds.isNull("Column_Title") || QString::fromStdString(cds.asText("Column_Title")) != row.title)
            cds.setText("Column_Title", row.title.toStdString());
    }
    cds.checkBrowseMode();
    // The change count is read after checkBrowseMode. Zero means nothing differed, so no delta is
    // sent and false is returned.
    if (cds.changeCount() == 0)
        return false;
    service.UpdateDelta("dbgrid", cds.delta());
    return true;
}

GridColumnChooser::GridColumnChooser(DataService &service, const QString &layoutName, QWidget *parent)
    : QDialog(parent), m_service(service), m_name(layoutName), m_rows(readGridLayoutRows(service, layoutName)),
      m_list(new QTableWidget(this)), m_up(new QPushButton(QStringLiteral("上移"), this)),
      m_down(new QPushButton(QStringLiteral("下移"), this)), m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setObjectName(QStringLiteral("GridColumnChooser"));
    setWindowTitle(QStringLiteral("栅格设置"));
    m_list->setObjectName(QStringLiteral("lvColumns"));
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({QStringLiteral("显示"), QStringLiteral("栏目")});
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(kShowColumn, QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_up->setObjectName(QStringLiteral("btnUp"));
    m_down->setObjectName(QStringLiteral("btnDown"));
    auto *reset = new QPushButton(QStringLiteral("恢复默认"), this);
    reset->setObjectName(QStringLiteral("btnReset"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *side = new QVBoxLayout;
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addSpacing(12);
    side->addWidget(reset);
    side->addStretch();
    side->addWidget(m_ok);
    side->addWidget(cancel);
    auto *all = new QHBoxLayout(this);
    all->addWidget(m_list, 1);
    all->addLayout(side);
    resize(360, 420);

    connect(m_up, &QPushButton::clicked, this, &GridColumnChooser::moveUp);
    connect(m_down, &QPushButton::clicked, this, &GridColumnChooser::moveDown);
    connect(reset, &QPushButton::clicked, this, &GridColumnChooser::resetToShipped);
    connect(m_ok, &QPushButton::clicked, this, &GridColumnChooser::accept);
    connect(cancel, &QPushButton::clicked, this, &GridColumnChooser::reject);
    // Both the current row and check toggles affect which buttons are enabled.
    connect(m_list, &QTableWidget::currentCellChanged, this, &GridColumnChooser::updateButtons);
    connect(m_list, &QTableWidget::itemChanged, this, &GridColumnChooser::updateButtons);
    // With no rows, -1 leaves no current cell.
    showRows(m_rows, m_rows.empty() ? -1 : 0);
}

std::vector<GridLayoutRow> GridColumnChooser::rows() const
{
    // The order comes from m_rows, but visibility is read from the check boxes, which the user
    // toggles without m_rows being updated. This relies on showRows keeping the table rows in step
    // with m_rows.
    std::vector<GridLayoutRow> out = m_rows;
    for (std::size_t r = 0; r < out.size(); ++r)
        out[r].visible = m_list->item(static_cast<int>(r), kShowColumn)->checkState() == Qt::Checked;
    return out;
}

void GridColumnChooser::moveUp()
{
    const int r = m_list->currentRow();
    // Reading rows() first preserves check changes not yet saved across the rebuild. With no
    // current row, r is -1 and the move fails.
    std::vector<GridLayoutRow> now = rows();
    if (moveGridLayoutRow(now, r, r - 1))
        showRows(now, r - 1);
}

void GridColumnChooser::moveDown()
{
    const int r = m_list->currentRow();
    std::vector<GridLayoutRow> now = rows();
    if (moveGridLayoutRow(now, r, r + 1))
        showRows(now, r + 1);
}

void GridColumnChooser::resetToShipped()
{
    // If the shipped layout is empty, every current row comes back hidden, and updateButtons then
    // disables OK.
    showRows(resetGridLayoutRows(rows(), shippedGridLayoutRows(m_name)), 0);
}

GridColumnChooser *GridColumnChooser::open(DataService &service, const QString &layoutName, QWidget *parent)
{
    auto *chooser = new GridColumnChooser(service, layoutName, parent);
    // The dialog deletes itself when closed, so the returned pointer is valid only while it is
    // open. show() returns at once instead of waiting for the dialog.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->show();
    return chooser;
}

void GridColumnChooser::accept()
{
    // layoutSaved is emitted only when something was written; the dialog closes either way.
    if (saveGridLayoutRows(m_service, m_name, rows()))
        emit layoutSaved();
    QDialog::accept();
}

void GridColumnChooser::showRows(const std::vector<GridLayoutRow> &rows, int current)
{
    // Blocks itemChanged and currentCellChanged while rows are rebuilt, because updateButtons
    // would otherwise run while some check items are not set yet. It is called once at the end
    // instead.
    const QSignalBlocker block(m_list);
    m_rows = rows;
    m_list->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        auto *show = new QTableWidgetItem;
        show->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        show->setCheckState(rows[i].visible ? Qt::Checked : Qt::Unchecked);
        m_list->setItem(r, kShowColumn, show);
        // An empty title shows the field name instead; the tool tip always shows the field name.
        auto *title = new QTableWidgetItem(rows[i].title.isEmpty() ? rows[i].fieldName : rows[i].title);
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        title->setToolTip(rows[i].fieldName);
        m_list->setItem(r, kTitleColumn, title);
    }
    // An out-of-range current row leaves the current cell as Qt sets it after setRowCount.
    if (current >= 0 && current < m_list->rowCount())
        m_list->setCurrentCell(current, kTitleColumn);
    updateButtons();
}

void GridColumnChooser::updateButtons()
{
    const int r = m_list->currentRow();
    m_up->setEnabled(r > 0);
    m_down->setEnabled(r >= 0 && r + 1 < m_list->rowCount());
    bool anyShown = false;
    // Stops at the first checked row.
    for (int i = 0; i < m_list->rowCount() && !anyShown; ++i)
        anyShown = m_list->item(i, kShowColumn)->checkState() == Qt::Checked;
    // A layout without a shown column leaves an empty grid.
    m_ok->setEnabled(anyShown);
}

} // namespace tallyon

// TfrSysLog2: the log grid and its paging.
#include "tfrsyslog2.h"

#include "adminstyle.h"
#include "datagrid.h"
#include "dataservice.h"
#include "programcontext.h"
#include "value.h"

#include <QLabel>
#include <QMap>

#include <set>

namespace tallyon {

// m_pager is bound to *m_service in the init list. This works because m_service is declared before
// m_pager, so it already exists.
TfrSysLog2::TfrSysLog2(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_service(context.createDataService()), m_pager(*m_service, m_cds)
{
    setObjectName(QStringLiteral("frSysLog2"));
    QLabel *title = admin::makeTitle(this, "Label1", QStringLiteral("系统日志"), QRect(10, 16, 240, 36));
    addDragHandle(title);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataRowHeight(26);
    m_grid->setTitleHeight(22);
    // Nothing typed here would ever be stored, so nothing can be typed.
    m_grid->setAllowEdit(false);
    m_grid->setAllowInsert(false);
    m_grid->setAllowDelete(false);

    // The first page is loaded before the columns are built, because the columns come from the
    // fields that page brings.
    m_pager.loadFirst();
    m_cds.setReadOnly(true);
    m_grid->beginColumnsUpdate();
    // One column per field, titled by logColumnTitle and read-only, like the data set.
    for (const FieldDef &f : m_cds.fields()) {
        GridColumn c;
        c.fieldName = QString::fromStdString(f.name);
        c.title = logColumnTitle(c.fieldName);
        // The grid sizes the columns to their texts; the event takes the rest.
        c.autoWidth = true;
        c.readOnly = true;
        c.titleAlignment = Qt::AlignCenter;
        c.toolTips = true;
        m_grid->addColumn(c);
    }
    m_grid->endColumnsUpdate();
    // Names the ids on the first page. Each later page calls this again from cdsAfterScroll.
    showWhoScanned();
    m_cds.addDataObserver([this](const DataChangeEvent &e) {
        // m_scrollQueued turns several scrolls before the queued call into one check.
        if (e.kind != DataChange::Scrolled || m_scrollQueued)
            return;
        // Later: the grid is still moving its cursor when it tells us.
        m_scrollQueued = true;
        QMetaObject::invokeMethod(this, &TfrSysLog2::cdsAfterScroll, Qt::QueuedConnection);
    });
    // Attached after the observer is added, so scrolls made through the grid reach it.
    m_grid->setDataSet(&m_cds);
}

TfrSysLog2::~TfrSysLog2()
{
    // Detached first, because m_cds is destroyed before the child grid.
    m_grid->setDataSet(nullptr);
}

void TfrSysLog2::cdsAfterScroll()
{
    m_scrollQueued = false;
    // When admin::needsNextPage judges from the row number, the count and the end-of-data flag
    // that more rows are wanted, the next page is fetched. The names are then rebuilt, so ids on
    // the new rows get names too.
    if (admin::needsNextPage(m_cds.recNo(), m_cds.recordCount(), m_cds.endOfData())) {
        m_pager.fetchNext();
        showWhoScanned();
    }
}

// Matched case-insensitively, so "WXID" also becomes 微信用户. Any other field keeps its own name.
QString TfrSysLog2::logColumnTitle(const QString &field)
{
    static const std::pair<const char *, const char *> titles[] = {
        {"row_id", "编号"}, {"eventmsg", "事件"}, {"wxid", "微信用户"}, {"eventtype", "验证码"}, {"logtime", "时间"}};
    for (const auto &[name, title] : titles)
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(title);
    return field;
}

void TfrSysLog2::showWhoScanned()
{
    // A WeChat id says nothing to the shop: the operator's or member's name
    // is shown with it where one is known.
    const int column = m_grid->columnOfField(QStringLiteral("wxid"));
    const int field = m_cds.fieldIndex("wxid");
    if (column < 0 || field < 0)
        return;
    // The set drops duplicate ids and ids that are empty or only spaces. For example, rows "a",
    // "a" and " " give one id.
    std::set<std::string> ids;
    for (int row = 0; row < m_cds.recordCount(); ++row) {
        const std::string id = valueToText(m_cds.valueAt(row, field));
        if (!id.empty() && id.find_first_not_of(' ') != std::string::npos)
            ids.insert(id);
    }
    if (ids.empty())
        return;
    // One placeholder per id; the ids themselves are bound.
    std::string list;
    std::vector<Value> values;
    for (const std::string &id : ids) {
        // Three ids give "?,?,?", matching the three bound values.
        list += list.empty() ? "?" : ",?";
        values.push_back(Value{id});
    }
    // Keyed by id. WXuser is read after wxVIPcard, so an operator's name replaces a member's name
    // for the same id.
    QMap<QString, QString> names;
    const DataPacket members =
        m_service->query("SELECT wxid, cus_name FROM wxVIPcard WHERE wxid IN (" + list + ")", values);
    for (const Row &r : members.rows)
        if (!valueToText(r.at(1)).empty())
            names[QString::fromStdString(valueToText(r.at(0)))] = QString::fromStdString(valueToText(r.at(1)));
    const DataPacket users =
        m_service->query("SELECT wxid, user_name, nickname FROM WXuser WHERE wxid IN (" + list + ")", values);
    for (const Row &r : users.rows) {
        // The operator's user_name is used, or nickname when user_name is empty. Rows with neither
        // add nothing.
        const std::string name = !valueToText(r.at(1)).empty() ? valueToText(r.at(1)) : valueToText(r.at(2));
        if (!name.empty())
            names[QString::fromStdString(valueToText(r.at(0)))] = QString::fromStdString(name);
    }
    // Only ids with a known name enter keyList. pickList gives each such id as "name (id)" at the
    // same index.
    GridColumn c = m_grid->column(column);
    c.keyList.clear();
    c.pickList.clear();
    c.checkBoxes = false;
    c.buttonStyle = ColumnButtonStyle::None;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        c.keyList << it.key();
        c.pickList << it.value() + QStringLiteral(" (") + it.key() + QLatin1Char(')');
    }
    m_grid->setColumn(column, c);
}

void TfrSysLog2::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // The grid fills the width less 18 px and leaves 98 px below it.
    m_grid->setGeometry(10, 8 + 50, std::max(0, width() - 18), std::max(0, height() - 8 - 50 - 8 - 90));
}

} // namespace tallyon

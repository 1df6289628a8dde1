// TfrSysLog2: the log grid and its paging.
#include "tfrsyslog2.h"

#include "adminstyle.h"
#include "datagrid.h"
#include "dataservice.h"
#include "programcontext.h"

#include <QLabel>

namespace tallyon {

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

    m_pager.loadFirst();
    m_cds.setReadOnly(true);
    m_grid->beginColumnsUpdate();
    for (const FieldDef &f : m_cds.fields()) {
        GridColumn c;
        c.fieldName = QString::fromStdString(f.name);
        c.title = c.fieldName;
        c.width = f.name == "eventmsg" ? 230 : f.name == "logtime" ? 170 : f.name == "wxid" ? 110 : f.name == "eventtype" ? 80 : 56;
        c.readOnly = true;
        c.titleAlignment = Qt::AlignCenter;
        c.toolTips = true;
        m_grid->addColumn(c);
    }
    m_grid->endColumnsUpdate();
    m_cds.addDataObserver([this](const DataChangeEvent &e) {
        if (e.kind != DataChange::Scrolled || m_scrollQueued)
            return;
        // Later: the grid is still moving its cursor when it tells us.
        m_scrollQueued = true;
        QMetaObject::invokeMethod(this, &TfrSysLog2::cdsAfterScroll, Qt::QueuedConnection);
    });
    m_grid->setDataSet(&m_cds);
}

TfrSysLog2::~TfrSysLog2()
{
    m_grid->setDataSet(nullptr);
}

void TfrSysLog2::cdsAfterScroll()
{
    m_scrollQueued = false;
    if (admin::needsNextPage(m_cds.recNo(), m_cds.recordCount(), m_cds.endOfData()))
        m_pager.fetchNext();
}

void TfrSysLog2::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    m_grid->setGeometry(10, 8 + 50, std::max(0, width() - 18), std::max(0, height() - 8 - 50 - 8 - 90));
}

} // namespace tallyon

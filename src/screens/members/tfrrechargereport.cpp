// The recharge history.
#include "tfrrechargereport.h"

#include "clientdataset.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridlayout.h"
#include "imagebutton.h"
#include "memberrules.h"
#include "memberwidgets.h"
#include "programcontext.h"

#include <QLabel>

namespace tallyon {

// The constructor runs the screen's only query. If that query throws, the screen is never made.
// The data service comes from the context and is owned here.
TfrRechargeReport::TfrRechargeReport(ProgramContext &context, QObject *host, long long cardRowId, const QString &wxid,
                                     const QString &name, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_service(context.createDataService()),
      m_cds(std::make_unique<ClientDataSet>())
{
    setObjectName(QStringLiteral("frRechargeReport"));
    // GSeparator2: the border around the whole screen.
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("#frRechargeReport { border: 1px solid rgb(200,200,200); background: white; }"));

    auto *title = members::makeTitle(this, QStringLiteral("充值记录"));
    title->setGeometry(34, 12, 300, 30);
    addDragHandle(title, true);
    auto *who = new QLabel(name, this);
    who->setObjectName(QStringLiteral("Label2"));
    who->setGeometry(34, 42, 400, 22);

    m_btClose = members::makeIconButton(this, "btClose", QStringLiteral("关闭"), "close");
    // The close button sits at the left edge. The back button is made but stays hidden.
    m_btClose->move(0, -1);
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    auto *back = members::makeIconButton(this, "btnBack", QStringLiteral("返回"), "back");
    back->hide();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setToolTip(QStringLiteral("双击选择会员"));
    m_grid->setAllowEdit(false);
    m_grid->setIndicator(true);
    m_grid->setAutoFitColWidths(true);
    m_grid->setDataRowHeight(24);
    m_grid->setDataSet(m_cds.get());
    // The "recharge" layout is loaded before any rows arrive. Every later change of column widths
    // is written back under the same name straight away.
    LoadGridLayout(context, *m_grid, QStringLiteral("recharge"));
    connect(m_grid, &DataGrid::columnWidthsChanged, this,
            [this] { SaveGridLayout(m_context, *m_grid, QStringLiteral("recharge")); });

    m_cds->loadPacket(m_service->query(members::rechargeHistorySql(cardRowId, wxid, name)));
    // When no rows are found, only the title and the member's name remain visible.
    m_grid->setVisible(!m_cds->isEmpty());
    // Whether the vertical scroll bar shows is decided from the row count alone.
    m_grid->setVerticalScrollBarShown(members::showsVerticalScrollBar(m_cds->recordCount()));
    showMadeControls(this);
}

TfrRechargeReport::~TfrRechargeReport()
{
    // The grid is detached here because m_cds, a member, is destroyed only after this body runs.
    // This keeps the grid from pointing at a freed data set.
    m_grid->setDataSet(nullptr);
}

void TfrRechargeReport::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // The grid fills the area below the name line, with a 2 px margin. qMax keeps sizes from going
    // negative: a height of 60 gives 0, not -12.
    if (m_grid)
        m_grid->setGeometry(2, 70, qMax(0, width() - 4), qMax(0, height() - 72));
}

} // namespace tallyon

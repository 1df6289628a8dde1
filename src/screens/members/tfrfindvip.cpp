// The member picker: search, the result grid and the pick.
#include "tfrfindvip.h"

#include "clientdataset.h"
#include "datagrid.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "memberrules.h"
#include "memberwidgets.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tallyon {

// edit() is called only when bill is not already editing, so an insert in progress stays an
// insert; the card key is not written, only the five bill columns.
void copyPickedMember(ClientDataSet &bill, const PickedMember &member)
{
    if (!bill.isEditing())
        bill.edit();
    bill.setText("wxid", member.wxid.toStdString());
    bill.setText("cus_name", member.cusName.toStdString());
    bill.setText("nickname", member.nickname.toStdString());
    bill.setText("class_name", member.className.toStdString());
    bill.setDouble("presum", member.balances);
}

// Each picker owns its own data service made by the context's factory, and its own result dataset.
TfrFindVip::TfrFindVip(ProgramContext &context, QObject *host, MemberPickHandler onPick, QWidget *parentPanel)
    : TfrBase(host, parentPanel),
      m_service(context.createDataService()),
      m_cds(std::make_unique<ClientDataSet>()),
      m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("frFindVip"));
    // GSeparator2: the border around the whole screen.
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("#frFindVip { border: 1px solid rgb(200,200,200); background: white; }"));

    m_label1 = members::makeTitle(this, QStringLiteral("选择会员"));
    addDragHandle(m_label1, true);
    m_label2 = new QLabel(QStringLiteral("先搜索出会员后，双击要选择的会员名称。"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setWordWrap(true);
    addDragHandle(m_label2, true);

    QAction *search = members::makeSearchBox(this, "edSearch", QStringLiteral("搜索名称、电话"), &m_edSearch);
    m_edSearch->setFont(verdanaFont(16));
    setTextColor(m_edSearch, QColor(40, 40, 40));
    connect(search, &QAction::triggered, this, &TfrFindVip::edSearchButtonClick);

    m_btClose = members::makeIconButton(this, "btClose", QStringLiteral("关闭"), "close");
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setToolTip(QStringLiteral("双击选择会员"));
    m_grid->setAllowEdit(false);
    m_grid->setRowSelect(true);
    m_grid->setIndicator(true);
    m_grid->setAutoFitColWidths(true);
    m_grid->setDataRowHeight(24);
    // The dataset is attached before the columns are added; each column reads the field named in
    // fieldName.
    m_grid->setDataSet(m_cds.get());
    GridColumn name;
    name.fieldName = QStringLiteral("cus_name");
    name.title = QStringLiteral("会员名称");
    name.width = 103;
    // The name column keeps its fixed width of 103 while the grid fits the other columns' widths
    // to the space.
    name.autoFitColWidth = false;
    m_grid->addColumn(name);
    GridColumn nickname;
    nickname.fieldName = QStringLiteral("nickname");
    nickname.title = QStringLiteral("昵称");
    nickname.width = 140;
    m_grid->addColumn(nickname);
    GridColumn balances;
    balances.fieldName = QStringLiteral("balances");
    balances.title = QStringLiteral("余额");
    balances.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_grid->addColumn(balances);
    // The grid stays hidden until a search finds rows.
    m_grid->hide();
    // The filter lets Enter in the grid pick the current member.
    m_grid->installEventFilter(this);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Only a data row picks (the title row and the empty space below
        // the last row give no index).
        if (index.isValid())
            pickCurrent();
    });

    layoutControls();
    showMadeControls(this);
}

TfrFindVip::~TfrFindVip()
{
    // The grid is a child and outlives the dataset member otherwise.
    m_grid->setDataSet(nullptr);
}

void TfrFindVip::edSearchButtonClick()
{
    // The query runs before the dataset is touched, so a failing query throws while the previous
    // result is still loaded and shown.
    const DataPacket result = m_service->query(members::pickerSearchSql(m_edSearch->text()));
    // Controls are disabled around the load; the catch enables them again before rethrowing, so a
    // failed load does not leave the grid cut off from the dataset's changes.
    m_cds->disableControls();
    try {
        m_cds->loadPacket(result);
    } catch (...) {
        m_cds->enableControls();
        throw;
    }
    m_cds->enableControls();
    // An empty result hides the grid again.
    const bool found = !m_cds->isEmpty();
    m_grid->setVisible(found);
    // The scroll bar shows only above 13 records: 14 rows show it, 13 do not.
    m_grid->setVerticalScrollBarShown(members::showsVerticalScrollBar(m_cds->recordCount()));
    // Focus moves to the grid only when it is actually visible, which also depends on the picker
    // itself being shown.
    if (found && m_grid->isVisible())
        m_grid->setFocus(Qt::OtherFocusReason);
}

PickedMember TfrFindVip::currentMember() const
{
    // A default PickedMember has rowId 0, which pickCurrent reads as no member.
    PickedMember m;
    if (!m_cds->isActive() || m_cds->currentRow() < 0)
        return m;
    m.rowId = m_cds->asInt("row_id");
    m.wxid = QString::fromStdString(m_cds->asText("wxid"));
    m.cusName = QString::fromStdString(m_cds->asText("cus_name"));
    m.nickname = QString::fromStdString(m_cds->asText("nickname"));
    m.className = QString::fromStdString(m_cds->asText("class_name"));
    // A null balance reads as 0, so the bill's presum becomes 0 for such a card.
    m.balances = m_cds->isNull("balances") ? 0 : m_cds->asDouble("balances");
    return m;
}

bool TfrFindVip::pickCurrent()
{
    const PickedMember m = currentMember();
    // Any rowId of 0 or less counts as no member: an empty or closed result, or a row without a
    // positive row_id.
    if (m.rowId <= 0)
        return false;
    // The handler runs before the close request is posted, so it sees the picker and its result
    // still alive.
    m_onPick(m);
    btCloseClick();
    return true;
}

bool TfrFindVip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Enter picks: the arrows and paging keys move the selection
        // (a pick on any key charged whichever member the cursor reached).
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickCurrent();
            // Consuming Enter keeps the grid from also moving its current row, which would change
            // the member before a later pick.
            return true;
        }
    }
    return TfrBase::eventFilter(watched, event);
}

void TfrFindVip::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    layoutControls();
}

// The search box is reported as the frame's first input field.
QWidget *TfrFindVip::firstInputField() const
{
    return m_edSearch;
}

void TfrFindVip::layoutControls()
{
    if (!m_grid)
        return; // a resize while the controls are being made
    const int w = width();
    m_btClose->move(0, -1);
    m_label1->setGeometry(34, 8, qMax(0, w - 40), 30);
    m_label2->setGeometry(14, 42, qMax(0, w - 28), 24);
    m_edSearch->setGeometry(14, 76, qMax(0, w - 28), 32);
    // The grid fills the rest below the search box with 2-pixel margins: a 400 by 500 picker gives
    // a 396 by 380 grid at (2, 120).
    m_grid->setGeometry(2, 120, qMax(0, w - 4), qMax(0, height() - 122));
}

} // namespace tallyon

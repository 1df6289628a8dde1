// TfrSysUser: the operator list, its saving and guards, the switches and
// the administrator registration.
#include "tfrsysuser.h"

#include "adminstyle.h"
#include "datagrid.h"
#include "dataservice.h"
#include "gridlayout.h"
#include "imagebutton.h"
#include "navigator.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "tfmshowtip.h"
#include "tfrqrcode.h"

#include <QCheckBox>
#include <QLabel>

namespace tallyon {

namespace {
// The registration code is valid for 10 minutes; the watch ends a little later.
constexpr int kFirstReloadMs = 500;
// The first check comes after 500 ms, then one each second. 660 ticks last about 0.5 + 659 s, so
// the watch ends near 11 minutes.
constexpr int kWatchIntervalMs = 1000;
constexpr int kWatchTicks = 11 * 60;
} // namespace

// Everything except the registration button and its note starts hidden. loadList shows the grid
// and the switches only when operators exist.
TfrSysUser::TfrSysUser(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frSysUser"));
    QLabel *title = admin::makeTitle(this, "Label2", QStringLiteral("微信管理员"), QRect(10, 16, 240, 36));
    addDragHandle(title);

    m_pngButton3 = admin::makeButton(this, "PNGButton3", QStringLiteral("我要当管理员"), QRect(10, 78, 220, 42));
    connect(m_pngButton3, &QAbstractButton::clicked, this, &TfrSysUser::PNGButton3Click);

    m_label1 = admin::makeNote(
        this, "Label1",
        QStringLiteral("当前系统还未有管理员,你可点击\"我要当管理员\",然后微信扫码成为管理员。"), QRect(260, 78, 400, 80));
    m_label1->setFont(verdanaFont(16));

    m_checkBox1 = new QCheckBox(QStringLiteral("下次进入需要微信验证"), this);
    m_checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_checkBox2 = new QCheckBox(QStringLiteral("下次启动需微信扫码"), this);
    m_checkBox2->setObjectName(QStringLiteral("CheckBox2"));
    // Both switches start hidden; loadList shows them together with the grid.
    for (QCheckBox *box : {m_checkBox1, m_checkBox2}) {
        box->setFont(verdanaFont(15));
        box->hide();
    }
    // clicked: a mouse release over the box or the space key, never a change
    // made by the program itself.
    connect(m_checkBox1, &QCheckBox::clicked, this, &TfrSysUser::CheckBox1Click);
    connect(m_checkBox2, &QCheckBox::clicked, this, &TfrSysUser::CheckBox2Click);

    m_btFinger = admin::makeButton(this, "btFinger", QStringLiteral("必须保存!"), QRect(0, 0, 110, 36));
    m_btFinger->setFaceColors(QColor(255, 128, 0), QColor(255, 150, 40));
    m_btFinger->hide();
    connect(m_btFinger, &QAbstractButton::clicked, this, &TfrSysUser::btFingerClick);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataRowHeight(26);
    m_grid->setAllowEdit(true);
    m_grid->setAllowInsert(false);
    m_grid->setAllowDelete(false);
    m_grid->hide();
    LoadGridLayout(m_context, *m_grid, QString::fromLatin1(admin::kOperatorsLayout));
    // The invalid column shows the stored 0 and 1 as the picks 生效 and 失效 instead of a check box.
    const int invalid = m_grid->columnOfField(QStringLiteral("invalid"));
    if (invalid >= 0) {
        GridColumn c = m_grid->column(invalid);
        c.checkBoxes = false;
        c.keyList = {QStringLiteral("0"), QStringLiteral("1")};
        c.pickList = {QStringLiteral("生效"), QStringLiteral("失效")};
        c.buttonStyle = ColumnButtonStyle::Auto;
        m_grid->setColumn(invalid, c);
    }
    connect(m_grid, &DataGrid::columnWidthsChanged, this,
            [this] { SaveGridLayout(m_context, *m_grid, QString::fromLatin1(admin::kOperatorsLayout)); });

    // 必须保存! appears as soon as a row is edited, and hides after a save, a refusal or a reload.
    m_cds.addStateObserver([this](DataSetState s) {
        if (s == DataSetState::Edit || s == DataSetState::Insert)
            m_btFinger->show();
    });
    m_cds.addDataObserver([this](const DataChangeEvent &e) {
        // A value chosen in the grid (by mouse or keyboard) is posted, and
        // so saved, at once.
        if (e.kind == DataChange::RowChanged && m_cds.isEditing())
            postEditLater();
        // m_saveQueued turns several Posted events before the queued call into one save attempt.
        if (e.kind == DataChange::Posted && !m_saveQueued) {
            m_saveQueued = true;
            QMetaObject::invokeMethod(this, &TfrSysUser::cdsAfterPost, Qt::QueuedConnection);
        }
    });
    m_grid->setDataSet(&m_cds);

    // A repeating timer, started only by cbWX. watchTick stops it.
    m_watch.setSingleShot(false);
    connect(&m_watch, &QTimer::timeout, this, &TfrSysUser::watchTick);

    loadList();
    // The switches copy the program's settings only when operators are listed; otherwise they stay
    // hidden and unchecked.
    if (m_cds.isActive() && !m_cds.isEmpty()) {
        m_checkBox1->setChecked(m_context.shopSettings().WeChatVerify);
        m_checkBox2->setChecked(m_context.shopSettings().ScanLogin);
    }
}

TfrSysUser::~TfrSysUser()
{
    m_grid->setDataSet(nullptr);
}

void TfrSysUser::loadList()
{
    // Reloads the whole operator list. The grid and switches are shown only when rows came back,
    // and 必须保存! is hidden.
    m_cds.loadPacket(m_service->query(admin::kOperatorsQuery));
    const bool any = !m_cds.isEmpty();
    m_grid->setVisible(any);
    m_checkBox1->setVisible(any);
    m_checkBox2->setVisible(any);
    m_btFinger->hide();
}

// Queues at most one post. The edit state is checked again when the post runs, because the edit
// may have been posted or cancelled in the meantime.
void TfrSysUser::postEditLater()
{
    if (m_postQueued)
        return;
    m_postQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_postQueued = false;
            if (m_cds.isEditing())
                m_cds.post();
        },
        Qt::QueuedConnection);
}

void TfrSysUser::btFingerClick()
{
    m_btFinger->hide();
    // Posts an open edit. Saving then happens from the Posted event, in cdsAfterPost.
    m_cds.checkBrowseMode();
}

// Runs queued after a post. If the changes would break admin::locksOut with the current switches,
// every unsaved change is undone and a tip explains why. A failed UpdateDelta leaves the changes
// and the button as they are, with no tip.
void TfrSysUser::cdsAfterPost()
{
    m_saveQueued = false;
    m_cds.checkBrowseMode();
    if (m_cds.changeCount() == 0)
        return;
    if (admin::locksOut(admin::activeOperators(m_cds), m_context.shopSettings())) {
        m_cds.cancelUpdates();
        m_btFinger->hide();
        m_context.navigation().tip(admin::lastActiveOperatorTip(), 2500);
        return;
    }
    if (m_service->UpdateDelta(admin::kOperatorsTable, m_cds.delta()) == 0) {
        m_cds.mergeChangeLog();
        m_btFinger->hide();
        m_context.navigation().tip(QStringLiteral("已保存"), 2500);
    }
}

void TfrSysUser::CheckBox1Click()
{
    switchClicked(admin::SignInSwitch::WeChatVerify, m_checkBox1);
}

void TfrSysUser::CheckBox2Click()
{
    switchClicked(admin::SignInSwitch::ScanLogin, m_checkBox2);
}

// isChecked already holds the clicked state. Turning a switch on needs an active operator in the
// list; turning it off is not checked here. The program's setting changes only after the statement
// reports at least one row.
void TfrSysUser::switchClicked(admin::SignInSwitch which, QCheckBox *box)
{
    m_context.navigation().dismissTip();
    const bool on = box->isChecked();
    if (on && !admin::maySwitchOn(admin::activeOperators(m_cds))) {
        box->setChecked(false);
        m_context.navigation().tip(admin::noActiveOperatorTip(), 2500);
        return;
    }
    if (m_service->execute(admin::switchStatement(which, on)) < 1) {
        // Nothing stored: the box shows what the setting still is.
        box->setChecked(!on);
        m_context.navigation().tip(admin::switchNotStoredTip(which), 2500);
        return;
    }
    admin::switchField(m_context.shopSettings(), which) = on;
    m_context.navigation().tip(admin::switchSavedTip(which, on), 2500);
}

void TfrSysUser::PNGButton3Click()
{
    m_context.navigation().dismissTip();
    Navigator &navigation = m_context.navigation();
    navigation.openOverlay<TfrQrCode>([&](QWidget *panel) {
        return new TfrQrCode(m_context.sharedDataService(), m_context.qrLinks(), navigation.overlayHost(),
                             ScanCallback(this, &TfrSysUser::cbWX), panel);
    });
}

// The row count and the highest row_id, for example "3/17". An added row changes it. An empty
// table gives the count, then "/" with nothing after it, because MAX is null.
std::string TfrSysUser::operatorStamp()
{
    const DataPacket p = m_service->query("SELECT COUNT(*) AS n, MAX(row_id) AS m FROM wxuser");
    if (p.rows.empty())
        return {};
    return valueToText(p.rows[0][0]) + "/" + (isNull(p.rows[0][1]) ? std::string() : valueToText(p.rows[0][1]));
}

// The scanned id is not used. The stamp is taken now, and the watch restarts at 500 ms even if it
// was already running.
void TfrSysUser::cbWX(const QString &)
{
    m_stampBefore = operatorStamp();
    m_watchTicks = 0;
    m_watch.start(kFirstReloadMs);
}

// Tick 1 switches to a 1 s interval and always reloads. Later ticks reload only when the stamp
// differs, which also stops the watch. Otherwise the watch stops at tick 660.
void TfrSysUser::watchTick()
{
    ++m_watchTicks;
    const bool first = m_watchTicks == 1;
    if (first)
        m_watch.setInterval(kWatchIntervalMs);
    const std::string now = operatorStamp();
    const bool arrived = now != m_stampBefore;
    if (first || arrived)
        loadList();
    if (arrived || m_watchTicks >= kWatchTicks)
        m_watch.stop();
}

void TfrSysUser::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The grid starts at y 78 and leaves 128 px below it. The switches go at h - 116 and h - 84,
    // and 必须保存! sits on the first switch's line at the right edge.
    m_grid->setGeometry(260, 8 + 70, std::max(0, w - 260 - 8), std::max(0, h - 78 - 128));
    m_label1->setGeometry(260, 78, std::max(0, w - 280), 80);
    m_checkBox1->setGeometry(260, h - 116, 260, 28);
    m_checkBox2->setGeometry(260, h - 84, 260, 28);
    m_btFinger->move(w - 8 - m_btFinger->width(), h - 116);
}

} // namespace tallyon

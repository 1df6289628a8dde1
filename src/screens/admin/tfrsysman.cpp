// TfrSysMan: layout, the sub-screens and the administrator gate.
#include "tfrsysman.h"

#include "adminpassword.h"
#include "adminrules.h"
#include "adminstyle.h"
#include "callback.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "navigator.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "tfmnetsetup.h"
#include "tfmshowtip.h"
#include "tfrsetadminpassword.h"
#include "tfrsysdata.h"
#include "tfrsysdump.h"
#include "tfrsysinfo.h"
#include "tfrsyslog2.h"
#include "tfrsysuser.h"

#include <QLabel>

namespace tallyon {

namespace {
// Panel0 starts at x 300, right of the separator at x 284 and the button column.
constexpr int kContentLeft = 300;
constexpr int kContentTop = 16;
} // namespace

// The button column is built from the entry table. Each button is 42 px high and spaced 46 px
// apart from y 80, so after eight entries y is 448 and 返回 sits at 468. m_service is made in the
// init list before the body runs.
TfrSysMan::TfrSysMan(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frSysMan"));
    admin::initAdminIcons();

    QLabel *title = admin::makeTitle(this, "Label1", QStringLiteral("系统管理"), QRect(40, 22, 220, 36));
    addDragHandle(title);

    struct Entry {
        const char *name;
        const char *caption;
        void (TfrSysMan::*click)();
    };
    const Entry entries[] = {
        {"btnInfo", "设置企业信息", &TfrSysMan::btnInfoClick},
        {"PNGButton1", "管理员权限", &TfrSysMan::PNGButton1Click},
        {"btnData", "数据库维护", &TfrSysMan::btnDataClick},
        {"PNGButton2", "备份数据库", &TfrSysMan::PNGButton2Click},
        {"btnLog", "系统日志", &TfrSysMan::btnLogClick},
        {"btnPassword", "管理员密码", &TfrSysMan::btnPasswordClick},
        {"btnNetwork", "网络版设置", &TfrSysMan::btnNetworkClick},
        {"btnImportMdb", "导入旧版数据", &TfrSysMan::btnImportMdbClick},
    };
    int y = 80;
    for (const Entry &e : entries) {
        ImageButton *b = admin::makeButton(this, e.name, QString::fromUtf8(e.caption), QRect(40, y, 220, 42));
        // Each button calls its entry's member function on this hub.
        connect(b, &QAbstractButton::clicked, this, e.click);
        y += 46; // eight entries and 返回 fit the smallest window
    }

    ImageButton *back = admin::makeButton(this, "btnBack", QStringLiteral("返回"), QRect(40, y + 20, 100, 36));
    back->setToolTip(QStringLiteral("返回"));
    back->setFaceColors(QColor(143, 143, 143), QColor(120, 120, 120));
    connect(back, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);

    auto *separator = new QFrame(this);
    m_separator = separator;
    separator->setObjectName(QStringLiteral("GSeparator1"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(284, 16, 4, 500);
    addDragHandle(separator);

    m_label2 = admin::makeNote(
        this, "Label2",
        QStringLiteral(" 本系统的作用是实现相当于互联网主机效果，使微信能与本地数据库通讯，接收微信支付数据。或返回用户微信查询数据。\n"
                       "为保证微信能正常通讯，PC电脑必须设置为后台服务模式，即不能休眠或关机。"),
        QRect(kContentLeft + 20, 80, 520, 160));
    m_label2->setFont(verdanaFont(16));
    addDragHandle(m_label2);

    // Panel0 is hidden until the first sub-screen is shown. Its left edge is at x 300, so once
    // raised it covers Label2 at x 320.
    m_panel0 = new QWidget(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    setBackground(m_panel0, Qt::white);
    m_panel0->setAutoFillBackground(true);
    m_panel0->hide();

    // showSub raises this button after Panel0, so it stays clickable above the sub-screens.
    m_btClose = admin::makeIconButton(this, "btClose", QStringLiteral(":/adminicons/close.svg"), QStringLiteral("关闭"));
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
}

TfrSysMan::~TfrSysMan() = default;

TfrSysInfo *TfrSysMan::sysInfo() const { return m_info; }
TfrSysUser *TfrSysMan::sysUser() const { return m_user; }
TfrSysData *TfrSysMan::sysData() const { return m_data; }
TfrSysDump *TfrSysMan::sysDump() const { return m_dump; }
TfrSysLog2 *TfrSysMan::sysLog() const { return m_log; }

// The order is fixed: info, user, data, dump, log. QPointer::data gives null for a screen not made
// yet or already destroyed.
std::array<TfrBase *, 5> TfrSysMan::subScreens() const
{
    return {m_info.data(), m_user.data(), m_data.data(), m_dump.data(), m_log.data()};
}

// Dismisses the tip, makes the screen on first use with this hub as host and Panel0 as parent, and
// hides the other screens. It then raises the screen, the panel and the close button in that
// order, so the close button ends up on top.
template <class F>
F *TfrSysMan::showSub(QPointer<F> &field)
{
    m_context.navigation().dismissTip();
    if (!field) {
        // Made on a hidden panel: the controls a screen adds after its base
        // made it visible are then shown with the panel.
        m_panel0->hide();
        field = new F(m_context, this, m_panel0);
        // Sized to the panel as it is at creation.
        field->setGeometry(m_panel0->rect());
    }
    // One sub-screen at a time; the others wait hidden with their state.
    for (TfrBase *other : subScreens())
        if (other && other != field)
            other->hide();
    field->show();
    field->raise();
    m_panel0->raise();
    m_panel0->show();
    m_btClose->raise();
    return field;
}

void TfrSysMan::btnInfoClick()
{
    showSub(m_info);
}

void TfrSysMan::btnDataClick()
{
    showSub(m_data);
}

void TfrSysMan::btnLogClick()
{
    showSub(m_log);
}

// exec blocks until the dialog closes. The dialog lives on the stack and goes with this call.
void TfrSysMan::btnNetworkClick()
{
    m_context.navigation().dismissTip();
    TfmNetSetup dialog(TfmNetSetup::placesOf(m_context), window());
    dialog.exec();
}

void TfrSysMan::PNGButton2Click()
{
    showSub(m_dump);
}

void TfrSysMan::btnImportMdbClick()
{
    // The import ends in the restore of the backup screen, so it starts there.
    showSub(m_dump);
    // showSub has just shown m_dump, making it on first use, so the Access dialog opens over the
    // backup screen.
    if (m_dump)
        m_dump->btnImportMdbClick();
}

void TfrSysMan::PNGButton1Click()
{
    m_context.navigation().dismissTip();
    // With 微信验证 off, the operators screen opens without any scan.
    if (m_context.shopSettings().WeChatVerify) {
        m_context.navigation().adminSignIn(QString(), ScanCallback(this, &TfrSysMan::cbWX));
        return;
    }
    showOperators();
}

// The scan check is handed over as a lambda, so approveScan with the label "管理员权限" runs only if
// approves calls it.
void TfrSysMan::cbWX(const QString &wxid)
{
    // The local administrator password may stand for the scan.
    if (!localadmin::approves(this, wxid.toStdString(),
                              [&] { return admin::approveScan(*m_service, wxid.toStdString(), "管理员权限"); })) {
        // After the sign-in screen's own "登录成功" tip, which would hide it.
        QMetaObject::invokeMethod(
            this, [this] { m_context.navigation().tip(admin::refusedScanTip(), 2500); }, Qt::QueuedConnection);
        // A refused scan stops here; the operators screen stays closed.
        return;
    }
    showOperators();
}

void TfrSysMan::btnPasswordClick()
{
    m_context.navigation().dismissTip();
    // The first password is free while nobody could prove anything; after
    // that the old password or an active operator's scan is needed.
    if (localadmin::maySetFreely(*m_service)) {
        openSetPassword(QString());
        return;
    }
    m_context.navigation().adminSignIn(QString(), ScanCallback(this, &TfrSysMan::cbPassword));
}

// Same gate as cbWX under the label "设置管理员密码". The approving wxid goes on to the password screen
// as authorisedBy.
void TfrSysMan::cbPassword(const QString &wxid)
{
    if (!localadmin::approves(this, wxid.toStdString(),
                              [&] { return admin::approveScan(*m_service, wxid.toStdString(), "设置管理员密码"); })) {
        QMetaObject::invokeMethod(
            this, [this] { m_context.navigation().tip(admin::refusedScanTip(), 2500); }, Qt::QueuedConnection);
        return;
    }
    // After the prompt that called here has closed.
    openOverlayLater(this, [this, wxid] { openSetPassword(wxid); });
}

// authorisedBy is empty when the first password is set freely, and holds the approving wxid
// otherwise.
void TfrSysMan::openSetPassword(const QString &authorisedBy)
{
    Navigator &navigation = m_context.navigation();
    navigation.openOverlay<TfrSetAdminPassword>([&](QWidget *panel) {
        return new TfrSetAdminPassword(m_context, navigation.overlayHost(), authorisedBy, panel);
    });
}

void TfrSysMan::showOperators()
{
    showSub(m_user);
}

void TfrSysMan::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    m_btClose->move(width() - m_btClose->width() - 1, -1);
    // Panel0 fills from (300, 16) to the bottom-right corner. The close button sits at the
    // top-right, 1 px past the edges.
    m_panel0->setGeometry(kContentLeft, kContentTop, std::max(0, width() - kContentLeft),
                          std::max(0, height() - kContentTop));
    m_separator->setGeometry(284, 16, 4, std::max(0, height() - 32));
    // Label2 is at least 200 px wide. For example, a width of 800 gives 800 - 300 - 60 = 440.
    m_label2->setGeometry(kContentLeft + 20, 80, std::max(200, width() - kContentLeft - 60), 200);
}

} // namespace tallyon

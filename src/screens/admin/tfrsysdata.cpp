// TfrSysData: the period choice and the three purges.
#include "tfrsysdata.h"

#include "adminpassword.h"
#include "adminrules.h"
#include "adminstyle.h"
#include "callback.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "navigator.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "tfmshowtip.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>

namespace tallyon {

namespace {
// Left margin shared by every widget in the frame.
constexpr int kLeft = 10;
} // namespace

// m_service is this frame's own data service, used for the current date, counts and purges.
TfrSysData::TfrSysData(ProgramContext &context, QObject *host, QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_service(context.createDataService())
{
    setObjectName(QStringLiteral("frSysData"));
    QLabel *title = admin::makeTitle(this, "Label2", QStringLiteral("数据维护"), QRect(kLeft, 16, 240, 36));
    addDragHandle(title);

    m_btnInfo = admin::makeButton(this, "btnInfo", QStringLiteral("删除会员资料库"), QRect(kLeft, 70, 200, 40));
    connect(m_btnInfo, &QAbstractButton::clicked, this, &TfrSysData::btnInfoClick);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Bevel1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(kLeft, 126, 420, 4);

    m_checkBox1 = new QCheckBox(QStringLiteral("一年以前"), this);
    m_checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_checkBox1->setGeometry(kLeft, 142, 200, 28);
    m_checkBox2 = new QCheckBox(QStringLiteral("三个月以前"), this);
    m_checkBox2->setObjectName(QStringLiteral("CheckBox2"));
    m_checkBox2->setGeometry(kLeft, 174, 200, 28);
    m_checkBox3 = new QCheckBox(QStringLiteral("其它时间段"), this);
    m_checkBox3->setObjectName(QStringLiteral("CheckBox3"));
    m_checkBox3->setGeometry(kLeft, 206, 200, 28);
    for (QCheckBox *box : {m_checkBox1, m_checkBox2, m_checkBox3}) {
        box->setFont(verdanaFont(15));
        connect(box, &QCheckBox::clicked, this, [this, box] { choosePeriod(box); });
    }
    // Default period. It matches period()'s fallback when neither of the other boxes is ticked.
    m_checkBox1->setChecked(true);

    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setGeometry(kLeft + 24, 238, 360, 38);
    // The range starts as the first of this month through today. On the 17th, for example, D1 is
    // the 1st and D2 the 17th.
    const QDate today = admin::toQDate(m_service->now());
    m_d1 = new QDateEdit(QDate(today.year(), today.month(), 1), m_panel1);
    m_d1->setObjectName(QStringLiteral("D1"));
    auto *to = new QLabel(QStringLiteral("至"), m_panel1);
    to->setObjectName(QStringLiteral("Label3"));
    m_d2 = new QDateEdit(today, m_panel1);
    m_d2->setObjectName(QStringLiteral("D2"));
    for (QDateEdit *d : {m_d1, m_d2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setFont(verdanaFont(15));
    }
    m_d1->setGeometry(0, 4, 150, 30);
    to->setGeometry(160, 4, 30, 30);
    m_d2->setGeometry(190, 4, 150, 30);
    m_panel1->hide();

    // y is 0 only until placeButtons below sets the real row.
    m_pngButton1 = admin::makeButton(this, "PNGButton1", QStringLiteral("删除消费记录"), QRect(kLeft, 0, 200, 40));
    m_pngButton2 = admin::makeButton(this, "PNGButton2", QStringLiteral("删除充值记录"), QRect(kLeft + 220, 0, 200, 40));
    connect(m_pngButton1, &QAbstractButton::clicked, this, &TfrSysData::PNGButton1Click);
    connect(m_pngButton2, &QAbstractButton::clicked, this, &TfrSysData::PNGButton2Click);
    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("Bevel2"));
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);

    QLabel *note = admin::makeNote(
        this, "Label1",
        QStringLiteral("说明:必须先用权限管理给你的微信号授权，然后在删除时用该微信手机扫码确认，删除日志会记录该微信ID删除事件。 "),
        QRect(kLeft, 360, 420, 70));
    addDragHandle(note);
    placeButtons();
}

TfrSysData::~TfrSysData() = default;

// Box 2 wins over box 3. With neither ticked, the answer is OverOneYear.
ledger::PurgePeriod TfrSysData::period() const
{
    if (m_checkBox2->isChecked())
        return ledger::PurgePeriod::OverThreeMonths;
    if (m_checkBox3->isChecked())
        return ledger::PurgePeriod::Range;
    return ledger::PurgePeriod::OverOneYear;
}

void TfrSysData::choosePeriod(QCheckBox *box)
{
    // One exclusive choice: the box released over is ticked, the others not.
    for (QCheckBox *b : {m_checkBox1, m_checkBox2, m_checkBox3})
        b->setChecked(b == box);
    // The date panel shows only for the custom range.
    m_panel1->setVisible(box == m_checkBox3);
    placeButtons();
}

void TfrSysData::placeButtons()
{
    // QRect::bottom() is top+height-1. Box 3 at y 206, height 28 gives bottom 233, so y = 254.
    // With the range panel shown (38 high) it is 292, and the separator goes 14 below the 40-high
    // buttons: 308 or 346.
    int y = m_checkBox3->geometry().bottom() + 1 + 20;
    if (m_checkBox3->isChecked())
        y += m_panel1->height();
    m_pngButton1->move(kLeft, y);
    m_pngButton2->move(kLeft + 220, y);
    m_separator->setGeometry(kLeft, y + m_pngButton1->height() + 14, 420, 4);
}

void TfrSysData::btnInfoClick()
{
    ask(ledger::PurgeTarget::Members);
}

void TfrSysData::PNGButton1Click()
{
    ask(ledger::PurgeTarget::Bills);
}

void TfrSysData::PNGButton2Click()
{
    ask(ledger::PurgeTarget::Recharges);
}

void TfrSysData::ask(ledger::PurgeTarget target)
{
    m_context.navigation().dismissTip();
    // The request is built from the boxes and dates as they are now. A refused range stops before
    // anything is counted.
    const ledger::PurgeRequest request = admin::purgeRequest(target, period(), m_d1->date(), m_d2->date());
    if (admin::isRangeRefused(request)) {
        m_context.navigation().tip(admin::rangeRefusedTip(), 2500);
        return;
    }
    const long long rows = ledger::countPurge(*m_service, request);
    // The stored request is what the later scan purges, even if the boxes change meanwhile. A
    // newer question replaces an older one.
    m_pending = request;
    m_context.navigation().confirm(admin::purgeQuestion(request, rows),
                                   ConfirmCallback(this, handlers(target).confirm));
}

// Recharges falls through to the final return, which also covers any value outside the switch.
TfrSysData::Handlers TfrSysData::handlers(ledger::PurgeTarget target)
{
    switch (target) {
    case ledger::PurgeTarget::Members:
        return {&TfrSysData::cbClick, &TfrSysData::cbWX};
    case ledger::PurgeTarget::Bills:
        return {&TfrSysData::cbClick2, &TfrSysData::cbWX2};
    case ledger::PurgeTarget::Recharges:
        break;
    }
    return {&TfrSysData::cbClick3, &TfrSysData::cbWX3};
}

void TfrSysData::cbClick(QObject *button)
{
    confirmed(ledger::PurgeTarget::Members, button);
}

void TfrSysData::cbClick2(QObject *button)
{
    confirmed(ledger::PurgeTarget::Bills, button);
}

void TfrSysData::cbClick3(QObject *button)
{
    confirmed(ledger::PurgeTarget::Recharges, button);
}

void TfrSysData::confirmed(ledger::PurgeTarget target, QObject *button)
{
    // Only a button whose tag property is 1 goes on. A null sender, another button, or a pending
    // purge for a different target leaves things as they are.
    if (!button || button->property("tag").toInt() != 1 || !m_pending || m_pending->target != target)
        return;
    const auto onScan = handlers(target).scan;
    // The scan overlay opens later, after the confirmation's handler has returned.
    openOverlayLater(this, [this, onScan] {
        m_context.navigation().adminScan(QString::fromUtf8(admin::kAdminScanPrompt), ScanCallback(this, onScan));
    });
}

void TfrSysData::cbWX(const QString &wxid)
{
    scanned(ledger::PurgeTarget::Members, wxid);
}

void TfrSysData::cbWX2(const QString &wxid)
{
    scanned(ledger::PurgeTarget::Bills, wxid);
}

void TfrSysData::cbWX3(const QString &wxid)
{
    scanned(ledger::PurgeTarget::Recharges, wxid);
}

void TfrSysData::scanned(ledger::PurgeTarget target, const QString &wxid)
{
    if (!m_pending || m_pending->target != target)
        return;
    ledger::PurgeRequest request = *m_pending;
    // Cleared before approval, so a refused scan needs the question asked again.
    m_pending.reset();
    request.wxid = wxid.toStdString();
    // The local administrator password may stand for the scan.
    if (!localadmin::approves(this, request.wxid, [&] {
            return admin::approveScan(*m_service, request.wxid, ledger::purgeLogText(target));
        })) {
        m_context.navigation().tip(admin::refusedScanTip(), 2500);
        return;
    }
    const long long deleted = ledger::purge(*m_service, request);
    // The tip reports how many rows the purge actually deleted.
    m_context.navigation().tip(admin::purgeDoneTip(target, deleted), 2500);
}

void TfrSysData::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // Re-placing keeps the buttons below the period choices after a resize.
    placeButtons();
}

} // namespace tallyon

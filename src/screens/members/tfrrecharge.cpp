// The recharge overlay.
#include "tfrrecharge.h"

#include "imagebutton.h"
#include "memberrules.h"
#include "memberwidgets.h"
#include "navigator.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tfmshowtip.h"
#include "tfrvipedit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tallyon {

// The constructor lays out the overlay at fixed positions. Because m_editor is a QPointer, it
// becomes null once the editor is deleted, and btnSaveClick checks for that.
TfrRecharge::TfrRecharge(Navigator &navigation, double balance, TfrVipEdit *editor, QWidget *parentPanel)
    : TfrBase(navigation.overlayHost(), parentPanel), m_navigation(navigation), m_editor(editor)
{
    setObjectName(QStringLiteral("frRecharge"));

    // The caption is built once from the balance passed in. A recharge made while the overlay
    // stays open does not change it.
    m_label0 = new QLabel(members::rechargeBalanceCaption(balance), this);
    m_label0->setObjectName(QStringLiteral("Label0"));
    m_label0->setGeometry(30, 34, 330, 30);
    m_label0->setFont(verdanaFont(17, true));
    setTextColor(m_label0, QColor(0, 89, 132));
    addDragHandle(m_label0, true);

    auto *label1 = new QLabel(QStringLiteral("充值金额"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(30, 90, 80, 34);
    label1->setFont(verdanaFont(16));
    addDragHandle(label1, true);

    m_edit1 = new QLineEdit(QStringLiteral("0.00"), this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setAlignment(Qt::AlignCenter);
    m_edit1->setFont(verdanaFont(19, true));
    setTextColor(m_edit1, QColor(40, 40, 40));
    m_edit1->setGeometry(114, 88, 180, 38);
    // This filter is what makes Enter save, and what limits typed characters to those
    // acceptsAmountKey admits.
    m_edit1->installEventFilter(this);

    auto *label3 = new QLabel(QStringLiteral("元"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(302, 90, 30, 34);
    label3->setFont(verdanaFont(16));

    auto *save = members::makeActionButton(this, "btnSave", QStringLiteral("立即充值"), "recharge");
    save->setGeometry(130, 146, 130, 38);
    connect(save, &QAbstractButton::clicked, this, &TfrRecharge::btnSaveClick);

    auto *label2 = new QLabel(
        QStringLiteral("说明：这里只是会员卡逻辑充值，并没有现金到帐，如果要现金到帐可由客户在微信支付充值。"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setWordWrap(true);
    label2->setGeometry(30, 204, 320, 64);
    label2->setFont(verdanaFont(14));
    addDragHandle(label2, true);
    addDragHandle(this, true);

    m_btClose = members::makeIconButton(this, "btClose", QStringLiteral("关闭"), "close");
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    // The close button sits 1 px in from the right edge and 2 px above the top. resizeEvent
    // repeats this placement whenever the width changes.
    m_btClose->move(width() - m_btClose->width() - 1, -2);
    showMadeControls(this);
}

void TfrRecharge::btnSaveClick()
{
    // If the editor has already closed, the click does nothing.
    if (!m_editor)
        return;
    QString tip;
    // For a refused text, rechargeAmount returns no value and puts the reason into tip.
    const std::optional<double> amount = members::rechargeAmount(m_edit1->text(), &tip);
    if (!amount) {
        // Nothing is written; the overlay stays for the amount to be mended.
        m_navigation.tip(tip, 2500);
        m_edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The editor asks first; its question takes this overlay's place.
    m_editor->cbRecharge(*amount);
}

bool TfrRecharge::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The key is consumed, so Enter saves once and goes no further into the line edit.
            btnSaveClick();
            return true;
        }
        const QString text = key->text();
        // Editing keys without text (arrows, delete) pass; typed characters
        // must fit the amount.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // A typed character replaces the selection, so the selection's start is where it
            // lands. After showEvent, "0.00" is fully selected, so the first digit is checked at
            // position 0.
            const int at = m_edit1->hasSelectedText() ? m_edit1->selectionStart() : m_edit1->cursorPosition();
            if (!members::acceptsAmountKey(text.at(0), at))
                return true;
        }
    }
    // Other widgets and other events take the base class's handling.
    return TfrBase::eventFilter(watched, event);
}

void TfrRecharge::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    if (m_btClose)
        m_btClose->move(width() - m_btClose->width() - 1, -2);
}

void TfrRecharge::showEvent(QShowEvent *event)
{
    TfrBase::showEvent(event);
    // The first key typed replaces the "0.00" shown.
    m_edit1->selectAll();
}

void TfrRecharge::RDMMSG(const NoticeEvent &notice)
{
    // The notice's kind number is appended to its text after two spaces, and the result is shown
    // as a tip.
    m_navigation.tip(notice.text() + QStringLiteral("  ") + QString::number(static_cast<int>(notice.kind())), 2500);
}

QWidget *TfrRecharge::firstInputField() const
{
    // The overlay's only input field.
    return m_edit1;
}

} // namespace tallyon

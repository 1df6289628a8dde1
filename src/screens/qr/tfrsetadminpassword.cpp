// TfrSetAdminPassword: layout and storing the password.
#include "tfrsetadminpassword.h"

#include "adminpassword.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "navigator.h"
#include "programcontext.h"
#include "shellfonts.h"
#include "tfmshowtip.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <stdexcept>

namespace tallyon {

// The rule check looks only at the first box, before the boxes are compared, so when both checks
// fail only the rule's message comes back. toStdString hands localadmin UTF-8, and fromStdString
// reads its answer back as UTF-8.
QString newPasswordProblem(const QString &password, const QString &repeated)
{
    const std::string problem = localadmin::passwordProblem(password.toStdString());
    if (!problem.empty())
        return QString::fromStdString(problem);
    if (password != repeated)
        return QStringLiteral("两次输入的密码不一样");
    return {};
}

TfrSetAdminPassword::TfrSetAdminPassword(ProgramContext &context, QObject *host, const QString &authorisedBy,
                                         QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_context(context), m_authorisedBy(authorisedBy)
{
    setObjectName(QStringLiteral("frSetAdminPassword"));
    setAutoFillBackground(true);
    setBackground(this, Qt::white);

    // Each label is named, placed by fixed pixels inside the 380 by 340 overlay that the header
    // declares, and passed to addDragHandle.
    auto label = [this](const char *name, const QString &text, const QRect &at) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        addDragHandle(l, true);
        return l;
    };
    QLabel *title = label("Label1", QStringLiteral("设置管理员密码"), QRect(0, 16, 380, 36));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(verdanaFont(19, true));
    setTextColor(title, QColor(255, 128, 0));
    QLabel *note = label("lblNote",
                         QStringLiteral("中继没有连接时，管理员密码可以代替管理员微信扫码：删除数据、恢复数据库、"
                                        "进入管理员权限。至少 6 个字符，请记牢。"),
                         QRect(24, 56, 332, 60));
    note->setWordWrap(true);
    note->setFont(verdanaFont(13));

    label("Label2", QStringLiteral("新密码"), QRect(24, 126, 90, 34))->setFont(verdanaFont(15));
    label("Label3", QStringLiteral("再输一次"), QRect(24, 170, 90, 34))->setFont(verdanaFont(15));
    // Both boxes mask their text and share x 118 and width 230. Only y differs (126 and 170),
    // which lines each box up with its label, Label2 or Label3.
    auto edit = [this](const char *name, int y) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setFont(verdanaFont(16));
        e->setGeometry(118, y, 230, 34);
        return e;
    };
    m_edNew = edit("edNew", 126);
    m_edRepeat = edit("edRepeat", 170);
    // Enter in the repeat box saves just as the button does; Enter in the first box has no such
    // connection.
    connect(m_edRepeat, &QLineEdit::returnPressed, this, &TfrSetAdminPassword::btSaveClick);

    // It starts empty and later holds the reason a save was refused; message() reads it back.
    m_message = label("lblMessage", QString(), QRect(16, 210, 348, 44));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(verdanaFont(14, true));
    setTextColor(m_message, QColor(200, 30, 20));

    auto *save = new ImageButton(this);
    save->setObjectName(QStringLiteral("btSave"));
    save->setText(QStringLiteral("保存"));
    save->setFont(verdanaFont(15, true));
    save->setTextColors(Qt::white, QColor(0, 255, 255));
    save->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    save->setGeometry(130, 264, 120, 36);
    connect(save, &QAbstractButton::clicked, this, &TfrSetAdminPassword::btSaveClick);

    // Only its size is set here; resizeEvent places it, because the frame's final width is not
    // known yet.
    m_btClose = new ImageButton(this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setToolTip(QStringLiteral("关闭"));
    m_btClose->setImage(QStringLiteral(":/qricons/close.svg"), QSize(18, 18));
    m_btClose->resize(26, 26);
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    showMadeControls(this);
}

QString TfrSetAdminPassword::message() const
{
    return m_message->text();
}

QWidget *TfrSetAdminPassword::firstInputField() const
{
    return m_edNew;
}

void TfrSetAdminPassword::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // This pins the button to the top-right corner, one pixel out at the top and right. For
    // example, with a width of 380 and a button width of 26, x = 380 - 26 - 1 = 353.
    m_btClose->move(width() - m_btClose->width() - 1, -1);
}

void TfrSetAdminPassword::btSaveClick()
{
    const QString password = m_edNew->text();
    const QString repeated = m_edRepeat->text();
    // Both boxes are emptied before the check, so the typed password stays in neither box whether
    // it is refused or stored. Focus returns to the first box for retyping.
    m_edNew->clear();
    m_edRepeat->clear();
    m_edNew->setFocus(Qt::OtherFocusReason);
    if (const QString problem = newPasswordProblem(password, repeated); !problem.isEmpty()) {
        m_message->setText(problem);
        return;
    }
    {
        // Restore's destructor resets the cursor even when createDataService or setPassword
        // throws. The block ends before the tip, so the wait cursor is gone by then.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // A data service made for this save alone; it is freed when the block ends.
        const std::unique_ptr<DataService> service = m_context.createDataService();
        localadmin::setPassword(*service, password.toStdString(), m_authorisedBy.toStdString());
    }
    // This is reached only when setPassword returned, so an earlier refusal message is cleared
    // only by a successful store.
    m_message->clear();
    m_context.navigation().tip(QStringLiteral("管理员密码已保存"), 2500);
    btCloseClick();
}

} // namespace tallyon

// AdminPasswordPanel: layout, the check and the countdown of the wait.
#include "adminpasswordpanel.h"

#include "imagebutton.h"
#include "programcontext.h"
#include "shellfonts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace tallyon {

using localadmin::PasswordGate;

// Turns the gate's answer into the message line: Wrong reports attemptsLeft, and Waiting reports
// kMaxWrong and secondsLeft.
QString passwordAnswerText(const PasswordGate::Answer &answer)
{
    switch (answer.result) {
    case PasswordGate::Result::Accepted:
        return QStringLiteral("密码正确");
    case PasswordGate::Result::Wrong:
        return QStringLiteral("密码不对，还可以再试 %1 次").arg(answer.attemptsLeft);
    case PasswordGate::Result::Waiting:
        return QStringLiteral("密码连续输错 %1 次，请等 %2 秒再试").arg(localadmin::kMaxWrong).arg(answer.secondsLeft);
    case PasswordGate::Result::Empty:
        return QStringLiteral("请输入管理员密码");
    case PasswordGate::Result::NotSet:
        return QStringLiteral("还没有设置管理员密码：请先在 系统管理 → 管理员密码 中设置");
    }
    // Reached only for a result outside the listed cases, which then leaves the message empty.
    return {};
}

namespace {

// Both buttons of the panel share one font and text colours; only their face colours differ.
ImageButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QColor &face,
                        const QColor &hot)
{
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setFont(verdanaFont(15, true));
    b->setTextColors(Qt::white, QColor(0, 255, 255));
    b->setFaceColors(face, hot);
    return b;
}

} // namespace

AdminPasswordPanel::AdminPasswordPanel(ProgramContext &context, QWidget *parent, PasswordGate &gate)
    : QWidget(parent), m_context(context), m_gate(gate)
{
    setObjectName(QStringLiteral("pnlPassword"));
    setAutoFillBackground(true);
    setBackground(this, Qt::white);

    m_title = new QLabel(QStringLiteral("输入管理员密码"), this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(verdanaFont(19, true));
    setTextColor(m_title, QColor(255, 128, 0));

    m_note = new QLabel(QStringLiteral("用本机设置的管理员密码代替管理员微信扫码。操作会以“本地管理员”记入系统日志。"), this);
    m_note->setObjectName(QStringLiteral("lblNote"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(verdanaFont(13));

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edPassword"));
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setFont(verdanaFont(17));
    m_edit->setPlaceholderText(QStringLiteral("管理员密码"));
    // Enter in the password box works the same as 确定.
    connect(m_edit, &QLineEdit::returnPressed, this, &AdminPasswordPanel::btOkClick);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(verdanaFont(14, true));
    setTextColor(m_message, QColor(200, 30, 20));

    m_btOk = makeButton(this, "btOk", QStringLiteral("确定"), QColor(0, 89, 132), QColor(0, 112, 166));
    connect(m_btOk, &QAbstractButton::clicked, this, &AdminPasswordPanel::btOkClick);
    m_btBack = makeButton(this, "btBack", QStringLiteral("返回扫码"), QColor(143, 143, 143), QColor(120, 120, 120));
    connect(m_btBack, &QAbstractButton::clicked, this, &AdminPasswordPanel::btBackClick);

    // Each second showWait redraws the countdown, and it stops the timer once the wait is over.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &AdminPasswordPanel::showWait);
}

void AdminPasswordPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    m_title->setGeometry(0, 18, w, 36);
    m_note->setGeometry(20, 58, w - 40, 46);
    m_edit->setGeometry(40, 112, w - 80, 36);
    m_message->setGeometry(16, 154, w - 32, 46);
    m_btOk->setGeometry(w / 2 - 130, 210, 120, 34);
    m_btBack->setGeometry(w / 2 + 10, 210, 120, 34);
}

// open clears what an earlier opening left, then calls showWait at once, so a wait that is still
// running shows right away.
void AdminPasswordPanel::open()
{
    m_edit->clear();
    m_message->clear();
    show();
    raise();
    showWait();
    m_edit->setFocus(Qt::OtherFocusReason);
}

QString AdminPasswordPanel::message() const
{
    return m_message->text();
}

// With seconds left, the countdown shows and the timer runs. With none left while the timer still
// runs, the wait has just ended. With none left and the timer off, the message is left as it is.
void AdminPasswordPanel::showWait()
{
    const int left = m_gate.secondsLeft();
    if (left > 0) {
        // The answer's fields in order: Waiting, zero attempts, and the seconds left.
        m_message->setText(passwordAnswerText({PasswordGate::Result::Waiting, 0, left}));
        if (!m_tick.isActive())
            m_tick.start();
    } else if (m_tick.isActive()) {
        m_tick.stop();
        m_message->setText(QStringLiteral("可以再试了"));
    }
}

void AdminPasswordPanel::btOkClick()
{
    // The text is taken first, because the box is cleared before the check.
    const std::string typed = m_edit->text().toStdString();
    // The box never keeps a password, right or wrong.
    m_edit->clear();
    PasswordGate::Answer answer{};
    {
        // The hash takes a moment on purpose.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restore's destructor puts the cursor back when the block ends, also when check throws.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // Each check gets its own data service, which is freed at the end of the block.
        const std::unique_ptr<DataService> service = m_context.createDataService();
        answer = m_gate.check(*service, typed);
    }
    if (answer.result == PasswordGate::Result::Accepted) {
        m_message->clear();
        // The panel hides before it emits accepted, so handlers find it already closed.
        hide();
        emit accepted();
        return;
    }
    m_message->setText(passwordAnswerText(answer));
    // A try that starts the wait starts the countdown here, so the seconds keep counting down
    // without another click.
    if (answer.result == PasswordGate::Result::Waiting && !m_tick.isActive())
        m_tick.start();
}

void AdminPasswordPanel::btBackClick()
{
    // Only the countdown stops; the gate keeps its wait, and the next open shows it again through
    // showWait.
    m_tick.stop();
    m_edit->clear();
    hide();
}

} // namespace tallyon

// The application object and its default error handler.
#include "tallyonapplication.h"

#include "dataerrortext.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <clocale>
#include <exception>

namespace tallyon {

namespace {
ErrorReporter &reporterStore()
{
    static ErrorReporter reporter;
    return reporter;
}
QPointer<QWidget> &mainFormStore()
{
    static QPointer<QWidget> form;
    return form;
}

/// The error box: the message, an OK button ("确定") and, when the engine
/// said something, a 详细信息 button that shows its words.
QDialog *makeErrorBox(const QString &msg, const QString &details, QWidget *parent)
{
    auto *box = new QDialog(parent);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setWindowTitle(applicationTitle());
    box->setModal(true);
    auto *layout = new QVBoxLayout(box);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(box);
    icon->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto *text = new QLabel(msg, box);
    text->setObjectName(QStringLiteral("errorText"));
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(text, 1);
    layout->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!details.isEmpty()) {
        auto *more = new QPushButton(QStringLiteral("详细信息"), box);
        more->setObjectName(QStringLiteral("btnDetails"));
        more->setCheckable(true);
        auto *shown = new QPlainTextEdit(details, box);
        shown->setObjectName(QStringLiteral("errorDetails"));
        shown->setReadOnly(true);
        shown->setVisible(false);
        layout->addWidget(shown);
        QObject::connect(more, &QPushButton::toggled, shown, &QWidget::setVisible);
        buttons->addWidget(more);
    }
    auto *ok = new QPushButton(QStringLiteral("确定"), box);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    return box;
}
} // namespace

QWidget *mainForm()
{
    return mainFormStore();
}

void setMainForm(QWidget *form)
{
    mainFormStore() = form;
}

QString applicationTitle()
{
    return QStringLiteral("会员管理");
}

void setErrorReporter(ErrorReporter reporter)
{
    reporterStore() = std::move(reporter);
}

QString errorReportText(const QString &msg, const QString &details)
{
    if (details.isEmpty())
        return msg;
    return msg + QStringLiteral("\n详细信息：") + details;
}

QWidget *errorBoxParent()
{
    return mainForm();
}

void reportError(const QString &msg, const QString &details)
{
    if (const ErrorReporter &reporter = reporterStore()) {
        reporter(errorReportText(msg, details));
        return;
    }
    // On the heap and watched: whatever happens to other windows while the
    // box waits for its OK, the box is freed once, here.
    QPointer<QDialog> box = makeErrorBox(msg, details, errorBoxParent());
    box->exec();
    delete box.data();
}

void reportDataError(const DataError &e)
{
    const QString engine = QString::fromUtf8(e.what());
    qWarning().noquote() << "database:" << engine;
    reportError(QString::fromStdString(dataErrorMessage(e)), engine);
}

TallyonApplication::TallyonApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tallyon"));
    setApplicationDisplayName(applicationTitle());
    // Qt takes the C library's locale from the environment; amounts and
    // dates are written and read with a "." whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
}

bool TallyonApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DataError &e) {
        reportDataError(e);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("未知错误"));
    }
    return true;
}

} // namespace tallyon

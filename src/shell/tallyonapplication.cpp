// The application object and its default error handler.
#include "tallyonapplication.h"

#include <QMessageBox>
#include <QPointer>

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

void reportError(const QString &msg)
{
    if (const ErrorReporter &reporter = reporterStore()) {
        reporter(msg);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), applicationTitle(), msg);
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
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("未知错误"));
    }
    return true;
}

} // namespace tallyon

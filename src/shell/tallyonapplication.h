// TallyonApplication: the application object with the program's default
// error handler: an error that escapes an event handler is shown to the
// user and the program goes on.
#pragma once

#include <QApplication>

#include <functional>

namespace tallyon {

/// The title of the program's error boxes and of the application.
QString applicationTitle(); ///< "会员管理"

/// Shows msg in an error box titled applicationTitle(), or hands it to the
/// reporter set with setErrorReporter.
void reportError(const QString &msg);

/// Replaces the error box (tests capture the message; the test hooks write
/// it to a file). An empty function restores the error box.
using ErrorReporter = std::function<void(const QString &msg)>;
void setErrorReporter(ErrorReporter reporter);

/// The application's main form (the main window once it exists), on which
/// tips are centred; null before it is made and after it is gone.
QWidget *mainForm();
void setMainForm(QWidget *form);

/// The QApplication of the program. Exceptions thrown by event handlers,
/// slots and timers are caught here, reported with reportError and the
/// event counts as handled.
class TallyonApplication : public QApplication {
    Q_OBJECT
public:
    TallyonApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tallyon

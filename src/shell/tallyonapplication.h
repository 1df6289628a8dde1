// TallyonApplication: the application object with the program's default
// error handler: an error that escapes an event handler is shown to the
// user and the program goes on.
#pragma once

#include "dataerror.h"

#include <QApplication>

#include <functional>

namespace tallyon {

/// The title of the program's error boxes and of the application.
QString applicationTitle(); ///< "会员管理"

/// Shows msg in an error box titled applicationTitle(), with details (the
/// engine's own words, when there are any) in the box's 详细信息 part, or
/// hands both to the reporter set with setErrorReporter. The box's parent
/// is the main form, or none: never a window that may go away while the
/// box is open (a tip closes itself and would take the box with it).
void reportError(const QString &msg, const QString &details = {});

/// Replaces the error box (tests capture the message; the test hooks write
/// it to a file). The reporter receives the message, followed by a line
/// "详细信息：" and the details when there are any. An empty function
/// restores the error box.
using ErrorReporter = std::function<void(const QString &msg)>;
void setErrorReporter(ErrorReporter reporter);

/// Shows a failed database operation: the operator's message of its kind
/// (dataerrortext.h) with the engine's words as the details; the engine's
/// words also go to the program's log (standard error).
void reportDataError(const DataError &e);

/// The text a reporter receives for a message and its details.
QString errorReportText(const QString &msg, const QString &details);

/// The window an error box is made on: the main form while it exists, else
/// none. Never the active window, which may be a tip about to free itself.
QWidget *errorBoxParent();

/// The application's main form (the main window once it exists), on which
/// tips are centred; null before it is made and after it is gone.
QWidget *mainForm();
void setMainForm(QWidget *form);

/// The QApplication of the program. Exceptions thrown by event handlers,
/// slots and timers are caught here, reported with reportError and the
/// event counts as handled; a DataError with reportDataError.
class TallyonApplication : public QApplication {
    Q_OBJECT
public:
    TallyonApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tallyon

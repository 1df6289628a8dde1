// AdminPasswordPanel: the page of a QR screen on which the local
// administrator password is typed instead of scanning: the password box,
// 确定 and 返回扫码, and what the check answered.
#pragma once

#include "adminpassword.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tallyon {

class ImageButton;
class ProgramContext;

/// The text shown for an answer of the password check.
QString passwordAnswerText(const localadmin::PasswordGate::Answer &answer);

class AdminPasswordPanel : public QWidget {
    Q_OBJECT
public:
    /// parent: the QR screen it covers. The password is checked on a data
    /// service instance of context, through gate (the program's one).
    AdminPasswordPanel(ProgramContext &context, QWidget *parent,
                       localadmin::PasswordGate &gate = localadmin::PasswordGate::program());

    /// Shows the page with an empty box (and the wait, if one runs).
    void open();
    /// "确定" (also Enter in the box): checks the typed password; the box
    /// is emptied after every try.
    Q_INVOKABLE void btOkClick();
    /// "返回扫码": back to the code.
    Q_INVOKABLE void btBackClick();

    QString message() const;

signals:
    /// The right password was given.
    void accepted();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showWait();

    ProgramContext &m_context;
    localadmin::PasswordGate &m_gate;
    QLabel *m_title;
    QLabel *m_note;
    QLineEdit *m_edit;
    QLabel *m_message;
    ImageButton *m_btOk;
    ImageButton *m_btBack;
    QTimer m_tick;
};

} // namespace tallyon

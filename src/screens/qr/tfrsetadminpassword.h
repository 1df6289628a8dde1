// TfrSetAdminPassword: the overlay of the administration hub on which the
// local administrator password is set (or changed): the new password
// twice, 保存 and the close button.
#pragma once

#include "overlaygeometry.h"
#include "tfrbase.h"

class QLabel;
class QLineEdit;

namespace tallyon {

class ImageButton;
class ProgramContext;

/// Why the two typed passwords cannot be stored (Chinese), empty when they
/// can: the rules of localadmin::passwordProblem, and both must be equal.
QString newPasswordProblem(const QString &password, const QString &repeated);

class TfrSetAdminPassword : public TfrBase {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {380, 340, 0, 0}; }

    /// authorisedBy: who proved the right to set it (a WeChat id, the local
    /// administrator, or empty for the first password); it is logged.
    TfrSetAdminPassword(ProgramContext &context, QObject *host, const QString &authorisedBy, QWidget *parentPanel);

    /// "保存": stores the password and closes with a tip; a problem is shown
    /// in lblMessage and nothing is stored. The boxes are emptied either way.
    Q_INVOKABLE void btSaveClick();
    QString message() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    QWidget *firstInputField() const override;

private:
    ProgramContext &m_context;
    QString m_authorisedBy;
    QLineEdit *m_edNew;
    QLineEdit *m_edRepeat;
    QLabel *m_message;
    ImageButton *m_btClose;
};

} // namespace tallyon

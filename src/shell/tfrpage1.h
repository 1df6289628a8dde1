// TfrPage1: the home page: the program's title, a short description and
// the button that opens the administration hub.
#pragma once

#include "tfrflyframe.h"

#include <QPointer>

class QLabel;

namespace tallyon {

class ProgramContext;

class ImageButton;

class TfrPage1 : public TfrFlyFrame {
    Q_OBJECT
public:
    TfrPage1(ProgramContext &context, QWidget *mainWindow, QWidget *parentPanel);

    /// "系统管理": opens the administration hub (TfrSysMan) in the inner
    /// panel Panel0, creating it on the first click only.
    Q_INVOKABLE void btOptionClick();
    /// The open administration hub, or null.
    QWidget *sysMan() const { return m_sysMan; }

protected:
    void killFrame(QWidget *frame) override;
    void RDMMSG(const NoticeEvent &notice) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_panel0;
    ImageButton *m_btOption;
    QPointer<QWidget> m_sysMan;
    ProgramContext &m_context;
};

} // namespace tallyon

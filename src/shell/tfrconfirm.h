// TfrConfirm: the confirmation overlay: a question with "确定", which calls
// the opener's handler and closes, and "取消", which only closes.
#pragma once

#include "callback.h"
#include "overlaygeometry.h"
#include "tfrbase.h"

#include <QString>

class QLabel;

namespace tallyon {

class ImageButton;

class TfrConfirm : public TfrBase {
    Q_OBJECT
public:
    /// host receives WM_KILLFRAME; onOk: the handler "确定" calls with the
    /// pressed button (tag 1) as argument, while its target lives.
    TfrConfirm(QObject *host, ConfirmCallback onOk, QWidget *parentPanel);

    static constexpr OverlayGeometry overlayGeometry() { return {330, 210, 22, 30}; }

    void setQuestion(const QString &text);

    /// "确定": calls the handler, then asks the host to close the frame.
    Q_INVOKABLE void PNGButton2Click();
    /// "取消": asks the host to close the frame; nothing is called.
    Q_INVOKABLE void PNGButton1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutQuestion();

    QLabel *m_label;
    ImageButton *m_ok;
    ImageButton *m_cancel;
    ConfirmCallback m_onOk;
};

} // namespace tallyon

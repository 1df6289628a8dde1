// TfrRecharge: the recharge overlay of the member editor: the card's balance,
// the amount box and "立即充值", which has the editor recharge the card.
#pragma once

#include "overlaygeometry.h"
#include "tfrbase.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace tallyon {

class ImageButton;
class Navigator;
class TfrVipEdit;

class TfrRecharge : public TfrBase {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {380, 300, 0, 30}; }

    /// navigation: where it shows (its overlay host receives WM_KILLFRAME)
    /// and its tips go; balance: the card's stored balance shown in Label0;
    /// editor: the member editor that does the recharge. The editor is
    /// watched: once it is gone, "立即充值" does nothing.
    TfrRecharge(Navigator &navigation, double balance, TfrVipEdit *editor, QWidget *parentPanel);

    /// "立即充值": the amount of Edit1 (nothing for 0 or a text that is not
    /// a number); the editor recharges the card; on success the overlay
    /// closes, on failure the editor's tip shows and it stays open.
    Q_INVOKABLE void btnSaveClick();

    TfrVipEdit *editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void RDMMSG(const NoticeEvent &notice) override;
    QWidget *firstInputField() const override;

private:
    Navigator &m_navigation;
    QPointer<TfrVipEdit> m_editor;
    QLabel *m_label0 = nullptr;
    QLineEdit *m_edit1 = nullptr;
    ImageButton *m_btClose = nullptr;
};

} // namespace tallyon

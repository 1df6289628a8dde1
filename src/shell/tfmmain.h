// TfmMain: the program's main window: title bar with the page buttons, the
// three sliding pages, the overlay panel with its cover, the routing of
// scan notices and the session lock signals. Chief header of the shell.
#pragma once

#include "frameregistry.h"
#include "navigator.h"
#include "overlaygeometry.h"
#include "relaystatus.h"
#include "sessionwatcher.h"
#include "tfrflyframe.h"
#include "tskinform.h"

#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QFrame;

namespace tallyon {

class StatusLine;

class BorderPanel;
class ImageButton;
class NoticeRouter;
class ProgramContext;
class TfrConfirm;
class TransPanel;

/// The main window. Created once at start-up; the program ends when it
/// closes. It is its context's navigator while it lives: screens reach it
/// through context.navigation(), never by a global.
class TfmMain : public TSkinForm, public Navigator {
    Q_OBJECT
public:
    /// programDir: the program folder (becomes the current directory and
    /// gives the context's template folder). The context must outlive the
    /// window; its page makers are asked here.
    TfmMain(ProgramContext &context, const QString &programDir, QWidget *parent = nullptr);
    ~TfmMain() override;

    /// The context the window and its screens work in.
    ProgramContext &context() const { return m_context; }

    /// The installation's merchant identifier (empty without a source),
    /// read when first asked for (ProgramContext::merchantId).
    const QString &mchid() const;

    TfrFlyFrame *HomePage() const { return m_homePage; }
    /// The bill and member pages lie behind the home page, so they are
    /// made after the window's first paint; asking for one makes both now.
    TfrFlyFrame *ConsumptionPage() const;
    TfrFlyFrame *MemberPage() const;
    /// The page in front (changes when a slide ends).
    TfrFlyFrame *CurrentPage() const { return m_currentPage; }
    /// The button in the header that brings page to the front.
    ImageButton *pageButton(const TfrFlyFrame *page) const;
    /// The overlay frame opened last; stays set after the overlay closes,
    /// until the next overlay replaces it.
    QWidget *CurrentOverlay() const { return m_currentOverlay; }

    /// Opens an overlay: the previous overlay is destroyed, make builds the
    /// new frame on the overlay panel Panel1, the panel is sized, placed and
    /// bordered by kind, and shown over the cover. Returns the new frame,
    /// or null (and shows nothing) when make returns null.
    QWidget *openOverlay(const OverlayGeometry &geometry,
                         const std::function<QWidget *(QWidget *panel)> &make) override;
    using Navigator::openOverlay;

    /// The confirmation overlay asking text; "确定" runs onOk.
    TfrConfirm *ShowConfirm(const QString &text, ConfirmCallback onOk);
    /// The scan prompt (TfrGetWxid) handing the scanned WeChat identifier
    /// to onScan, raised by raise more pixels than it declares (the pages
    /// lift it by 30). Without a registered scan screen a tip says that
    /// scanning is not available, and null is returned.
    QWidget *ShowScanPrompt(const QString &prompt, ScanCallback onScan, int raise = 0);
    /// The scan prompt for an administrator's scan (purge, restore): as
    /// ShowScanPrompt, and it also offers the local administrator password.
    QWidget *ShowAdminScan(const QString &prompt, ScanCallback onScan);
    /// The scan sign-in at start (TfrQrLogin); as ShowScanPrompt when absent.
    QWidget *ShowStartupSignIn();
    /// The administrator scan (TfrQrLogin2); as ShowScanPrompt when absent.
    QWidget *ShowAdminSignIn(const QString &prompt, ScanCallback onScan);

    // Navigator: the services above, as screens see them.
    QObject *overlayHost() const override;
    TfrConfirm *confirm(const QString &text, ConfirmCallback onOk) override;
    QWidget *scanPrompt(const QString &prompt, ScanCallback onScan, int raise = 0) override;
    QWidget *adminScan(const QString &prompt, ScanCallback onScan) override;
    QWidget *adminSignIn(const QString &prompt, ScanCallback onScan) override;
    void tip(const QString &text, int ms = 2500) override;
    void dismissTip() override;
    void followRelayStatus(QObject *receiver, std::function<void(const RelayStatus &)> onChange) override;
    TfrFlyFrame *currentPage() const override { return CurrentPage(); }
    QWidget *currentOverlay() const override { return CurrentOverlay(); }

    /// The relay link's state, shown in the header (lblRelayStatus) with the
    /// last failure in its tooltip; QR screens follow it through
    /// relayStatusChanged. Starts as 未设置.
    void setRelayStatus(const RelayStatus &status);
    const RelayStatus &relayStatus() const { return m_relayStatus; }
    /// Which database is in use, shown beside it (lblDatabase): "本机数据"
    /// or "服务器 host/database"; toolTip gives the details.
    void setDatabaseLabel(const QString &text, const QString &toolTip = QString());
    const QString &databaseLabel() const { return m_databaseText; }


    /// Restores the window if minimised, raises and activates it (a second
    /// start of the program asks for this).
    void bringToFront();

    /// Session change: a lock closes the relay link, an unlock re-arms it.
    void sessionChanged(SessionChange change);
    /// Whether logind's lock signals are being watched.
    bool watchesSession() const;

signals:
    /// The session was locked: the relay connection closes.
    void sessionLocked();
    /// The session was unlocked: the relay connect timer restarts (2000 ms).
    void sessionUnlocked();
    /// The relay status changed (also when only its last failure did).
    void relayStatusChanged(const tallyon::RelayStatus &status);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    /// Asks before edits of the screens would be lost (mayCloseWindow).
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate(const QString &programDir);
    void buildLayout();
    /// Makes the member and bill pages behind the home page; once.
    void buildListPages();
    ImageButton *makePageButton(const char *name, const QString &caption, int x, const char *icon);
    void PNGButton1Click();
    void switchToPage(TfrFlyFrame *target);
    void OnMove(TfrFlyFrame *page);
    void killFrame();
    void layoutChildren();
    QWidget *openScanFrame(FrameRole role, int raise, const QString &prompt, ScanCallback onScan,
                           bool offerPassword = false);
    void placeHeaderStatus();

    ProgramContext &m_context;
    QFrame *m_panel0 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    ImageButton *m_pngButton1 = nullptr;
    ImageButton *m_pngButton2 = nullptr;
    ImageButton *m_pngButton3 = nullptr;
    StatusLine *m_lblRelayStatus = nullptr;
    StatusLine *m_lblDatabase = nullptr;
    RelayStatus m_relayStatus;
    QString m_databaseText;
    QString m_databaseTip;
    QFrame *m_panel2 = nullptr;
    TransPanel *m_transPnl1 = nullptr;
    BorderPanel *m_panel1 = nullptr;

    TfrFlyFrame *m_homePage = nullptr;
    TfrFlyFrame *m_consumptionPage = nullptr;
    TfrFlyFrame *m_memberPage = nullptr;
    QPointer<TfrFlyFrame> m_currentPage;
    QPointer<QWidget> m_currentOverlay;
    NoticeRouter *m_router = nullptr;
    SessionWatcher *m_session = nullptr;
    bool m_shownOnce = false;
};

} // namespace tallyon

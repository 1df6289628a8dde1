// TfrSysUser: the operators (WXuser) with their 生效/失效 state, "我要当管理员"
// to register a new administrator by scan, and the two sign-in switches
// "微信验证" and "扫码登录".
#pragma once

#include "adminrules.h"
#include "clientdataset.h"
#include "tfrbase.h"

#include <QTimer>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;

namespace tallyon {

class DataGrid;
class DataService;
class ImageButton;
class ProgramContext;

class TfrSysUser : public TfrBase {
    Q_OBJECT
public:
    TfrSysUser(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrSysUser() override;

    /// The switches, on click or key: stored at once, refused (and turned
    /// back) when no active operator exists or the setting's row is missing.
    Q_INVOKABLE void CheckBox1Click();
    Q_INVOKABLE void CheckBox2Click();
    /// "我要当管理员": the registration QR code over the main window.
    Q_INVOKABLE void PNGButton3Click();
    /// "必须保存!": posts the pending edit, which saves it.
    Q_INVOKABLE void btFingerClick();
    /// The registration code was scanned: the list is read again after
    /// 500 ms and then as soon as the new operator's row exists (the phone
    /// confirms later), for as long as the code is valid.
    Q_INVOKABLE void cbWX(const QString &wxid);

    /// Reads the operators again.
    void loadList();

    ClientDataSet &dataSet() { return m_cds; }
    DataGrid *grid() const { return m_grid; }
    bool isWaitingForRegistration() const { return m_watch.isActive(); }
    /// How often the list was looked at since the last registration scan.
    int registrationChecks() const { return m_watchTicks; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void switchClicked(admin::SignInSwitch which, QCheckBox *box);
    void cdsAfterPost();
    void postEditLater();
    void watchTick();
    std::string operatorStamp();

    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    ClientDataSet m_cds;
    DataGrid *m_grid;
    QCheckBox *m_checkBox1;
    QCheckBox *m_checkBox2;
    ImageButton *m_pngButton3;
    ImageButton *m_btFinger;
    QLabel *m_label1;
    QTimer m_watch;
    std::string m_stampBefore;
    int m_watchTicks = 0;
    bool m_postQueued = false;
    bool m_saveQueued = false;
};

} // namespace tallyon

// TfrSysMan: the administration hub behind the home page's "系统管理": a
// column of buttons and the content area Panel0 in which it shows one of
// its five sub-screens, each made on first use and kept while the hub lives.
#pragma once

#include "tfrbase.h"

#include <QPointer>

#include <array>
#include <memory>

class QFrame;
class QLabel;

namespace tallyon {

class DataService;
class ImageButton;
class ProgramContext;
class TfrSysData;
class TfrSysDump;
class TfrSysInfo;
class TfrSysLog2;
class TfrSysUser;

class TfrSysMan : public TfrBase {
    Q_OBJECT
public:
    /// host (the home page) frees the hub after its WM_KILLFRAME.
    TfrSysMan(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrSysMan() override;

    /// "设置企业信息", "数据库维护", "系统日志", "备份数据库".
    Q_INVOKABLE void btnInfoClick();
    Q_INVOKABLE void btnDataClick();
    Q_INVOKABLE void btnLogClick();
    /// Opens the 网络版设置 dialog (the shop's server or this PC's file).
    Q_INVOKABLE void btnNetworkClick();
    Q_INVOKABLE void PNGButton2Click();
    /// "导入旧版数据": the backup screen with the open dialog for an Access file.
    Q_INVOKABLE void btnImportMdbClick();
    /// "管理员权限": with 微信验证 on, an administrator must scan first.
    Q_INVOKABLE void PNGButton1Click();
    /// The administrator sign-in: only an active operator opens the
    /// operators screen; any other scan is refused and logged.
    Q_INVOKABLE void cbWX(const QString &wxid);
    /// "管理员密码": sets the local administrator password, after the old
    /// one or an active operator's scan (cbPassword) unless none can exist.
    Q_INVOKABLE void btnPasswordClick();
    Q_INVOKABLE void cbPassword(const QString &wxid);

    /// The sub-screens made so far (null until first shown).
    TfrSysInfo *sysInfo() const;
    TfrSysUser *sysUser() const;
    TfrSysData *sysData() const;
    TfrSysDump *sysDump() const;
    TfrSysLog2 *sysLog() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class F>
    F *showSub(QPointer<F> &field);
    void showOperators();
    /// The five sub-screens, null where not made yet.
    std::array<TfrBase *, 5> subScreens() const;
    void openSetPassword(const QString &authorisedBy);

    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    QWidget *m_panel0;
    QLabel *m_label2;
    QFrame *m_separator = nullptr;
    ImageButton *m_btClose;
    QPointer<TfrSysInfo> m_info;
    QPointer<TfrSysUser> m_user;
    QPointer<TfrSysData> m_data;
    QPointer<TfrSysDump> m_dump;
    QPointer<TfrSysLog2> m_log;
};

} // namespace tallyon

// ProgramContext: the one owner of the program's process-wide state: the
// data service factory and the shared instance, the shop settings, the
// template folder, the frame registry, the QR link settings, the grid menu
// and the error reporter.
#pragma once

#include "dataservice.h"
#include "frameregistry.h"
#include "printrequest.h"

#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tallyon {

class Navigator;
class TfmMain;
class TfrFlyFrame;

/// The two pages of the main window that other folders supply.
enum class MainPage {
    Consumption, ///< TfrPage2
    Members,     ///< TfrPage3
};

/// Where the shop's QR links lead (the relay settings): the merchant id,
/// the landing page address and the key of the link parameter. An empty
/// landing page or key stands for the built-in one.
struct QrLinkSettings {
    QString mchid;
    QString landingPage;
    QString key;
};

/// Makes a page of the main window on panel (the window's page area).
using PageFactory = std::function<TfrFlyFrame *(TfmMain &mainWindow, QWidget *panel)>;

/// The shop settings loaded at start-up from dbSysvalue. The two switches
/// are on only when the stored value is exactly "是".
struct ShopSettingsRecord {
    std::string CompanyName;
    std::string CompanyAddress;
    std::string CompanyPhone;
    bool WeChatVerify = false;
    bool ScanLogin = false;
};

/// Life cycle: main() (or a test fixture) makes one context before any
/// screen and destroys it after the last screen is gone. While it lives it
/// is the current context; destroying it releases the shared data service
/// and forgets every setting, registered frame and reporter, so nothing
/// leaks into the next test. Only one context exists at a time.
///
/// Screens receive the context from whoever opens them (the main window
/// passes its own), make their data service instances through it and reach
/// the main window through its navigation().
class ProgramContext {
public:
    /// Becomes the current context. Throws std::logic_error when another
    /// context exists.
    ProgramContext();
    ~ProgramContext();
    ProgramContext(const ProgramContext &) = delete;
    ProgramContext &operator=(const ProgramContext &) = delete;

    /// The context that exists now. Throws std::logic_error when none does.
    static ProgramContext &current();
    static bool exists();

    /// The factory every screen uses for its own data service instances.
    void setServiceFactory(std::unique_ptr<DataServiceFactory> factory);
    bool hasServiceFactory() const { return m_factory != nullptr; }
    /// Throws std::logic_error when no factory is set.
    DataServiceFactory &serviceFactory();
    /// A new instance with its own connection; the caller owns it. Throws
    /// std::logic_error when no factory is set.
    std::unique_ptr<DataService> createDataService();

    /// The instance made at start-up, for the settings load, grid layouts
    /// and screens that only need a scan code.
    void setSharedDataService(std::unique_ptr<DataService> instance);
    bool hasSharedDataService() const { return m_shared != nullptr; }
    /// Throws std::logic_error when none is set.
    DataService &sharedDataService();
    void releaseSharedDataService() { m_shared.reset(); }

    /// The shop settings (empty / off until loaded).
    ShopSettingsRecord &shopSettings() { return m_settings; }

    /// The program folder followed by "template/" (report templates).
    const QString &templateDir() const { return m_templateDir; }
    void setTemplateDir(const QString &dir) { m_templateDir = dir; }

    /// Makers of the frames other parts of the program supply.
    FrameRegistry &frames() { return m_frames; }

    /// The maker of a page of the main window; without one the page is a
    /// plain empty page. Asked when the main window is made.
    void setPageFactory(MainPage page, PageFactory factory);
    const PageFactory &pageFactory(MainPage page) const;

    /// Source of the merchant identifier, asked once, by the first call of
    /// merchantId() (none: empty identifier).
    void setMerchantIdSource(std::function<QString()> source)
    {
        m_mchidSource = std::move(source);
        m_mchid.reset();
    }
    /// The merchant id from the source, made on the first call (it reads
    /// the disk, which a start need not wait for); empty without a source.
    const QString &merchantId() const
    {
        if (!m_mchid)
            m_mchid = m_mchidSource ? m_mchidSource() : QString();
        return *m_mchid;
    }

    /// Where the QR screens' links lead, and the shop's member link built
    /// from them (the QR link members scan to register or sign in), printed
    /// on receipts; the key is also the one the report driver's DES function
    /// uses. Empty until the program's wiring reads the link settings.
    void setQrLinks(QrLinkSettings links, QString memberLink)
    {
        m_qrLinks = std::move(links);
        m_memberLink = std::move(memberLink);
        m_makeMemberLink = nullptr;
    }
    /// The same with the member link made when first asked for: it needs
    /// the cipher, which a start need not load.
    void setQrLinks(QrLinkSettings links, std::function<QString()> makeMemberLink)
    {
        setQrLinks(std::move(links), QString());
        m_makeMemberLink = std::move(makeMemberLink);
    }
    /// An empty merchant id in the settings stands for merchantId().
    const QrLinkSettings &qrLinks() const
    {
        if (m_qrLinks.mchid.isEmpty())
            m_qrLinks.mchid = merchantId();
        return m_qrLinks;
    }
    const QString &memberLink() const
    {
        if (m_makeMemberLink) {
            m_memberLink = m_makeMemberLink();
            m_makeMemberLink = nullptr;
        }
        return m_memberLink;
    }

    /// Where screens send their print calls (the print screen, once the
    /// report driver is wired). print() reports false and does nothing
    /// when no handler is set, so the caller can tell the user.
    void setPrintHandler(PrintHandler handler) { m_print = std::move(handler); }
    bool print(const PrintRequest &request) const;

    /// How screens open overlays, ask, prompt for scans, show tips and see
    /// the page in front. The main window sets itself while it lives;
    /// without it, nothing opens and tips show on the screen's centre.
    Navigator &navigation();
    /// Sets the main window's navigator; null takes it back.
    void setNavigator(Navigator *navigator) { m_navigator = navigator; }
    bool hasNavigator() const { return m_navigator != nullptr; }

    /// The popup menu of the data grids, once the grid component made it;
    /// with a maker set and no menu yet, the maker makes it now (the first
    /// grid asks after the window's first paint).
    QMenu *gridMenu() const
    {
        if (!m_gridMenu && m_gridMenuMaker) {
            const std::function<QMenu *()> make = std::move(m_gridMenuMaker);
            m_gridMenuMaker = nullptr;
            m_gridMenu = make();
        }
        return m_gridMenu;
    }
    void setGridMenu(QMenu *menu) { m_gridMenu = menu; }
    void setGridMenuMaker(std::function<QMenu *()> make) { m_gridMenuMaker = std::move(make); }

private:
    std::unique_ptr<DataServiceFactory> m_factory;
    std::unique_ptr<DataService> m_shared;
    ShopSettingsRecord m_settings;
    QString m_templateDir;
    FrameRegistry m_frames;
    mutable QPointer<QMenu> m_gridMenu;
    mutable std::function<QMenu *()> m_gridMenuMaker;
    PageFactory m_consumptionPage;
    PageFactory m_memberPage;
    std::function<QString()> m_mchidSource;
    mutable std::optional<QString> m_mchid;
    mutable QrLinkSettings m_qrLinks;
    mutable QString m_memberLink;
    mutable std::function<QString()> m_makeMemberLink;
    PrintHandler m_print;
    Navigator *m_navigator = nullptr;
    std::unique_ptr<Navigator> m_noWindow;
};

/// Shorthands for the current context's members, for the shell's own code.
ShopSettingsRecord &ShopSettings();
DataService &SharedDataService();
const QString &TemplateDir();

} // namespace tallyon

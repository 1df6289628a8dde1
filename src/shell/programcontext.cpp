// The current program context.
#include "programcontext.h"

#include "navigator.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"

#include <QMenu>

#include <stdexcept>

namespace tallyon {

namespace {
// The single live context: the constructor sets it and the destructor clears it, while current,
// exists and the free functions below read it.
ProgramContext *g_current = nullptr;

/// The navigation without a main window: nothing opens; a tip still shows,
/// on the screen's centre.
class NoWindowNavigator : public Navigator {
public:
    // With no overlay host, makePrintHandler's check fails and no print screen is opened; every
    // open call here returns null.
    QObject *overlayHost() const override { return nullptr; }
    QWidget *openOverlay(const OverlayGeometry &, const std::function<QWidget *(QWidget *)> &) override
    {
        return nullptr;
    }
    TfrConfirm *confirm(const QString &, ConfirmCallback) override { return nullptr; }
    QWidget *scanPrompt(const QString &, ScanCallback, int) override { return nullptr; }
    QWidget *adminScan(const QString &, ScanCallback) override { return nullptr; }
    QWidget *adminSignIn(const QString &, ScanCallback) override { return nullptr; }
    void tip(const QString &text, int ms) override { ShowTip(text, ms); }
    void dismissTip() override { DismissTip(); }
    void followRelayStatus(QObject *, std::function<void(const RelayStatus &)>) override {}
    TfrFlyFrame *currentPage() const override { return nullptr; }
    QWidget *currentOverlay() const override { return nullptr; }
};

} // namespace

ProgramContext::ProgramContext()
{
    // A second context throws before g_current changes, so the first stays current.
    if (g_current)
        throw std::logic_error("a program context exists already");
    g_current = this;
}

ProgramContext::~ProgramContext()
{
    // The shared instance goes first: it may still post notices.
    m_shared.reset();
    // A reporter installed for this context (a test's) must not outlive it.
    setErrorReporter({});
    // Cleared last, so code that runs while the shared instance and the reporter are torn down can
    // still reach this context.
    g_current = nullptr;
}

ProgramContext &ProgramContext::current()
{
    if (!g_current)
        throw std::logic_error("no program context exists");
    return *g_current;
}

bool ProgramContext::exists()
{
    return g_current != nullptr;
}

void ProgramContext::setServiceFactory(std::unique_ptr<DataServiceFactory> factory)
{
    m_factory = std::move(factory);
}

DataServiceFactory &ProgramContext::serviceFactory()
{
    // Until setServiceFactory is called, this throws, and so does createDataService.
    if (!m_factory)
        throw std::logic_error("no data service factory has been set up");
    return *m_factory;
}

std::unique_ptr<DataService> ProgramContext::createDataService()
{
    // Each call makes a new instance from the factory, separate from the shared one.
    return serviceFactory().create();
}

void ProgramContext::setSharedDataService(std::unique_ptr<DataService> instance)
{
    m_shared = std::move(instance);
}

DataService &ProgramContext::sharedDataService()
{
    if (!m_shared)
        throw std::logic_error("the shared data service has not been created");
    return *m_shared;
}

// Any page other than Consumption selects the member page factory.
void ProgramContext::setPageFactory(MainPage page, PageFactory factory)
{
    (page == MainPage::Consumption ? m_consumptionPage : m_memberPage) = std::move(factory);
}

const PageFactory &ProgramContext::pageFactory(MainPage page) const
{
    return page == MainPage::Consumption ? m_consumptionPage : m_memberPage;
}

Navigator &ProgramContext::navigation()
{
    if (m_navigator)
        return *m_navigator;
    if (!m_noWindow)
        m_noWindow = std::make_unique<NoWindowNavigator>();
    return *m_noWindow;
}

bool ProgramContext::print(const PrintRequest &request) const
{
    // Returns false when no handler is set; true means only that the handler ran, since it may
    // open nothing when there is no overlay host.
    if (!m_print)
        return false;
    m_print(request);
    return true;
}

ShopSettingsRecord &ShopSettings()
{
    // These free functions need a current context and throw logic_error without one.
    return ProgramContext::current().shopSettings();
}

DataService &SharedDataService()
{
    return ProgramContext::current().sharedDataService();
}

const QString &TemplateDir()
{
    return ProgramContext::current().templateDir();
}

} // namespace tallyon

// Storage of the process-wide values.
#include "programcontext.h"

#include <stdexcept>

namespace tallyon {

namespace {
std::unique_ptr<DataServiceFactory> g_factory;
std::unique_ptr<DataService> g_shared;
} // namespace

ShopSettingsRecord &ShopSettings()
{
    static ShopSettingsRecord settings;
    return settings;
}

void setServiceFactory(std::unique_ptr<DataServiceFactory> factory)
{
    g_factory = std::move(factory);
}

bool hasServiceFactory()
{
    return g_factory != nullptr;
}

DataServiceFactory &ServiceFactory()
{
    if (!g_factory)
        throw std::logic_error("no data service factory has been set up");
    return *g_factory;
}

std::unique_ptr<DataService> CreateDataService()
{
    return ServiceFactory().create();
}

void setSharedDataService(std::unique_ptr<DataService> instance)
{
    g_shared = std::move(instance);
}

DataService &SharedDataService()
{
    if (!g_shared)
        throw std::logic_error("the shared data service has not been created");
    return *g_shared;
}

bool hasSharedDataService()
{
    return g_shared != nullptr;
}

void releaseSharedDataService()
{
    g_shared.reset();
}

namespace {
QString &templateDirStore()
{
    static QString dir;
    return dir;
}
} // namespace

const QString &TemplateDir()
{
    return templateDirStore();
}

void setTemplateDir(const QString &dir)
{
    templateDirStore() = dir;
}

} // namespace tallyon

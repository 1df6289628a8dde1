// The process-wide values of the program: the data service factory, the
// shared data service instance, the shop settings and the template folder.
#pragma once

#include "dataservice.h"

#include <QString>

#include <memory>
#include <string>

namespace tallyon {

/// The shop settings loaded at start-up from dbSysvalue. The two switches
/// are on only when the stored value is exactly "是".
struct ShopSettingsRecord {
    std::string CompanyName;
    std::string CompanyAddress;
    std::string CompanyPhone;
    bool WeChatVerify = false;
    bool ScanLogin = false;
};

/// The process-wide settings record (starts empty / false).
ShopSettingsRecord &ShopSettings();

/// Makes the factory every screen uses for its own data service instances.
/// The sink receives the scan notices of every instance it makes.
void setServiceFactory(std::unique_ptr<DataServiceFactory> factory);
/// True once setServiceFactory has been called.
bool hasServiceFactory();
/// The process-wide factory. Throws std::logic_error when none is set.
DataServiceFactory &ServiceFactory();
/// A new data service instance from the process-wide factory; the caller
/// owns it. Throws std::logic_error when no factory is set.
std::unique_ptr<DataService> CreateDataService();

/// Makes instance the shared data service (the previous one is released).
void setSharedDataService(std::unique_ptr<DataService> instance);
/// The instance created at start-up, for the settings load, grid layouts
/// and screens that only need a scan code. Throws std::logic_error when
/// none is set.
DataService &SharedDataService();
bool hasSharedDataService();
/// Releases the shared instance (at the program's end, after the main
/// window is gone).
void releaseSharedDataService();

/// The program folder followed by "template/" (report templates).
const QString &TemplateDir();
void setTemplateDir(const QString &dir);

} // namespace tallyon

// The rules of the program's start: the ini file, the update check through
// the optional update plugin, and loading the shop settings.
#pragma once

#include "programcontext.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tallyon {

class DataService;

/// A screen's own data service, opened on its first use: the list pages
/// are made with the main window, and a start that shows neither list
/// then opens no connection of theirs before the window is painted.
class OnDemandDataService {
public:
    explicit OnDemandDataService(ProgramContext &context) : m_context(context) {}
    ~OnDemandDataService();
    OnDemandDataService(const OnDemandDataService &) = delete;
    OnDemandDataService &operator=(const OnDemandDataService &) = delete;

    DataService &operator*() const { return get(); }
    DataService *operator->() const { return &get(); }
    /// The service, opened now when it has not been yet.
    DataService &get() const;
    /// Whether it has been opened.
    bool isCreated() const { return m_service != nullptr; }

private:
    ProgramContext &m_context;
    mutable std::unique_ptr<DataService> m_service;
};

/// Runs work once, after window's first paint has been handled (queued, so
/// the painted frame reaches the screen first), or latestMs after this call
/// when the window is not painted by then (started minimized). Work that
/// the window does not show at once goes here, not before the first paint.
/// Nothing runs once the window is gone.
void afterFirstPaint(QWidget *window, std::function<void()> work, int latestMs = 1000);

/// Section and keys of the program's ini file.
QString iniSection();      ///< "系统"
QString iniKeyVersion();   ///< "当前版本"
QString iniKeyWidth();     ///< "宽度"
QString iniKeyHeight();    ///< "高度"

/// The program's own path with its extension replaced by ".ini" (a path
/// without extension gets ".ini" appended): IniFileName.
QString iniFileNameFor(const QString &programPath);

/// A version number as the ini file keeps it: the shortest decimal text
/// that reads back to the same number ("0", "1.5").
QString formatVersion(double version);
/// The version read back; text that is not a number gives 0.
double parseVersion(const QString &text);

/// Start-up step for the ini file: when it exists, CurrentVersion is read
/// from it (0 when missing or not a number); otherwise it is created with
/// version 0, width 1024 and height 690. A file that cannot be created is
/// not an error (the program runs with version 0).
double prepareIniFile(const QString &path);

/// Writes CurrentVersion back after the update check, keeping the rest of
/// the file. Returns false when the file cannot be written.
bool writeCurrentVersion(const QString &path, double version);

/// The address of the version descriptor handed to the update plugin.
QString updateDescriptorUrl();
/// The entry point the update plugin exports (docs/update-plugin.md).
inline constexpr const char *kUpdateEntryPoint = "tallyon_update_check";
/// The update plugin's file name in the program folder.
inline constexpr const char *kUpdateLibraryName = "libupdate.so";

/// Loads the update plugin at libraryPath and asks it whether an update is
/// under way; it may change currentVersion. A missing library, a missing
/// entry point or a zero answer give false. The library stays loaded.
bool CheckForUpdate(const QString &libraryPath, const QString &descriptorUrl, double &currentVersion);

/// The settings query (the exact text the settings load sends).
inline constexpr const char *kShopSettingsQuery = "SELECT * FROM dbsysvalue  ORDER BY ini_desc  ";

/// Fills settings from dbSysvalue through service: for each of the five
/// keys found (exact match on ini_desc) the text fields take ini_value
/// (null gives empty text) and the switches are on exactly when it is "是";
/// a key without a row leaves its field as it was. Throws DataError when
/// the query fails (for example when the database could not be opened).
void LoadShopSettings(DataService &service, ShopSettingsRecord &settings);
/// The same on SharedDataService() and ShopSettings(), after letting
/// pending events run once.
void LoadShopSettings();

} // namespace tallyon

// DatabaseSetting: which database the program's data service instances use,
// as the [数据库] section of tallyon.ini says: the SQLite file by default,
// or a PostgreSQL server named by a libpq connection string.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallyon {

struct DatabaseSetting {
    bool postgres = false;
    std::string conninfo; ///< the libpq connection string, for a server
};

/// The ini section and keys: [数据库] 类型=SQLite|PostgreSQL, 连接=CONNINFO.
inline constexpr const char *kDatabaseSection = "数据库";
inline constexpr const char *kDatabaseKindKey = "类型";
inline constexpr const char *kDatabaseConnectionKey = "连接";

/// The setting from the two values as read (nullopt: key absent). No kind,
/// an empty one or "SQLite" (any case) is the file; "PostgreSQL" needs a
/// connection string without a password (checkConnInfo()). Throws
/// DataError with the message for the start-up error box otherwise.
DatabaseSetting databaseSetting(const std::optional<std::string> &kind, const std::optional<std::string> &connection);

/// One section of the ini file: its name and its keys, as written.
using IniSectionKeys = std::pair<std::string, std::vector<std::string>>;
/// A section that was meant to be [数据库] but is spelt otherwise (a
/// near name such as [数据] or [数椐库], or any other section with the key
/// 类型= or 连接=), or a [数据库] section with neither key: the program then
/// works on the file, which the operator should know. Returns the message
/// for the start (one, naming the first such section), empty when none.
std::string misspeltDatabaseSection(const std::vector<IniSectionKeys> &sections);

} // namespace tallyon

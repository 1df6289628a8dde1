// DatabaseSetting: which database the program's data service instances use,
// as the [数据库] section of tallyon.ini says: the SQLite file by default,
// or a PostgreSQL server named by a libpq connection string.
#pragma once

#include <optional>
#include <string>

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

} // namespace tallyon

// The rule of the database setting in tallyon.ini.
#include "databasesetting.h"

#include "asciicase.h"
#include "dataerror.h"
#include "pgconnection.h"

namespace tallyon {
namespace {

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

DatabaseSetting databaseSetting(const std::optional<std::string> &kind, const std::optional<std::string> &connection)
{
    const std::string k = lowerAscii(trimmed(kind.value_or("")));
    if (k.empty() || k == "sqlite")
        return {};
    if (k != "postgresql")
        throw DataError("tallyon.ini, section [数据库]: 类型=" + trimmed(*kind)
                        + " is not a database kind; write SQLite or PostgreSQL.");
    const std::string conninfo = trimmed(connection.value_or(""));
    if (conninfo.empty())
        throw DataError("tallyon.ini, section [数据库]: 类型=PostgreSQL needs 连接= followed by a connection string, "
                        "for example: host=server dbname=tallyon user=shop");
    if (const std::string problem = checkConnInfo(conninfo); !problem.empty())
        throw DataError("tallyon.ini, section [数据库]: " + problem);
    return {true, conninfo};
}

} // namespace tallyon

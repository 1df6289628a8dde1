// The header's database label, read from the libpq connection string by
// libpq's own parser (keyword form and URI form alike).
#include "databaselabel.h"

#include <QDir>

#include <libpq-fe.h>

#include <map>
#include <string>

namespace tallyon {
namespace {

/// The non-empty values of a connection string; empty when it cannot be read.
std::map<std::string, std::string> connectionValues(const std::string &conninfo)
{
    std::map<std::string, std::string> values;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return values;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && *o->val)
            values[o->keyword] = o->val;
    PQconninfoFree(options);
    return values;
}

QString valueOf(const std::map<std::string, std::string> &values, const char *key)
{
    const auto it = values.find(key);
    return it == values.end() ? QString() : QString::fromStdString(it->second);
}

} // namespace

QString databaseLabel(const DatabaseSetting &setting)
{
    if (!setting.postgres)
        return QStringLiteral("本机数据");
    const auto values = connectionValues(setting.conninfo);
    // Several hosts may be listed for fail-over; the first one names it.
    QString host = valueOf(values, "host").section(QLatin1Char(','), 0, 0);
    if (host.isEmpty())
        host = valueOf(values, "hostaddr").section(QLatin1Char(','), 0, 0);
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        host = QStringLiteral("本机");
    QString database = valueOf(values, "dbname");
    if (database.isEmpty())
        database = valueOf(values, "user");
    if (database.isEmpty())
        database = qEnvironmentVariable("PGDATABASE");
    if (database.isEmpty())
        database = qEnvironmentVariable("USER");
    return QStringLiteral("服务器 %1/%2").arg(host, database);
}

QString databaseToolTip(const DatabaseSetting &setting, const QString &databaseFile)
{
    if (!setting.postgres)
        return QStringLiteral("数据保存在本机的数据库文件中：%1").arg(QDir::toNativeSeparators(databaseFile));
    const auto values = connectionValues(setting.conninfo);
    QString tip = QStringLiteral("数据保存在 PostgreSQL 服务器上 (tallyon.ini 的 [数据库] 一节)。");
    const QString port = valueOf(values, "port");
    if (!port.isEmpty())
        tip += QStringLiteral("\n端口：") + port;
    const QString user = valueOf(values, "user");
    if (!user.isEmpty())
        tip += QStringLiteral("\n角色：") + user;
    return tip;
}

} // namespace tallyon

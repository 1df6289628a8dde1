// The rules of the network version's setup.
#include "networksetup.h"

#include "dataerrortext.h"
#include "databasesetting.h"
#include "inifile.h"
#include "pgconnection.h"
#include "schema.h"
#include "value.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace tallyon::netsetup {
namespace {

/// A connection string value, quoted when libpq would otherwise split or
/// misread it.
std::string connValue(const std::string &v)
{
    // A value passes bare only when it is non-empty and holds no blank, tab, quote, backslash or
    // '='; anything else is wrapped in quotes. Example: my db becomes 'my db', and a'b becomes
    // 'a\'b'.
    if (!v.empty() && v.find_first_of(" \t'\\=") == std::string::npos)
        return v;
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

/// The first four fields of a password file line, unescaped, joined by
/// NUL: the key a line is found by.
std::string passFileKey(const std::string &line)
{
    std::string key;
    int fields = 0;
    // Stops at the fourth ':' so the password never enters the key; a backslash takes the next
    // character literally, so an escaped ':' stays inside its field. Example: h:5432:db:r:pw gives
    // h, 5432, db and r, each followed by NUL.
    for (std::size_t i = 0; i < line.size() && fields < 4; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            key += line[++i];
        } else if (line[i] == ':') {
            key += '\0';
            ++fields;
        } else {
            key += line[i];
        }
    }
    // A line with fewer than four separators, such as a blank or comment line, gives an empty key,
    // and storePassword keeps such a line.
    return fields == 4 ? key : std::string();
}

std::string passFileHost(const ServerFields &f)
{
    // libpq looks up a connection through its own default socket folder
    // (Debian's) under "localhost", any other folder under its path.
    if (f.host.empty() || f.host == "/var/run/postgresql")
        return "localhost";
    return f.host;
}

std::string quoted(const std::string &s)
{
    return "“" + s + "”";
}

} // namespace

std::string connInfo(const ServerFields &f)
{
    std::string out;
    auto add = [&](const char *key, const std::string &value) {
        if (value.empty())
            return;
        // Empty fields are left out, so libpq uses its own default for that key instead of an
        // empty value.
        out += (out.empty() ? "" : " ") + std::string(key) + "=" + connValue(value);
    };
    add("host", f.host);
    add("port", f.port > 0 ? std::to_string(f.port) : std::string());
    add("dbname", f.database);
    add("user", f.role);
    return out;
}

std::string withPasswordFile(const std::string &conninfo, const std::string &passwordFile)
{
    return conninfo + " passfile=" + connValue(passwordFile);
}

ServerFields fieldsOf(const std::string &conninfo)
{
    const ConnInfoParts parts = connInfoParts(conninfo);
    ServerFields f;
    f.host = parts.host;
    // A connection string without a port yields 5432; a non-numeric port yields 0, which connInfo
    // then leaves out.
    f.port = parts.port.empty() ? 5432 : std::atoi(parts.port.c_str());
    f.database = parts.dbname;
    f.role = parts.user;
    return f;
}

std::string passFileField(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string passFileLine(const ServerFields &f)
{
    // A port of zero or less is written as 5432, the same number fieldsOf assumes when none is
    // given.
    return passFileField(passFileHost(f)) + ":" + std::to_string(f.port > 0 ? f.port : 5432) + ":"
        + passFileField(f.database) + ":" + passFileField(f.role) + ":" + passFileField(f.password);
}

void storePassword(const std::string &path, const ServerFields &f)
{
    const std::string line = passFileLine(f);
    const std::string key = passFileKey(line);
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        // A missing or unreadable file gives no lines, so the first store creates it. Every line
        // with the new line's key is dropped, and when that key is empty nothing is dropped.
        for (std::string l; std::getline(in, l);)
            if (passFileKey(l) != key || key.empty())
                lines.push_back(l);
    }
    lines.push_back(line);
    const std::string partial = path + ".partial";
    // Made with mode 600 from the start: the password is never readable by
    // others, not even for a moment.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DataError("The password file " + partial + " cannot be written.", DataErrorKind::Other, path);
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    // fchmod repeats the mode because open applies 0600 only when it creates the file, and a
    // leftover partial file would keep its old mode; fsync puts the text on disk before the rename
    // can replace the old file.
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())
        && ::fsync(fd) == 0;
    ::close(fd);
    // Any failed step removes the partial file and leaves the file at path as it was, since rename
    // replaces it in one step or not at all.
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw DataError("The password file " + path + " cannot be written.", DataErrorKind::Other, path);
    }
}

ServerCheck checkServer(const ServerFields &f, const std::string &conninfo, int timeoutSeconds)
{
    const std::string host = f.host.empty() ? std::string("本机") : f.host;
    // Only a name or address is looked up: an empty host and a socket folder skip DNS, so an
    // unknown name is told apart from a server that does not answer before any connection is
    // tried.
    if (!f.host.empty() && f.host.front() != '/') {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        const int rc = ::getaddrinfo(f.host.c_str(), nullptr, &hints, &found);
        if (rc != 0)
            return {ServerState::Unresolved,
                    "找不到服务器" + quoted(f.host) + "：这个名称查不到地址。请检查服务器地址，也可以直接填写 IP 地址（例如 192.168.1.10）。",
                    ::gai_strerror(rc)};
        ::freeaddrinfo(found);
    }
    const auto started = std::chrono::steady_clock::now();
    PgConnection pg(conninfo, false, timeoutSeconds);
    if (!pg.connected()) {
        const DataError e = pg.failure();
        const auto waited = std::chrono::steady_clock::now() - started;
        // Only a failure that took the whole timeout counts as TimedOut. Example with 5 seconds: a
        // refusal after 0.1 s stays Unreachable, silence for 5 s gives TimedOut.
        if (e.kind() == DataErrorKind::ServerUnreachable && waited >= std::chrono::seconds(timeoutSeconds))
            return {ServerState::TimedOut,
                    "服务器" + quoted(host) + "在 " + std::to_string(timeoutSeconds)
                        + " 秒内没有回答。请检查地址和端口（PostgreSQL 通常是 5432）是否正确、服务器是否太忙。",
                    e.what()};
        return {ServerState::Unreachable, dataErrorMessage(e), e.what()};
    }
    const std::string db = quoted(f.database), role = quoted(f.role);
    try {
        // Counts tables, views, materialized views, sequences, foreign and partitioned tables in
        // the current schema; zero means the database is empty.
        const PgResult objects = pg.exec("SELECT count(*) FROM pg_class WHERE relnamespace = to_regnamespace(current_schema())"
                                         " AND relkind IN ('r', 'v', 'm', 'S', 'f', 'p')");
        if (valueToInt(objects.value(0, 0)) == 0) {
            // An empty database is only useful as a copy target, so the role's right to create
            // there decides between Empty and EmptyNoRights.
            const PgResult create = pg.exec("SELECT has_schema_privilege(current_schema(), 'CREATE')");
            if (!std::get<bool>(create.value(0, 0)))
                return {ServerState::EmptyNoRights,
                        "数据库" + db + "是空的，但是用户" + role
                            + "不能在里面建表。请用数据库的所有者登录，或者请管理员授予权限（GRANT CREATE ON SCHEMA public TO "
                            + f.role + ";）。",
                        {}};
            return {ServerState::Empty,
                    "连接成功。数据库" + db + "是空的：可以把这台电脑的数据搬过去（“搬移本机数据到服务器”）。", {}};
        }
        // The table tallyon_schema marks a member database; anything without it is left alone as
        // Foreign.
        const PgResult marker = pg.exec("SELECT to_regclass('tallyon_schema') IS NOT NULL");
        if (!std::get<bool>(marker.value(0, 0)))
            return {ServerState::Foreign,
                    "数据库" + db + "里已经有别的数据，不是本程序的会员数据库。为了不破坏它，程序不会往里面写。"
                                    "请在服务器上新建一个空数据库，或者填写另一个数据库。",
                    {}};
        std::int64_t version = 0;
        // Missing rights to read the version leave it 0, reported below as MemberNoRights; any
        // other error goes to the outer catch.
        try {
            version = valueToInt(pg.exec("SELECT version FROM tallyon_schema").value(0, 0));
        } catch (const DataError &e) {
            if (e.kind() != DataErrorKind::RightsMissing)
                throw;
        }
        // True only if every table allows SELECT, INSERT, UPDATE and DELETE and every sequence
        // USAGE; coalesce gives true when there are none.
        const PgResult rights = pg.exec(
            "SELECT coalesce(bool_and(CASE WHEN relkind = 'S' THEN has_sequence_privilege(oid, 'USAGE') ELSE "
            "has_table_privilege(oid, 'SELECT') AND has_table_privilege(oid, 'INSERT') AND "
            "has_table_privilege(oid, 'UPDATE') AND has_table_privilege(oid, 'DELETE') END), true) "
            "FROM pg_class WHERE relnamespace = to_regnamespace(current_schema()) AND relkind IN ('r', 'S')");
        if (version == 0 || !std::get<bool>(rights.value(0, 0)))
            return {ServerState::MemberNoRights,
                    "用户" + role + "不能读写数据库" + db + "中的数据。请让管理员授予权限：GRANT SELECT, INSERT, UPDATE, "
                        "DELETE ON ALL TABLES IN SCHEMA public TO " + f.role + "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO "
                        + f.role + ";",
                    {}};
        if (version != schema::kPostgresSchemaVersion)
            return {ServerState::OtherVersion,
                    "数据库" + db + "是另一个版本的程序建的（数据库版本 " + std::to_string(version) + "，本程序是 "
                        + std::to_string(schema::kPostgresSchemaVersion)
                        + "）。请先在服务器上用 tallyon-sql --upgrade-server 升级它，或者让所有电脑使用同一版本的程序。",
                    {}};
        return {ServerState::MemberDatabase,
                "连接成功。数据库" + db + "是本程序的会员数据库，可以使用服务器。", {}};
    } catch (const DataError &e) {
        // A DataError while inspecting is reported as Unreachable, with the operator's message and
        // the error's own text as details.
        return {ServerState::Unreachable, dataErrorMessage(e), e.what()};
    }
}

long long moveData(const std::string &databaseFile, const std::string &conninfo, const pgcopy::CopyProgress &progress)
{
    return pgcopy::copyToPostgres(databaseFile, conninfo, progress);
}

bool writeDatabaseSection(const std::string &iniPath, const std::optional<std::string> &conninfo)
{
    const QString path = QString::fromStdString(iniPath);
    IniFile ini;
    // The existing file is loaded first so that setValue changes only the keys named here and save
    // writes everything else back.
    ini.load(path);
    const QString section = QString::fromUtf8(kDatabaseSection);
    ini.setValue(section, QString::fromUtf8(kDatabaseKindKey),
                 conninfo ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
    if (conninfo)
        ini.setValue(section, QString::fromUtf8(kDatabaseConnectionKey), QString::fromStdString(*conninfo));
    return ini.save(path);
}

} // namespace tallyon::netsetup

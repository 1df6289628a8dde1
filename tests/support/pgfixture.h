// The PostgreSQL side of the data service tests: a throw-away server for
// the test process (scripts/pgcluster.sh, stopped and removed at exit) and
// fresh member databases on it, each a copy of the shipped default
// database. TALLYON_PG_CONNINFO names a running server to use instead.
// Without the server programs the fixture fails with a clear message: the
// PostgreSQL target is part of what the tests check.
#pragma once

#include "dataservice.h"
#include "testdb.h"

#include <memory>
#include <string>

namespace tallyon::test {

class PgCluster {
public:
    /// The process's server, started on first use. Throws std::runtime_error
    /// when it cannot be started (no server programs, initdb failed).
    static PgCluster &instance();

    /// The connection string of database dbname on the server.
    std::string conninfo(const std::string &dbname) const;
    /// Stops the server at once, as a crash or a pulled cable would (only
    /// for a server this process started), and starts it again.
    void halt();
    void resume();
    bool ownServer() const { return !m_dir.empty(); }
    ~PgCluster();

private:
    PgCluster();
    std::string m_dir;      ///< the cluster's folder, empty for an outside server
    std::string m_conninfo; ///< of the "postgres" database
};

/// A new member database on the cluster with the shipped default rows,
/// dropped when the fixture goes away.
class PgTestDb {
public:
    PgTestDb();
    ~PgTestDb();
    PgTestDb(const PgTestDb &) = delete;
    PgTestDb &operator=(const PgTestDb &) = delete;

    const std::string &conninfo() const { return m_conninfo; }
    DataServiceFactory factory(NoticeSink sink = {}) const;
    std::unique_ptr<DataService> open(NoticeSink sink = {}) const { return factory(std::move(sink)).create(); }

    /// Runs a statement on the cluster's maintenance database.
    static void admin(const std::string &sql);
    /// A database name not used before in this process.
    static std::string freshName();

private:
    std::string m_name;
    std::string m_conninfo;
};

} // namespace tallyon::test

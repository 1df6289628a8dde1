// The throw-away PostgreSQL server of a test process and its databases.
#include "pgfixture.h"

#include "dataerror.h"
#include "pgconnection.h"
#include "pgcopy.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tallyon::test {
namespace fs = std::filesystem;

namespace {

std::string script() { return std::string(TALLYON_SOURCE_DIR) + "/scripts/pgcluster.sh"; }

/// Runs a command and returns its standard output; throws when it fails.
std::string run(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe))
        out += buf.data();
    const int status = pclose(pipe);
    if (status != 0)
        throw std::runtime_error("PostgreSQL test server: `" + command + "` failed (status " + std::to_string(status)
                                 + "). The PostgreSQL tests need Debian's postgresql package (initdb and pg_ctl in "
                                   "/usr/lib/postgresql/15/bin, or TALLYON_PG_BIN); scripts/setup.sh installs it.");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

PgCluster::PgCluster()
{
    if (const char *outside = std::getenv("TALLYON_PG_CONNINFO"); outside && *outside) {
        m_conninfo = outside;
        return;
    }
    std::string tmpl = (fs::temp_directory_path() / "tallyon-pg-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a temporary folder for the PostgreSQL test server");
    m_dir = tmpl;
    // The connection string is the script's last line; warnings of the
    // server's programs may come before it.
    const std::string out = run("bash " + script() + " start " + m_dir + " " + std::to_string(::getpid()) + " 2>&1");
    m_conninfo = out.substr(out.find_last_of('\n') + 1);
}

PgCluster::~PgCluster()
{
    if (!m_dir.empty())
        std::system(("bash " + script() + " stop " + m_dir + " >/dev/null 2>&1").c_str());
}

PgCluster &PgCluster::instance()
{
    // Made once per process and stopped by the static's destructor at exit.
    static PgCluster cluster;
    return cluster;
}

std::string PgCluster::conninfo(const std::string &dbname) const
{
    return m_conninfo + " dbname=" + dbname;
}

void PgCluster::halt()
{
    if (m_dir.empty())
        throw std::runtime_error("only a server started by the tests can be halted");
    run("bash " + script() + " halt " + m_dir + " 2>&1");
}

void PgCluster::resume()
{
    run("bash " + script() + " resume " + m_dir + " 2>&1");
}

void PgTestDb::admin(const std::string &sql)
{
    PgConnection pg(PgCluster::instance().conninfo("postgres"), false);
    if (!pg.connected())
        throw DataError(pg.error());
    pg.exec(sql);
}

std::string PgTestDb::freshName()
{
    static int counter = 0;
    return "tallyon_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

PgTestDb::PgTestDb() : m_name(freshName())
{
    admin("CREATE DATABASE " + m_name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    m_conninfo = PgCluster::instance().conninfo(m_name);
    // The shipped default database, moved over as a shop would move it.
    const TestDb file;
    pgcopy::copyToPostgres(file.dbPath(), m_conninfo);
}

PgTestDb::~PgTestDb()
{
    try {
        admin("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (...) {
        // A server taken away by a test leaves its database to the cluster's removal.
    }
}

DataServiceFactory PgTestDb::factory(NoticeSink sink) const
{
    DataServiceFactory f(".", std::move(sink));
    f.setPostgres(m_conninfo);
    return f;
}

} // namespace tallyon::test

// Small helpers of the benchmark programs: a whole file as text, and SQL
// scripts run on a scratch SQLite database.
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tallyon::bench {

/// The file at path; throws std::runtime_error when it cannot be read.
inline std::string readFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Runs the statements of sql; throws std::runtime_error with the engine's
/// message when one fails.
inline void exec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

} // namespace tallyon::bench

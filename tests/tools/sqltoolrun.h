// Running tallyon-sql as a process from the tool tests.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace tallyon::test {

struct ToolRun {
    std::string out; ///< standard output and standard error, in order
    int status;      ///< exit status; -1 when the tool did not exit normally
};

/// s in single quotes for the shell.
inline std::string shellQuote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/// Runs tallyon-sql with args (already quoted).
inline ToolRun runSqlTool(const std::string &args)
{
    const std::string cmd = std::string(TALLYON_SQL_TOOL) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

/// Runs tallyon-sql on the database file db.
inline ToolRun sql(const std::string &db, const std::string &args)
{
    return runSqlTool("--db " + shellQuote(db) + " " + args);
}

} // namespace tallyon::test

// TestDb: a scratch program folder with a database made from the shipped
// schema and seed rows, removed when the fixture goes away.
#pragma once

#include "dataservice.h"

#include <memory>
#include <string>

namespace tallyon::test {

class TestDb {
public:
    /// Creates a temporary folder holding allDATA.db (or def/allDATA.db when
    /// inDefFolder) built from data/schema.sql and data/seed.sql.
    explicit TestDb(bool inDefFolder = false);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    const std::string &dir() const { return m_dir; }
    std::string dbPath() const;
    DataServiceFactory factory(NoticeSink sink = {}) const { return DataServiceFactory(m_dir, std::move(sink)); }
    std::unique_ptr<DataService> open(NoticeSink sink = {}) const { return factory(std::move(sink)).create(); }

private:
    std::string m_dir;
    bool m_def;
};

/// Runs SQL files (schema, seed) on a new database file at path; throws
/// DataError on failure.
void buildDatabase(const std::string &path);

/// The whole file at path as bytes ("" when it cannot be read).
std::string readFile(const std::string &path);

} // namespace tallyon::test

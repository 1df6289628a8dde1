// Money on a server is numeric(19,4) from schema version 4 on: a fresh
// database has it, and a database of version 3 or 2 (money in double
// precision, made by version 3's schema text under tests/data/upgrade) is
// upgraded keeping every amount as the program read it.
#include "amount.h"
#include "asciicase.h"
#include "dataerror.h"
#include "dataservice.h"
#include "ledger.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "schema.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace tallyon {
namespace {

/// Replaces the member database of pg by an empty one of schema version 3
/// (money in double precision), made by that version's schema text.
void makeVersionThree(const test::PgTestDb &pg)
{
    PgConnection raw(pg.conninfo(), false);
    ASSERT_TRUE(raw.connected()) << raw.error();
    raw.execScript("DROP SCHEMA public CASCADE; CREATE SCHEMA public;\n"
                   + test::readFile(std::string(TALLYON_UPGRADE_FIXTURE_DIR) + "/postgres-schema-v3.sql"));
}

/// Table, column, type, precision and scale of every column of the server
/// database that holds fractions.
std::vector<Row> fractionColumns(PgConnection &pg)
{
    const PgResult r = pg.exec("SELECT table_name::text, column_name::text, data_type::text, numeric_precision, "
                               "numeric_scale FROM information_schema.columns WHERE table_schema = 'public' AND "
                               "data_type IN ('numeric', 'double precision', 'real') AND table_name <> 'tallyon_schema' "
                               "ORDER BY 1, 2");
    std::vector<Row> rows;
    for (int i = 0; i < r.rows(); ++i) {
        Row row;
        for (int c = 0; c < r.columns(); ++c)
            row.push_back(r.value(i, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

/// What fractionColumns shows on a database of this version: every amount
/// column of the schema as numeric(19,4).
std::vector<Row> moneyAsNumeric()
{
    std::vector<Row> rows;
    for (const schema::Table &t : schema::tables())
        for (const schema::Column &c : t.columns)
            if (c.kind == schema::ColumnKind::Double)
                rows.push_back({Value{lowerAscii(t.name)}, Value{lowerAscii(c.name)}, Value{std::string("numeric")},
                                Value{std::int64_t{19}}, Value{std::int64_t{4}}});
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return std::pair(valueToText(a[0]), valueToText(a[1])) < std::pair(valueToText(b[0]), valueToText(b[1]));
    });
    return rows;
}

/// The ledger's functions that take or give a double, or a numeric.
std::pair<long long, long long> ledgerFunctionsByMoneyType(PgConnection &pg)
{
    const PgResult r = pg.exec(
        "SELECT count(*) FILTER (WHERE 'float8'::regtype::oid = ANY (proargtypes::oid[]) OR prorettype = "
        "'float8'::regtype), count(*) FILTER (WHERE 'numeric'::regtype::oid = ANY (proargtypes::oid[]) OR "
        "prorettype = 'numeric'::regtype) FROM pg_proc WHERE proname LIKE 'tallyon\\_%'");
    return {valueToInt(r.value(0, 0)), valueToInt(r.value(0, 1))};
}

/// Ten-thousandths as numeric(19,4) prints them: "0.3000", "-2.6750".
std::string numericText(std::int64_t units)
{
    const bool negative = units < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

TEST(MoneyOnTheServer, AFreshServerDatabaseKeepsMoneyAsNumeric)
{
    test::PgTestDb pg;
    PgConnection raw(pg.conninfo(), false);
    EXPECT_EQ(valueToInt(raw.exec("SELECT version FROM tallyon_schema").value(0, 0)), 4);
    EXPECT_EQ(schema::kPostgresSchemaVersion, 4);
    EXPECT_EQ(fractionColumns(raw), moneyAsNumeric());
    EXPECT_EQ(ledgerFunctionsByMoneyType(raw), std::pair(0LL, 2LL)) << "save_bill and recharge take numeric";
}

// Doubles as a shop's program stored them (unrounded sums, half-way
// values, the largest totals) in every money column of a version-3
// database: after the upgrade each column is numeric(19,4) holding exactly
// the amount the program read from the double, the program reads it back
// as that amount, and the ledger works on the converted cards.
TEST(MoneyOnTheServer, AVersionThreeDatabaseKeepsEveryAmountAsNumeric)
{
    const double amounts[] = {0.1 + 0.2,           2.67495,           -2.67495, 1234.5678,   99999999.9999, -0.0001,
                              123456789012.3456, 899999999999.9999, 1e-9,     -7777.77775, 0};
    constexpr int kAmounts = static_cast<int>(std::size(amounts));
    const std::string role = "tallyon_till_" + std::to_string(::getpid());
    const std::string stranger = "tallyon_other_" + std::to_string(::getpid());
    test::PgTestDb::admin("CREATE ROLE " + role);
    test::PgTestDb::admin("CREATE ROLE " + stranger);
    {
        test::PgTestDb pg;
        makeVersionThree(pg);
        // (table, row_id, column) -> the amount the program read from the stored double.
        std::vector<std::tuple<std::string, long long, std::string, std::int64_t>> expected;
        {
            PgConnection raw(pg.conninfo(), false);
            for (const schema::Table &t : schema::tables()) {
                std::vector<std::string> money;
                for (const schema::Column &c : t.columns)
                    if (c.kind == schema::ColumnKind::Double)
                        money.push_back(lowerAscii(c.name));
                if (money.empty())
                    continue;
                std::string columns, marks;
                for (std::size_t k = 0; k < money.size(); ++k) {
                    columns += (k ? ", " : "") + money[k];
                    marks += (k ? ", $" : "$") + std::to_string(k + 1);
                }
                for (int i = 0; i < kAmounts; ++i) {
                    std::vector<Value> values;
                    for (std::size_t k = 0; k < money.size(); ++k)
                        values.push_back(Value{amounts[(static_cast<std::size_t>(i) + k) % kAmounts]});
                    const long long key = valueToInt(raw.exec("INSERT INTO " + lowerAscii(t.name) + " (" + columns
                                                                  + ") VALUES (" + marks + ") RETURNING row_id",
                                                              values)
                                                         .value(0, 0));
                    for (std::size_t k = 0; k < money.size(); ++k) {
                        // The double as stored, read back from the server.
                        const double stored = valueToDouble(
                            raw.exec("SELECT " + money[k] + " FROM " + lowerAscii(t.name) + " WHERE row_id = $1",
                                     {Value{std::int64_t{key}}})
                                .value(0, 0));
                        ASSERT_EQ(stored, valueToDouble(values[k]));
                        expected.emplace_back(lowerAscii(t.name), key, money[k], Amount::fromDouble(stored).units());
                    }
                }
            }
            raw.exec("REVOKE EXECUTE ON FUNCTION tallyon_recharge(bigint, double precision, timestamp) FROM PUBLIC");
            raw.exec("GRANT EXECUTE ON FUNCTION tallyon_recharge(bigint, double precision, timestamp) TO " + role);
        }
        ASSERT_EQ(expected.size(), 8u * kAmounts) << "the eight money columns of five tables";
        {
            auto refused = pg.open();
            EXPECT_FALSE(refused->isOpen());
            EXPECT_NE(refused->openError().find("schema version 3"), std::string::npos) << refused->openError();
        }

        EXPECT_EQ(schema::upgradePostgresDatabase(pg.conninfo()), 3);

        PgConnection raw(pg.conninfo(), false);
        EXPECT_EQ(fractionColumns(raw), moneyAsNumeric());
        EXPECT_EQ(ledgerFunctionsByMoneyType(raw), std::pair(0LL, 2LL)) << "no function of doubles is left";
        auto service = pg.open();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        for (const auto &[table, key, column, units] : expected) {
            const std::string where = " FROM " + table + " WHERE row_id = " + std::to_string(key);
            EXPECT_EQ(valueToText(raw.exec("SELECT " + column + "::text" + where).value(0, 0)), numericText(units))
                << table << "." << column << " row " << key;
            // The program's reading of a numeric column gives the amount.
            const Value read = service->query("SELECT " + column + where).rows.at(0).at(0);
            ASSERT_TRUE(std::holds_alternative<double>(read)) << table << "." << column;
            EXPECT_EQ(Amount::fromDouble(std::get<double>(read)).units(), units) << table << "." << column;
            EXPECT_EQ(std::get<double>(read), Amount::fromUnits(units).toDouble()) << table << "." << column;
        }
        EXPECT_EQ(numericText(Amount::fromDouble(0.1 + 0.2).units()), "0.3000");
        EXPECT_EQ(numericText(Amount::fromDouble(2.67495).units()), "2.6750");

        // The ledger on the converted cards: card 1 held 0.1 + 0.2 as its
        // balance, card 8 the largest total (899999999999.9999).
        auto text = [&](const std::string &sql) { return valueToText(raw.exec(sql).value(0, 0)); };
        EXPECT_EQ(ledger::recharge(*service, 1, 0.1), 0.4);
        EXPECT_EQ(text("SELECT balances::text FROM wxvipcard WHERE row_id = 1"), "0.4000");
        EXPECT_EQ(text("SELECT amount::text || ' ' || balances::text FROM wxrecharge WHERE card_id = 1"),
                  "0.1000 0.4000");
        const std::string before = text("SELECT score::text FROM wxvipcard WHERE row_id = 8");
        ledger::BillInput bill;
        bill.cardRowId = 8;
        bill.amount = 99999999.9999;
        const long long saved = ledger::saveBill(*service, bill);
        EXPECT_EQ(text("SELECT balances::text FROM wxvipcard WHERE row_id = 8"), "899900000000.0000");
        EXPECT_EQ(text("SELECT amount::text || ' ' || presum::text FROM wxconsumer WHERE row_id = " + std::to_string(saved)),
                  "99999999.9999 899999999999.9999");
        ledger::reverseBill(*service, saved);
        EXPECT_EQ(text("SELECT balances::text || ' ' || score::text FROM wxvipcard WHERE row_id = 8"),
                  "899999999999.9999 " + before);

        // The rights granted on the replaced recharge function went to its
        // successor; the bill function kept the default (everyone).
        auto may = [&](const std::string &who, const std::string &function) {
            return text("SELECT has_function_privilege('" + who + "', '" + function + "', 'EXECUTE')::text");
        };
        EXPECT_EQ(may(role, "tallyon_recharge(bigint, numeric, timestamp)"), "true");
        EXPECT_EQ(may(stranger, "tallyon_recharge(bigint, numeric, timestamp)"), "false");
        EXPECT_EQ(may(stranger, "tallyon_save_bill(bigint, text, text, text, text, text, numeric, timestamp, text)"),
                  "true");
    }
    test::PgTestDb::admin("DROP ROLE " + role);
    test::PgTestDb::admin("DROP ROLE " + stranger);
}

TEST(MoneyOnTheServer, AnAmountNumericCannotHoldStopsTheUpgradeAndChangesNothing)
{
    test::PgTestDb pg;
    makeVersionThree(pg);
    PgConnection raw(pg.conninfo(), false);
    raw.exec("INSERT INTO wxvipcard(wxid, balances, score) VALUES('wx-ok', 12.5, 0), ('wx-huge', 1e16, 0)");
    const long long huge = valueToInt(raw.exec("SELECT row_id FROM wxvipcard WHERE wxid = 'wx-huge'").value(0, 0));
    try {
        schema::upgradePostgresDatabase(pg.conninfo());
        ADD_FAILURE() << "upgraded";
    } catch (const DataError &e) {
        EXPECT_NE(std::string(e.what()).find("wxvipcard.balances of row_id " + std::to_string(huge) + " holds 1e+16"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(valueToInt(raw.exec("SELECT version FROM tallyon_schema").value(0, 0)), 3);
    EXPECT_EQ(valueToText(raw.exec("SELECT data_type::text FROM information_schema.columns WHERE table_name = "
                                   "'wxvipcard' AND column_name = 'balances'")
                              .value(0, 0)),
              "double precision");
    EXPECT_EQ(ledgerFunctionsByMoneyType(raw), std::pair(2LL, 0LL));
}

// Version 2 (no card columns, no reversal function, money in doubles)
// comes to version 4 in one step; its old bill is reversed exactly.
TEST(MoneyOnTheServer, AVersionTwoDatabaseComesToFourInOneStep)
{
    test::PgTestDb pg;
    makeVersionThree(pg);
    {
        PgConnection raw(pg.conninfo(), false);
        raw.exec("INSERT INTO wxvipcard(wxid, cus_name, balances, score) VALUES('wx-li', '李四', $1, 30)",
                 {Value{0.1 + 0.2}});
        raw.exec("INSERT INTO wxconsumer(wxid, cus_name, amount, ywd_date) VALUES('wx-li', '李四', $1, "
                 "'2026-03-05 09:30:00')",
                 {Value{2.67495}});
        raw.exec("DROP FUNCTION tallyon_reverse_bill(bigint, timestamp)");
        raw.exec("ALTER TABLE wxconsumer DROP COLUMN card_id");
        raw.exec("ALTER TABLE wxconsumer DROP COLUMN reverses");
        raw.exec("ALTER TABLE wxrecharge DROP COLUMN card_id");
        raw.exec("UPDATE tallyon_schema SET version = 2");
    }
    EXPECT_EQ(schema::upgradePostgresDatabase(pg.conninfo()), 2);
    PgConnection raw(pg.conninfo(), false);
    EXPECT_EQ(fractionColumns(raw), moneyAsNumeric());
    auto text = [&](const std::string &sql) { return valueToText(raw.exec(sql).value(0, 0)); };
    EXPECT_EQ(text("SELECT amount::text FROM wxconsumer"), "2.6750");
    auto service = pg.open();
    ASSERT_TRUE(service->isOpen()) << service->openError();
    ledger::reverseBill(*service, valueToInt(raw.exec("SELECT row_id FROM wxconsumer").value(0, 0)));
    EXPECT_EQ(text("SELECT balances::text || ' ' || score::text FROM wxvipcard"), "2.9750 27.3250");
}

} // namespace
} // namespace tallyon

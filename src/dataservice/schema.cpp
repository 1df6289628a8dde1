// The member database's tables and the two schema texts made from them.
#include "schema.h"

#include "asciicase.h"
#include "dataerror.h"
#include "pgconnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace tallyon::schema {
namespace {

using K = ColumnKind;
using D = Default;

// The key column every table starts with, including the shared catalog list. As an autonumber it
// becomes INTEGER PRIMARY KEY AUTOINCREMENT in SQLite and an identity primary key on the server,
// so each table has exactly one key and it is always named row_id.
const Column kRowId{"row_id", K::AutoNumber};

// Built once through tables(), so the order here is the order in which both schema texts create
// tables and in which every upgrade loop visits them. A column's fields run name, kind, text size,
// default and an added flag. A trailing true, as on card_id and reverses, marks a column that
// sqliteUpgrade and postgresUpgrade add to older databases.
std::vector<Table> makeTables()
{
    // One column list used by both wxNotes and wxVIPclass, so the two tables always have identical
    // columns and no indexes; a change here changes both.
    const std::vector<Column> catalog = {
        kRowId,
        {"class_no", K::Text, 12},
        {"class_name", K::Text, 50},
        {"price", K::Double, 0, D::Zero},
        {"unit", K::Text, 20},
        {"class_flag", K::Text, 1, D::TextZero},
    };
    // wxconsumer_month indexes different expressions on each side. In SQLite, ywd_date is text, so
    // substr(..., 1, 7) gives 'YYYY-MM'. On the server, ywd_date is a timestamp, so the index uses
    // date_trunc('month', ...) with row_id after it instead.
    return {
        {"wxVIPcard",
         {kRowId,
          {"wxid", K::Text, 64},
          {"cus_name", K::Text, 50},
          {"nickname", K::Text, 100},
          {"cus_tel", K::Text, 30},
          {"cus_addr", K::Text, 200},
          {"cus_short", K::Text, 50},
          {"class_name", K::Text, 50},
          {"balances", K::Double, 0, D::Zero},
          {"score", K::Double, 0, D::Zero},
          {"regdate", K::DateTime},
          {"invalid", K::Integer, 0, D::Zero}},
         {{"wxVIPcard_wxid", "wxid", {}}, {"wxVIPcard_cus_name", "cus_name", {}}}},
        {"wxconsumer",
         {kRowId,
          {"wxid", K::Text, 64},
          {"cus_name", K::Text, 50},
          {"nickname", K::Text, 100},
          {"class_name", K::Text, 50},
          {"descript", K::LongText},
          {"amount", K::Double, 0, D::Zero},
          {"ywd_date", K::DateTime, 0, D::Now},
          {"place", K::Text, 100},
          {"presum", K::Double, 0, D::Zero},
          {"card_id", K::Integer, 0, D::None, true},
          {"reverses", K::Integer, 0, D::None, true}},
         {{"wxconsumer_wxid", "wxid", {}},
          {"wxconsumer_ywd_date", "ywd_date", {}},
          {"wxconsumer_class_amount", "class_name, amount",
           "Covers the class-share statistics, which group every bill by class."},
          {"wxconsumer_card_id", "card_id", {}},
          {"wxconsumer_reverses", "reverses", "A bill is reversed at most once, also by two PCs at the same moment.",
           true},
          {"wxconsumer_month", "substr(ywd_date, 1, 7)",
           "The bills of one month in row_id order: the bill list's month searches stop after their first rows.",
           false, "date_trunc('month', ywd_date), row_id", true}}},
        {"wxrecharge",
         {kRowId,
          {"wxid", K::Text, 64},
          {"cus_name", K::Text, 50},
          {"amount", K::Double, 0, D::Zero},
          {"balances", K::Double, 0, D::Zero},
          {"ywd_date", K::DateTime, 0, D::Now},
          {"card_id", K::Integer, 0, D::None, true}},
         {{"wxrecharge_cus_name", "cus_name", {}},
          {"wxrecharge_ywd_date", "ywd_date", {}},
          {"wxrecharge_card_id", "card_id", {}}}},
        {"wxNotes", catalog, {}},
        {"wxVIPclass", catalog, {}},
        {"WXuser",
         {kRowId,
          {"wxid", K::Text, 64},
          {"nickname", K::Text, 100},
          {"user_name", K::Text, 50},
          {"authid", K::Integer, 0, D::Zero},
          {"invalid", K::Integer, 0, D::Zero},
          {"regdate", K::DateTime, 0, D::Now}},
         {}},
        {"WXaccesscode",
         {kRowId,
          {"msg", K::Text, 50},
          {"accesscode", K::Integer},
          {"accesstime", K::DateTime, 0, D::Now},
          {"invalid", K::Integer, 0, D::Zero},
          {"pass", K::Integer, 0, D::Zero},
          {"wxid", K::Text, 64}},
         {}},
        {"WXloginlog",
         {kRowId,
          {"eventmsg", K::Text, 255},
          {"wxid", K::Text, 64},
          {"eventtype", K::Text, 50},
          {"logtime", K::DateTime, 0, D::Now}},
         {}},
        {"dbSysvalue",
         {kRowId,
          {"ini_desc", K::Text, 50},
          {"ini_value", K::Text, 255},
          {"classes", K::Text, 50},
          {"ini_index", K::Integer, 0, D::Zero},
          {"ini_message", K::Text, 255},
          {"ini_liststr", K::Text, 255},
          {"status", K::Integer, 0, D::Zero}},
         {}},
        {"DBgrid",
         {kRowId,
          {"DBGrid_No", K::Text, 50},
          {"Column_FieldName", K::Text, 50},
          {"Column_Title", K::Text, 50},
          {"Column_Width", K::Integer, 0, D::Eighty},
          {"Column_Align", K::Integer, 0, D::Zero},
          {"Column_ReadOnly", K::YesNo, 0, D::Zero},
          {"Column_Visible", K::YesNo, 0, D::One},
          {"Column_Site", K::Integer, 0, D::Zero},
          {"opindex", K::Integer, 0, D::Zero}},
         {}},
    };
}

// SQLite accepts any declared type name and keeps it as written, so these names survive in the
// file for the data service to read back as column kinds. For example, a Text column of size 12
// gives "TEXT(12)", and a YesNo column gives "YESNO".
std::string sqliteType(const Column &c)
{
    switch (c.kind) {
    case K::AutoNumber: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case K::Text: return "TEXT(" + std::to_string(c.size) + ")";
    case K::LongText: return "LONGTEXT";
    case K::Double: return "DOUBLE";
    case K::DateTime: return "DATETIME";
    case K::Integer: return "INTEGER";
    case K::YesNo: return "YESNO";
    }
    // Reached only for a value outside the enumerators; the column then gets an empty type.
    return {};
}

// Each non-empty result starts with a space so it can be appended straight after the type text.
// D::None appends nothing, leaving the column without a default.
std::string sqliteDefault(Default d)
{
    switch (d) {
    case D::None: return {};
    case D::Zero: return " DEFAULT 0";
    case D::One: return " DEFAULT 1";
    case D::Eighty: return " DEFAULT 80";
    case D::TextZero: return " DEFAULT '0'";
    // datetime('now', 'localtime') yields local time as 'YYYY-MM-DD HH:MM:SS', the same text form
    // that DATETIME columns hold.
    case D::Now: return " DEFAULT (datetime('now', 'localtime'))";
    }
    return {};
}

// The server-side counterpart of sqliteType, used for fresh schemas, added columns and the
// money-column conversion alike.
std::string postgresType(const Column &c)
{
    switch (c.kind) {
    // BY DEFAULT rather than ALWAYS lets a copy insert rows with their existing keys. The sequence
    // then has to be moved past the highest key, which the copy does.
    case K::AutoNumber: return "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    // Jet refused texts longer than the column; SQLite keeps them, and so
    // does this, so that a shop's data moves over whole.
    case K::Text:
    case K::LongText: return "text";
    // Money is kept as the exact decimal the program's Amount holds: 4
    // places, up to 15 digits before the point.
    case K::Double: return "numeric(19,4)";
    // Whole seconds and no zone, matching the local, second-precision text that the SQLite side
    // stores.
    case K::DateTime: return "timestamp(0) without time zone";
    case K::Integer: return "integer";
    // Because YesNo columns are boolean here, postgresDefault must spell their 0/1 defaults as
    // false/true.
    case K::YesNo: return "boolean";
    }
    return {};
}

// Takes the whole column rather than just the default, because the spelling depends on the kind.
// For example, Column_ReadOnly (YesNo, Zero) gets " DEFAULT false", while an Integer column with
// Zero gets " DEFAULT 0".
std::string postgresDefault(const Column &c)
{
    switch (c.def) {
    case D::None: return {};
    case D::Zero: return c.kind == K::YesNo ? " DEFAULT false" : " DEFAULT 0";
    case D::One: return c.kind == K::YesNo ? " DEFAULT true" : " DEFAULT 1";
    case D::Eighty: return " DEFAULT 80";
    case D::TextZero: return " DEFAULT '0'";
    // localtimestamp(0) is the server's local time cut to whole seconds, matching the timestamp(0)
    // columns.
    case D::Now: return " DEFAULT localtimestamp(0)";
    }
    return {};
}

// The functions the translated date functions call, with the calendar
// arithmetic of the SQLite side (jetdate.cpp): DateDiff counts the interval
// boundaries crossed, DateAdd keeps the day clamped to the target month,
// Format knows yyyy, yy, m/mm (minutes after an hour), d/dd, h/hh, n/nn,
// s/ss. jet_now() reads the session's fixed clock when one is set
// (tallyon.now), else the server's local time. Unknown intervals are
// refused by the translator, so these stay plain SQL that the planner can
// inline.
constexpr std::string_view kPostgresFunctions = R"sql(
CREATE FUNCTION jet_now() RETURNS timestamp LANGUAGE sql STABLE AS $$
  SELECT COALESCE(NULLIF(current_setting('tallyon.now', true), '')::timestamp(0), localtimestamp(0))
$$;

CREATE FUNCTION jet_date() RETURNS timestamp LANGUAGE sql STABLE AS $$
  SELECT date_trunc('day', jet_now())
$$;

CREATE FUNCTION jet_dateadd(iv text, n double precision, d timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE lower(iv)
    WHEN 'yyyy' THEN d + make_interval(months => 12 * round(n::numeric)::int)
    WHEN 'q' THEN d + make_interval(months => 3 * round(n::numeric)::int)
    WHEN 'm' THEN d + make_interval(months => round(n::numeric)::int)
    WHEN 'y' THEN d + make_interval(days => round(n::numeric)::int)
    WHEN 'd' THEN d + make_interval(days => round(n::numeric)::int)
    WHEN 'w' THEN d + make_interval(days => round(n::numeric)::int)
    WHEN 'ww' THEN d + make_interval(days => 7 * round(n::numeric)::int)
    WHEN 'h' THEN d + make_interval(hours => round(n::numeric)::int)
    WHEN 'n' THEN d + make_interval(mins => round(n::numeric)::int)
    WHEN 's' THEN d + make_interval(secs => round(n::numeric))
  END
$$;

CREATE FUNCTION jet_datediff(iv text, a timestamp, b timestamp) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE lower(iv)
    WHEN 'yyyy' THEN (extract(year FROM b) - extract(year FROM a))::bigint
    WHEN 'q' THEN ((extract(year FROM b) * 4 + floor((extract(month FROM b) - 1) / 3))
                 - (extract(year FROM a) * 4 + floor((extract(month FROM a) - 1) / 3)))::bigint
    WHEN 'm' THEN ((extract(year FROM b) * 12 + extract(month FROM b))
                 - (extract(year FROM a) * 12 + extract(month FROM a)))::bigint
    WHEN 'd' THEN (b::date - a::date)::bigint
    WHEN 'y' THEN (b::date - a::date)::bigint
    WHEN 'w' THEN ((b::date - a::date) / 7)::bigint
    WHEN 'ww' THEN (floor((b::date - date '1970-01-04')::numeric / 7)
                  - floor((a::date - date '1970-01-04')::numeric / 7))::bigint
    WHEN 'h' THEN (floor(extract(epoch FROM b) / 3600) - floor(extract(epoch FROM a) / 3600))::bigint
    WHEN 'n' THEN (floor(extract(epoch FROM b) / 60) - floor(extract(epoch FROM a) / 60))::bigint
    WHEN 's' THEN (extract(epoch FROM b) - extract(epoch FROM a))::bigint
  END
$$;

CREATE FUNCTION jet_format_general(d timestamp, fmt text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  result text := '';
  i int := 1;
  len int := length(fmt);
  c text;
  run int;
  v int;
  after_hour boolean := false;
BEGIN
  IF d IS NULL THEN
    RETURN NULL;
  END IF;
  IF fmt IS NULL OR fmt = '' THEN
    RETURN to_char(d, 'YYYY-MM-DD HH24:MI:SS');
  END IF;
  WHILE i <= len LOOP
    c := lower(substr(fmt, i, 1));
    run := 1;
    WHILE i + run <= len AND lower(substr(fmt, i + run, 1)) = c LOOP
      run := run + 1;
    END LOOP;
    IF c = 'y' THEN
      IF run >= 4 THEN
        result := result || lpad(extract(year FROM d)::int::text, 4, '0');
      ELSE
        result := result || lpad((extract(year FROM d)::int % 100)::text, 2, '0');
      END IF;
    ELSIF c IN ('m', 'd', 'h', 'n', 's') THEN
      v := CASE c
        WHEN 'm' THEN CASE WHEN after_hour THEN extract(minute FROM d)::int ELSE extract(month FROM d)::int END
        WHEN 'd' THEN extract(day FROM d)::int
        WHEN 'h' THEN extract(hour FROM d)::int
        WHEN 'n' THEN extract(minute FROM d)::int
        ELSE floor(extract(second FROM d))::int
      END;
      result := result || CASE WHEN run >= 2 THEN lpad(v::text, 2, '0') ELSE v::text END;
    ELSE
      result := result || substr(fmt, i, run);
    END IF;
    IF c = 'h' THEN
      after_hour := true;
    ELSIF c <> ':' AND c <> ' ' THEN
      after_hour := false;
    END IF;
    i := i + run;
  END LOOP;
  RETURN result;
END
$$;

CREATE FUNCTION jet_format(d timestamp, fmt text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE lower(fmt)
    WHEN 'yyyy-mm-dd' THEN to_char(d, 'YYYY-MM-DD')
    WHEN 'yyyy-mm' THEN to_char(d, 'YYYY-MM')
    WHEN 'yyyy' THEN to_char(d, 'YYYY')
    ELSE jet_format_general(d, fmt)
  END
$$;

CREATE FUNCTION jet_format(d timestamp) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT to_char(d, 'YYYY-MM-DD HH24:MI:SS')
$$;
)sql";

// The ledger's money operations on a server (ledger.cpp): the card is
// locked, changed and the bill or recharge row written by one call, so a
// till waits for one round trip instead of five. They do what the file's
// statements do, by the program's amount rule on exact decimals: every
// amount rounded to 4 places, half away from zero, before it is added or
// stored (the columns are numeric(19,4); a total past their range is an
// error, never a wrap). A bill without a card has presum 0 and charges
// nothing.
constexpr std::string_view kPostgresLedgerFunctions = R"sql(
CREATE FUNCTION tallyon_save_bill(card bigint, p_wxid text, p_cus_name text, p_nickname text,
    p_class_name text, p_descript text, p_amount numeric, p_ywd_date timestamp, p_place text)
  RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  charged numeric := round(p_amount, 4);
  balance numeric := 0;
  points numeric := 0;
  bill integer;
BEGIN
  IF card IS NOT NULL THEN
    SELECT COALESCE(balances, 0), COALESCE(score, 0) INTO balance, points FROM wxvipcard WHERE row_id = card FOR UPDATE;
    IF NOT FOUND THEN
      RAISE EXCEPTION USING ERRCODE = 'no_data_found',
        MESSAGE = format('找不到编号为 %s 的会员卡。', card);
    END IF;
    UPDATE wxvipcard SET balances = balance - charged, score = points + charged WHERE row_id = card;
  END IF;
  INSERT INTO wxconsumer(wxid, cus_name, nickname, class_name, descript, amount, ywd_date, place, presum, card_id)
    VALUES (p_wxid, p_cus_name, p_nickname, p_class_name, p_descript, charged, p_ywd_date, p_place, balance,
            COALESCE(card, 0))
    RETURNING row_id INTO bill;
  RETURN bill;
END
$$;

CREATE FUNCTION tallyon_recharge(card bigint, p_amount numeric, p_regdate timestamp)
  RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  added numeric := round(p_amount, 4);
  balance numeric;
  holder text;
  holder_name text;
BEGIN
  SELECT COALESCE(balances, 0) + added, COALESCE(wxid, ''), COALESCE(cus_name, '')
    INTO balance, holder, holder_name FROM wxvipcard WHERE row_id = card FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'no_data_found',
      MESSAGE = format('找不到编号为 %s 的会员卡。', card);
  END IF;
  UPDATE wxvipcard SET balances = balance, regdate = p_regdate WHERE row_id = card;
  INSERT INTO wxrecharge(wxid, cus_name, amount, balances, ywd_date, card_id)
    VALUES (holder, holder_name, added, balance, p_regdate, card);
  RETURN balance;
END
$$;

CREATE FUNCTION tallyon_reverse_bill(bill bigint, p_ywd_date timestamp)
  RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  orig wxconsumer%ROWTYPE;
  target bigint;
  holders bigint;
  back numeric;
  balance numeric := 0;
  points numeric := 0;
  reversal integer;
BEGIN
  -- The bill's row lock makes a second PC reversing it wait, then find
  -- the first one's reversal.
  SELECT * INTO orig FROM wxconsumer WHERE row_id = bill FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION USING ERRCODE = 'no_data_found',
      MESSAGE = format('消费单 %s 已不存在（可能已被清除），没有冲正。', bill);
  END IF;
  IF orig.reverses IS NOT NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'check_violation', MESSAGE = format('消费单 %s 是冲正单，冲正单不能再冲正。', bill);
  END IF;
  IF EXISTS (SELECT 1 FROM wxconsumer WHERE reverses = bill) THEN
    RAISE EXCEPTION USING ERRCODE = 'unique_violation', MESSAGE = format('消费单 %s 已冲正过，不能再次冲正。', bill);
  END IF;
  back := COALESCE(orig.amount, 0);
  target := NULLIF(orig.card_id, 0);
  IF orig.card_id IS NULL AND COALESCE(orig.wxid, '') <> '' THEN
    -- A bill from before cards were named by key charged the card of its wxid.
    SELECT count(*), min(row_id) INTO holders, target FROM wxvipcard WHERE wxid = orig.wxid;
    IF holders <> 1 THEN
      RAISE EXCEPTION USING ERRCODE = 'no_data_found',
        MESSAGE = format('找不到消费单 %s 唯一的会员卡（微信id %s 有 %s 张卡），没有冲正。', bill, orig.wxid, holders);
    END IF;
  END IF;
  IF target IS NOT NULL THEN
    SELECT COALESCE(balances, 0), COALESCE(score, 0) INTO balance, points FROM wxvipcard WHERE row_id = target FOR UPDATE;
    IF NOT FOUND THEN
      RAISE EXCEPTION USING ERRCODE = 'no_data_found',
        MESSAGE = format('消费单 %s 的会员卡已不存在，没有冲正。', bill);
    END IF;
    UPDATE wxvipcard SET balances = balance + back, score = points - back WHERE row_id = target;
  END IF;
  INSERT INTO wxconsumer(wxid, cus_name, nickname, class_name, descript, amount, ywd_date, place, presum, card_id,
                         reverses)
    VALUES (orig.wxid, orig.cus_name, orig.nickname, orig.class_name,
            '冲正单号' || bill || '：' || COALESCE(orig.descript, ''), -back, p_ywd_date, orig.place, balance,
            COALESCE(target, 0), bill)
    RETURNING row_id INTO reversal;
  INSERT INTO wxloginlog(eventmsg, wxid, eventtype) VALUES ('冲正消费单' || bill, COALESCE(orig.wxid, ''), reversal::text);
  RETURN reversal;
END
$$;
)sql";

// Builds the index statement with names exactly as declared. For example, wxVIPcard_wxid gives
// "CREATE INDEX wxVIPcard_wxid ON wxVIPcard(wxid)". Upgrades pass ifNotExists so that an index
// already present is not an error.
std::string sqliteIndex(const Table &t, const Index &x, bool ifNotExists = false)
{
    return std::string(x.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + (ifNotExists ? "IF NOT EXISTS " : "")
        + std::string(x.name) + " ON " + std::string(t.name) + "(" + std::string(x.columns) + ")";
}

// Table and index names are lowered to match the server schema. The column text is copied
// unchanged, which works because unquoted identifiers fold to lowercase. serverColumns, when set,
// replaces the SQLite column expression.
std::string postgresIndex(const Table &t, const Index &x, bool ifNotExists)
{
    return std::string(x.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + (ifNotExists ? "IF NOT EXISTS " : "")
        + lowerAscii(x.name) + " ON " + lowerAscii(t.name) + "("
        + std::string(x.serverColumns.empty() ? x.columns : x.serverColumns) + ")";
}

/// Whether the index covers a column added after the first schema.
bool onAddedColumn(const Table &t, const Index &x)
{
    // A plain text search of the SQLite column expression for each added column's name. For
    // example, card_id marks both wxconsumer_card_id and wxrecharge_card_id. serverColumns is not
    // searched.
    for (const Column &c : t.columns)
        if (c.added && std::string_view(x.columns).find(c.name) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

// The function-local static is built on first use; C++ makes that initialisation thread-safe. The
// returned reference stays valid for the life of the program.
const std::vector<Table> &tables()
{
    static const std::vector<Table> all = makeTables();
    return all;
}

// Returns the first table, in tables() order, whose name matches by sameName, or nullptr when none
// does.
const Table *findTable(std::string_view name)
{
    for (const Table &t : tables())
        if (sameName(t.name, name))
            return &t;
    return nullptr;
}

// Maps a column to the field description the data service reports. An autonumber reads as a
// read-only auto-increment integer. Only Text carries a size; other kinds keep FieldDef's default
// size.
FieldDef fieldOf(const Column &column)
{
    FieldDef f;
    f.name = std::string(column.name);
    switch (column.kind) {
    case K::AutoNumber:
        f.type = FieldType::Integer;
        f.autoIncrement = true;
        f.readOnly = true;
        break;
    case K::Text:
        f.type = FieldType::Text;
        f.size = static_cast<std::uint32_t>(column.size);
        break;
    case K::LongText: f.type = FieldType::Memo; break;
    case K::Double: f.type = FieldType::Float; break;
    case K::DateTime: f.type = FieldType::DateTime; break;
    case K::Integer: f.type = FieldType::Integer; break;
    case K::YesNo: f.type = FieldType::Boolean; break;
    }
    return f;
}

// A new file gets every column and index at once, including those flagged as added, so it never
// needs sqliteUpgrade. The header text written here becomes part of the schema file itself.
std::string sqliteSchema()
{
    std::string out = "-- Schema of the member database (SQLite). Declared types carry the column\n"
                      "-- kinds the data service reports: INTEGER PRIMARY KEY AUTOINCREMENT is an\n"
                      "-- autonumber, TEXT(n) a text of n characters, LONGTEXT a long text, DOUBLE an\n"
                      "-- amount, DATETIME a local date and time stored as 'YYYY-MM-DD HH:MM:SS',\n"
                      "-- YESNO a yes/no flag stored as 0 or 1.\n"
                      "-- Written by tallyon-sql --schema sqlite from the declaration in\n"
                      "-- src/dataservice/schema.cpp, which also makes the PostgreSQL schema.\n";
    for (const Table &t : tables()) {
        std::size_t width = 0;
        // Pads names to the table's longest name plus one space so the types line up. For example,
        // in wxVIPcard the longest name is class_name (10 characters), so "wxid" is followed by 10
        // + 1 - 4 = 7 spaces.
        for (const Column &c : t.columns)
            width = std::max(width, c.name.size());
        out += "\nCREATE TABLE " + std::string(t.name) + " (\n";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const Column &c = t.columns[i];
            out += "  " + std::string(c.name) + std::string(width + 1 - c.name.size(), ' ') + sqliteType(c)
                + sqliteDefault(c.def) + (i + 1 < t.columns.size() ? ",\n" : "\n");
        }
        out += ");\n";
        for (const Index &x : t.indexes) {
            // An index's comment is written as an SQL comment directly above its statement.
            if (!x.comment.empty())
                out += "-- " + std::string(x.comment) + "\n";
            out += sqliteIndex(t, x) + ";\n";
        }
    }
    return out;
}

// The file is probed only through the three callbacks, so the statement list depends on nothing
// else. Tables absent from the file are skipped, never created. An empty result means the file is
// current.
std::vector<std::string> sqliteUpgrade(const std::function<bool(std::string_view, std::string_view)> &hasColumn,
                                       const std::function<bool(std::string_view)> &hasTable,
                                       const std::function<bool(std::string_view)> &hasIndex)
{
    std::vector<std::string> out;
    for (const Table &t : tables()) {
        if (!hasTable(t.name))
            continue;
        bool added = false;
        for (const Column &c : t.columns) {
            // Only columns flagged as added are ever considered; a missing first-schema column is
            // not restored here.
            if (!c.added || hasColumn(t.name, c.name))
                continue;
            // The column gets the same type and default as in a fresh schema. Existing rows read
            // that default, or NULL when there is none, as with card_id and reverses.
            out.push_back("ALTER TABLE " + std::string(t.name) + " ADD COLUMN " + std::string(c.name) + " "
                          + sqliteType(c) + sqliteDefault(c.def));
            added = true;
        }
        // An index is made when this run added one of its columns, or when the index itself is
        // flagged as added and hasIndex reports it missing. When hasIndex is empty, only the first
        // case applies.
        for (const Index &x : t.indexes)
            if ((added && onAddedColumn(t, x)) || (x.added && hasIndex && !hasIndex(x.name)))
                out.push_back(sqliteIndex(t, x, true));
    }
    return out;
}

namespace {

/// Whether the file holds a table or an index (type) of that name.
bool fileHas(sqlite3 *db, const char *type, std::string_view name)
{
    // Matches the name case-insensitively. A failed prepare counts as "not present". The type is
    // bound as static because callers pass string literals. The name is bound with its length and
    // as transient, since a string_view need not be NUL-terminated.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type=? AND name=? COLLATE NOCASE", -1, &st, nullptr)
        != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

bool fileHasColumn(sqlite3 *db, std::string_view table, std::string_view column)
{
    sqlite3_stmt *st = nullptr;
    const std::string sql = "PRAGMA table_info(\"" + std::string(table) + "\")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    bool found = false;
    while (!found && sqlite3_step(st) == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        found = name && sameName(name, column);
    }
    sqlite3_finalize(st);
    return found;
}

// Binds the three probes to the open file. An empty result means nothing is left to add.
std::vector<std::string> fileUpgrade(sqlite3 *db)
{
    return sqliteUpgrade([db](std::string_view t, std::string_view c) { return fileHasColumn(db, t, c); },
                         [db](std::string_view t) { return fileHas(db, "table", t); },
                         [db](std::string_view x) { return fileHas(db, "index", x); });
}

} // namespace

// Returns true when the file can be used. That means either it is current, or it was upgraded, or
// all that is still missing after a failure is plain (non-unique) indexes.
bool upgradeSqliteFile(sqlite3 *db, std::string *error)
{
    // The look at every table in one read transaction: the file is locked
    // and checked for changes once, not once per table.
    const bool inRead = sqlite3_get_autocommit(db) && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The check runs inside the read transaction begun just above, when this call could begin one.
    const bool current = fileUpgrade(db).empty();
    // Commits only the transaction this function began, leaving a caller's open transaction alone.
    if (inRead)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (current)
        return true;
    // Records the error text, undoes any partial upgrade, then decides whether the file is still
    // usable.
    auto fail = [&] {
        // The message is taken before ROLLBACK, because ROLLBACK would replace it with its own
        // result.
        if (error)
            *error = sqlite3_errmsg(db);
        // A failed BEGIN IMMEDIATE leaves autocommit on, so there is then nothing to roll back.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // An index only makes searches faster: a file that lacks nothing
        // else still opens, and the index is tried again at the next open.
        const std::vector<std::string> left = fileUpgrade(db);
        // Only statements starting "CREATE INDEX " are forgiven. The unique reverses index starts
        // "CREATE UNIQUE INDEX", so a file lacking it is refused. An empty list passes as well,
        // for example when another instance finished the upgrade.
        return std::all_of(left.begin(), left.end(),
                           [](const std::string &sql) { return sql.starts_with("CREATE INDEX "); });
    };
    // IMMEDIATE takes the write lock before anything is read again, so two instances cannot both
    // apply the list. A busy file makes this fail and go through fail().
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    // Another instance may have upgraded the file while this one waited.
    for (const std::string &sql : fileUpgrade(db))
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
    // Until this commit succeeds, no statement of the upgrade is kept.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return true;
}

namespace {

/// The ledger's functions whose arguments were double precision before
/// version 4, and their signatures then and now.
struct ChangedFunction {
    // name keys the saved rights; before and now are signature texts as accepted by
    // to_regprocedure and DROP/GRANT.
    std::string_view name, before, now;
};
// tallyon_reverse_bill is not listed because its argument types did not change, so CREATE OR
// REPLACE keeps its rights.
constexpr ChangedFunction kChangedFunctions[] = {
    {"tallyon_save_bill", "tallyon_save_bill(bigint, text, text, text, text, text, double precision, timestamp, text)",
     "tallyon_save_bill(bigint, text, text, text, text, text, numeric, timestamp, text)"},
    {"tallyon_recharge", "tallyon_recharge(bigint, double precision, timestamp)",
     "tallyon_recharge(bigint, numeric, timestamp)"},
};

/// The server's money columns, as table and column names.
std::vector<std::pair<std::string, std::string>> moneyColumns()
{
    // Yields every Double column in table order, with lowered names, for example ("wxvipcard",
    // "balances") and ("wxvipcard", "score"). The shared catalog's price appears twice, once for
    // wxnotes and once for wxvipclass.
    std::vector<std::pair<std::string, std::string>> out;
    for (const Table &t : tables())
        for (const Column &c : t.columns)
            if (c.kind == K::Double)
                out.emplace_back(lowerAscii(t.name), lowerAscii(c.name));
    return out;
}

} // namespace

// The script must run inside one transaction: SET LOCAL and set_config(..., true) last only until
// its end. The text does not depend on from except in its first line, and its statements are
// written to tolerate objects that already exist.
std::string postgresUpgrade(int from)
{
    std::string out = "-- Upgrade of a member database from schema version " + std::to_string(from) + " to "
        + std::to_string(kPostgresSchemaVersion) + ".\n";
    // A stored double is taken as the decimal it stands for: its shortest
    // exact text, rounded to 4 places half away from zero, as the program
    // reads it (0.30000000000000004 is 0.3000, 2.67495 is 2.6750).
    out += "SET LOCAL extra_float_digits = 1;\n";
    // A value numeric(19,4) cannot hold (not finite, 10^15 or more) stops the
    // upgrade before anything changes, naming where it is.
    std::string unfit;
    // Builds one SELECT per money column, joined by UNION ALL. Each yields 'table.column', row_id
    // and the value as text. NOT (abs(x) < 1e15) also catches NaN and infinity, whose comparisons
    // are false. NULL amounts give NULL and pass.
    for (const auto &[table, column] : moneyColumns())
        unfit += std::string(unfit.empty() ? "" : "\n      UNION ALL ") + "SELECT '" + table + "." + column
            + "', row_id, " + column + "::text FROM " + table + " WHERE NOT (abs(" + column + ") < 1e15)";
    // LIMIT 1 reports a single offending row. The exception aborts the caller's transaction before
    // any ALTER runs.
    out += "DO $$\nDECLARE\n  bad record;\nBEGIN\n  SELECT * INTO bad FROM (" + unfit
        + ") AS unfit(place, row_id, amount) LIMIT 1;\n"
          "  IF FOUND THEN\n"
          "    RAISE EXCEPTION USING ERRCODE = 'numeric_value_out_of_range',\n"
          "      MESSAGE = format('%s of row_id %s holds %s, which is no amount of 4 decimal places below 10^15; "
          "correct it, then upgrade again (nothing was changed).', bad.place, bad.row_id, bad.amount);\n"
          "  END IF;\nEND\n$$;\n";
    // For each table, the order is: added columns first, then their indexes, then the money-type
    // change.
    for (const Table &t : tables()) {
        // IF NOT EXISTS lets a rerun, or a database that already has the column, pass.
        for (const Column &c : t.columns)
            if (c.added)
                out += "ALTER TABLE " + lowerAscii(t.name) + " ADD COLUMN IF NOT EXISTS " + lowerAscii(c.name) + " "
                    + postgresType(c) + postgresDefault(c) + ";\n";
        // Unlike sqliteUpgrade, every index on an added column is emitted, relying on IF NOT
        // EXISTS rather than on probing.
        for (const Index &x : t.indexes)
            if (onAddedColumn(t, x) || x.added)
                out += postgresIndex(t, x, true) + ";\n";
        // All money columns of a table change type in one ALTER TABLE, so the table is rewritten
        // once. Converting through ::text rounds the shortest decimal text, not the binary value.
        // For example, 2.67495 gives 2.6750, since round on numeric goes half away from zero.
        std::string money;
        for (const Column &c : t.columns)
            if (c.kind == K::Double) {
                const std::string name = lowerAscii(c.name);
                money += std::string(money.empty() ? "" : ",\n  ") + "ALTER COLUMN " + name + " TYPE " + postgresType(c)
                    + " USING round(" + name + "::text::numeric, 4)";
            }
        if (!money.empty())
            out += "ALTER TABLE " + lowerAscii(t.name) + "\n  " + money + ";\n";
    }
    // Functions whose argument types change are dropped first (a new
    // signature would make a second function beside them); the rights
    // granted on them are noted and given to their successors.
    std::string before;
    // to_regprocedure gives NULL for a signature that does not exist, so a database without the
    // old functions saves no rights.
    for (const ChangedFunction &f : kChangedFunctions)
        before += std::string(before.empty() ? "" : ", ") + "to_regprocedure('" + std::string(f.before) + "')";
    // Stores each old function's access list under tallyon.rights_<name>, lasting until the
    // transaction ends. A NULL list (default rights) is stored as '' and later skipped.
    out += "DO $$\nBEGIN\n  PERFORM set_config('tallyon.rights_' || proname, COALESCE(proacl::text, ''), true)\n"
           "    FROM pg_proc WHERE oid IN ("
        + before + ");\nEND\n$$;\n";
    // Drops the old double-precision signatures before the numeric ones are created.
    for (const ChangedFunction &f : kChangedFunctions)
        out += "DROP FUNCTION IF EXISTS " + std::string(f.before) + ";\n";
    // The functions as this program calls them (CREATE OR REPLACE keeps the
    // rights granted on those whose signature stays).
    std::string functions(kPostgresLedgerFunctions);
    // Replaces each 15-character "CREATE FUNCTION" with "CREATE OR REPLACE FUNCTION". The
    // replacement does not contain the search text, so restarting at at + 1 cannot loop. Only the
    // ledger functions are recreated here; the date functions are not.
    for (std::size_t at = functions.find("CREATE FUNCTION"); at != std::string::npos;
         at = functions.find("CREATE FUNCTION", at + 1))
        functions.replace(at, 15, "CREATE OR REPLACE FUNCTION");
    out += functions;
    std::string now;
    // Builds VALUES pairs of name and new signature for the re-grant block below.
    for (const ChangedFunction &f : kChangedFunctions)
        now += std::string(now.empty() ? "" : ", ") + "('" + std::string(f.name) + "', '" + std::string(f.now) + "')";
    // For a function with saved rights, first revokes PUBLIC's default execute right from its new
    // signature, then re-grants each saved EXECUTE entry. Grantee 0 is written as PUBLIC, and
    // grant options are kept.
    out += "\nDO $$\nDECLARE\n  f record;\n  g record;\n  rights text;\nBEGIN\n"
           "  FOR f IN SELECT * FROM (VALUES "
        + now
        + ") AS changed(name, signature) LOOP\n"
          "    rights := current_setting('tallyon.rights_' || f.name, true);\n"
          "    CONTINUE WHEN COALESCE(rights, '') = '';\n"
          "    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.signature);\n"
          "    FOR g IN SELECT grantee, is_grantable FROM aclexplode(rights::aclitem[]) WHERE privilege_type = 'EXECUTE' "
          "LOOP\n"
          "      EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %s%s', f.signature,\n"
          "        CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END,\n"
          "        CASE WHEN g.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);\n"
          "    END LOOP;\n  END LOOP;\nEND\n$$;\n";
    // The version is raised last, in the same transaction, so it only changes if every step before
    // it succeeded.
    out += "\nUPDATE tallyon_schema SET version = " + std::to_string(kPostgresSchemaVersion) + ";\n";
    return out;
}

int upgradePostgresDatabase(const std::string &conninfo)
{
    // Throws DataError carrying the connection's own error text when no connection is made.
    PgConnection pg(conninfo, false);
    if (!pg.connected())
        throw DataError(pg.error());
    pg.exec("BEGIN");
    try {
        // The marker row is locked: two PCs upgrading at once run it once.
        const PgResult marker = pg.exec("SELECT version FROM tallyon_schema FOR UPDATE");
        // Reads the single value from the first row of the marker table.
        const int version = static_cast<int>(valueToInt(marker.value(0, 0)));
        // For example, a version of 0, or one greater than kPostgresSchemaVersion, is refused
        // without running anything.
        if (version > kPostgresSchemaVersion || version < 1)
            throw DataError("The database has schema version " + std::to_string(version) + "; this program reads version "
                            + std::to_string(kPostgresSchemaVersion) + ".");
        // The whole script runs on this connection inside the BEGIN above, so its SET LOCAL and
        // saved-rights settings apply.
        if (version < kPostgresSchemaVersion)
            pg.execScript(postgresUpgrade(version));
        // Indexes added since change no answer, so a database of this
        // version without them stays readable and gains them here.
        for (const Table &t : tables())
            for (const Index &x : t.indexes)
                if (x.added)
                    pg.exec(postgresIndex(t, x, true));
        // Returns the version found before the upgrade, so the caller can tell whether one ran by
        // comparing it with kPostgresSchemaVersion.
        pg.exec("COMMIT");
        return version;
    } catch (...) {
        // Rolling back releases the marker lock and discards every part of the script. The
        // original exception is then rethrown.
        pg.rollbackQuietly();
        throw;
    }
}

// Text for an empty database. Indexes are created without IF NOT EXISTS, so an existing one is an
// error rather than skipped. Unlike sqliteSchema, there is no column alignment and index comments
// are not written.
std::string postgresSchema()
{
    std::string out = "-- Schema of the member database (PostgreSQL), generated by the program.\n";
    for (const Table &t : tables()) {
        out += "\nCREATE TABLE " + lowerAscii(t.name) + " (\n";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const Column &c = t.columns[i];
            out += "  " + lowerAscii(c.name) + " " + postgresType(c) + postgresDefault(c)
                + (i + 1 < t.columns.size() ? ",\n" : "\n");
        }
        out += ");\n";
        for (const Index &x : t.indexes)
            out += postgresIndex(t, x, false) + ";\n";
    }
    // The date functions appear only in a fresh schema; postgresUpgrade does not recreate them.
    out += kPostgresFunctions;
    out += kPostgresLedgerFunctions;
    // Creates a one-row marker holding the current version. upgradePostgresDatabase locks this row
    // with FOR UPDATE before reading it.
    out += "\nCREATE TABLE tallyon_schema (version integer NOT NULL);\n"
           "INSERT INTO tallyon_schema VALUES ("
        + std::to_string(kPostgresSchemaVersion) + ");\n";
    return out;
}

} // namespace tallyon::schema

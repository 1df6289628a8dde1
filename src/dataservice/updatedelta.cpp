// Applying a change set to a table: one transaction, every change record
// attempted, stored completely or not at all. Each record becomes one
// statement with bound values; names are checked against the table's real
// columns and quoted, so nothing from the change set becomes SQL text.
#include "asciicase.h"
#include "backend.h"
#include "dataerror.h"
#include "dataservice.h"
#include "statement.h"

namespace tallyon {
namespace {

/// Long text and bytes cannot be compared reliably, so they never take
/// part in finding a row.
bool usableInWhere(FieldType t) { return t != FieldType::Memo && t != FieldType::Blob; }

struct Shape {
    std::vector<FieldDef> columns;  ///< the table's columns
    std::vector<int> columnOfField; ///< per change-set field: table column or -1
};

/// Refuses a change set whose structure is broken, before anything is written.
void checkStructure(const std::string &table, const DataPacket &delta, const Shape &shape)
{
    const std::size_t n = delta.fields.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (delta.fields[i].name.empty())
            throw DataError("The change set has a field without a name");
        for (std::size_t j = i + 1; j < n; ++j)
            if (sameName(delta.fields[i].name, delta.fields[j].name))
                throw DataError("The change set names the field '" + delta.fields[j].name + "' twice");
    }
    for (std::size_t k = 0; k < delta.changes.size(); ++k) {
        const ChangeRecord &c = delta.changes[k];
        const std::size_t wantOld = c.kind == ChangeKind::Insert ? 0 : n;
        const std::size_t wantNew = c.kind == ChangeKind::Delete ? 0 : n;
        const bool knownKind = c.kind == ChangeKind::Insert || c.kind == ChangeKind::Modify || c.kind == ChangeKind::Delete;
        if (!knownKind || c.oldValues.size() != wantOld || c.newValues.size() != wantNew)
            throw DataError("Change record " + std::to_string(k + 1) + " of the change set does not match its "
                            + std::to_string(n) + " fields");
    }
    bool anyColumn = false;
    for (const int c : shape.columnOfField)
        anyColumn = anyColumn || c >= 0;
    if (!delta.changes.empty() && !anyColumn)
        throw DataError("None of the fields of the change set is a column of the table " + table);
}

/// One change record as a statement and its values; nullopt when the
/// record cannot be written (it needs a field the table does not have, or
/// there is nothing to find its row by).
struct Planned {
    std::string sql;
    std::vector<Value> params;
};

/// How names and parameters are written in the backend's own SQL.
struct Dialect {
    const Backend &backend;
    std::string name(std::string_view n) const { return backend.quoteName(n); }
    std::string mark(const std::vector<Value> &params) const
    {
        return backend.parameter(static_cast<int>(params.size() + 1));
    }
};

std::optional<Planned> planRecord(const std::string &table, const DataPacket &delta, const Shape &shape,
                                  const ChangeRecord &c, const Dialect &d)
{
    const std::size_t n = delta.fields.size();
    auto column = [&](std::size_t i) -> const FieldDef * {
        const int col = shape.columnOfField[i];
        return col < 0 ? nullptr : &shape.columns[static_cast<std::size_t>(col)];
    };
    // The engine assigns the autonumber; the change set never writes it.
    auto isAutoNumber = [&](std::size_t i) {
        const FieldDef *col = column(i);
        return delta.fields[i].autoIncrement || (col && col->autoIncrement);
    };

    Planned p;
    const std::string target = d.name(table);
    auto appendWhere = [&]() -> bool {
        std::string where;
        for (std::size_t i = 0; i < n; ++i) {
            const FieldDef *col = column(i);
            if (!usableInWhere(col ? col->type : delta.fields[i].type))
                continue;
            if (!col)
                return false; // the row would have to be found by a column the table lacks
            where += where.empty() ? " WHERE " : " AND ";
            if (isNull(c.oldValues[i])) {
                where += d.name(col->name) + " IS NULL";
            } else {
                where += d.name(col->name) + "=" + d.mark(p.params);
                p.params.push_back(c.oldValues[i]);
            }
        }
        if (where.empty())
            return false; // without a condition every row would be hit
        p.sql += where;
        return true;
    };

    switch (c.kind) {
    case ChangeKind::Insert: {
        std::string names, marks;
        for (std::size_t i = 0; i < n; ++i) {
            if (!c.newValues[i] || isNull(*c.newValues[i]) || isAutoNumber(i))
                continue;
            const FieldDef *col = column(i);
            if (!col)
                return std::nullopt;
            names += (names.empty() ? "" : ",") + d.name(col->name);
            marks += (marks.empty() ? "" : ",") + d.mark(p.params);
            p.params.push_back(*c.newValues[i]);
        }
        p.sql = names.empty() ? "INSERT INTO " + target + " DEFAULT VALUES"
                              : "INSERT INTO " + target + " (" + names + ") VALUES (" + marks + ")";
        return p;
    }
    case ChangeKind::Modify: {
        std::string set;
        for (std::size_t i = 0; i < n; ++i) {
            if (!c.newValues[i] || isAutoNumber(i))
                continue;
            const FieldDef *col = column(i);
            if (!col)
                return std::nullopt;
            set += (set.empty() ? "" : ",") + d.name(col->name) + "=" + d.mark(p.params);
            p.params.push_back(*c.newValues[i]);
        }
        if (set.empty()) {
            // Nothing to change: still find the row, so that a record whose
            // row has gone counts as failed.
            for (std::size_t i = 0; i < n && set.empty(); ++i)
                if (const FieldDef *col = column(i))
                    set = d.name(col->name) + "=" + d.name(col->name);
        }
        p.sql = "UPDATE " + target + " SET " + set;
        if (!appendWhere())
            return std::nullopt;
        return p;
    }
    case ChangeKind::Delete:
        p.sql = "DELETE FROM " + target;
        if (!appendWhere())
            return std::nullopt;
        return p;
    }
    return std::nullopt;
}

} // namespace

int DataService::UpdateDelta(const std::string &tablename, const DataPacket &delta)
{
    Backend &db = *m_backend;
    const Dialect d{db};

    // The empty shape of the table: its columns, or the engine's message
    // when there is no such table.
    Shape shape;
    shape.columns = Statement(db.native("select  * from " + d.name(tablename) + "  where 1<>1 ")).readAll().fields;
    for (const FieldDef &f : delta.fields) {
        int found = -1;
        for (std::size_t i = 0; i < shape.columns.size() && found < 0; ++i)
            if (sameName(shape.columns[i].name, f.name))
                found = static_cast<int>(i);
        shape.columnOfField.push_back(found);
    }
    checkStructure(tablename, delta, shape);
    if (delta.changes.empty())
        return 0;
    if (db.inTransaction())
        throw DataError("cannot start a transaction within a transaction");

    // A failed statement may spoil the whole transaction (it does on a
    // server), so each record runs under its own savepoint: a failed record
    // is undone alone, the others are still attempted, and the change set
    // is then committed only when none failed.
    db.begin();
    int failed = 0;
    try {
        for (const ChangeRecord &c : delta.changes) {
            const std::optional<Planned> plan = planRecord(tablename, delta, shape, c, d);
            if (!plan) {
                ++failed;
                continue;
            }
            db.savepoint("tallyon_record");
            try {
                Statement st(db.native(plan->sql));
                for (std::size_t i = 0; i < plan->params.size(); ++i)
                    st.bind(static_cast<int>(i + 1), plan->params[i]);
                // A statement that finds no row failed; several rows are accepted.
                if (st.run() == 0)
                    ++failed;
                db.releaseSavepoint("tallyon_record");
            } catch (const DataError &) {
                // Some errors (disk full, I/O, a lost server) end the
                // transaction; going on would store the remaining records
                // singly.
                if (!db.inTransaction())
                    throw;
                db.rollbackToSavepoint("tallyon_record");
                ++failed;
            }
        }
        if (failed == 0)
            db.commit();
        else
            db.rollback();
    } catch (...) {
        db.rollback();
        throw;
    }
    return failed;
}

} // namespace tallyon

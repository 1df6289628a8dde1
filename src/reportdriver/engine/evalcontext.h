// EvalContext: what an expression reads while it is evaluated: fields of the
// current record, variables, page numbers and the rows an aggregate covers.
#pragma once

#include "reportvalue.h"

#include "amount.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

namespace tallyon::report {

class Expression;
class FunctionRegistry;

enum class AggregateKind : std::uint8_t { Sum, Count, Avg, Min, Max };

class EvalContext {
public:
    EvalContext();
    virtual ~EvalContext();

    /// A bare name: a field of the master dataset (by preference), else a
    /// variable. Throws ReportError when neither exists.
    virtual ReportValue valueOf(QStringView name) = 0;
    /// A qualified name dataset."field" (frdbMaster."je"). Throws ReportError
    /// for an unknown dataset or field.
    virtual ReportValue fieldValue(QStringView dataSet, QStringView field) = 0;

    /// PAGE#, TOTALPAGES (0 until known), LINE# (the 1-based number of the
    /// current data row).
    virtual int pageNumber() const { return 0; }
    virtual int totalPages() const { return 0; }
    virtual int lineNumber() const { return 0; }
    /// "Now", injected so that output can be reproduced.
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }

    /// The functions texts evaluated here (evaluateText) may call: those
    /// the run's expressions were compiled with.
    virtual const FunctionRegistry &functions() const = 0;
    /// The QR link key of this run, for DES without a key of its own; empty:
    /// the shared default key.
    virtual QString linkKey() const { return {}; }

    /// The master dataset's fields by position (0-based), for templates that
    /// print whatever fields the data have: their number, a name ("" out
    /// of range) and the value in the current row (null out of range).
    virtual int fieldCount() const { return 0; }
    virtual QString fieldName(int) const { return {}; }
    virtual ReportValue fieldValueAt(int) { return {}; }

    /// Runs perRow once for each row the aggregate covers here (the group,
    /// the page or the whole data, as the band asks), with that row current,
    /// and combines the results; perRow is empty for COUNT() without an
    /// argument. The default covers no rows: SUM and COUNT 0, others null.
    virtual ReportValue aggregate(AggregateKind kind, const std::function<ReportValue()> &perRow);
    /// As above, with key identifying the aggregate in the template (the
    /// same key always means the same expression), so that a context can
    /// carry a running total forward instead of summing again. The default
    /// calls the form without key.
    virtual ReportValue aggregate(AggregateKind kind, const void *key, const std::function<ReportValue()> &perRow)
    {
        (void)key;
        return aggregate(kind, perRow);
    }

    /// Compiles (once per text and context) and evaluates an expression
    /// text here. Functions that receive their arguments unevaluated use
    /// this through FunctionCall. Throws ExpressionError / ReportError.
    ReportValue evaluateText(const QString &expression);

private:
    QHash<QString, std::shared_ptr<const Expression>> m_compiled;
};

/// Combines per-row values into an aggregate: SUM of floats by the amount
/// rule (drift-free), of whole numbers exactly; COUNT of non-null values (of
/// rows when there is no argument); AVG of non-null values (null when none);
/// MIN/MAX by compareValues, ignoring nulls.
class AggregateAccumulator {
public:
    explicit AggregateAccumulator(AggregateKind kind) : m_kind(kind) {}
    void add(const ReportValue &v);
    void addRow() { ++m_count; }
    ReportValue result() const;

private:
    AggregateKind m_kind;
    std::int64_t m_count = 0;
    std::int64_t m_intSum = 0;
    bool m_anyFloat = false;
    amount::Sum m_floatSum; ///< exact ten-thousandths, as the grids total
    ReportValue m_best;
};

} // namespace tallyon::report

// The evaluation context of one run: fields of the current row, the
// template's and the caller's variables, page numbers and the rows an
// aggregate covers, as the paginator moves through the data. Part of the
// renderer (reportrenderer.h).
#pragma once

#include "evalcontext.h"
#include "expression.h"
#include "reportrenderer.h"

#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>

namespace tallyon::report::render {

/// Where the run stands: the current row, the rows an aggregate covers
/// [aggBegin, aggEnd), the page being prepared and the page count (0 until
/// known).
struct Cursor {
    int row = -1;
    int aggBegin = 0, aggEnd = 0;
    int pageNo = 0;
    int totalPages = 0;
};

class ReportContext final : public EvalContext {
public:
    /// variables apply over the template's own (the first of a name counts).
    ReportContext(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables,
                  const FunctionRegistry &functions, const QDateTime &now, const QString &linkKey);

    Cursor cursor;

    /// Runs fn with the aggregate range and current row given, restoring both.
    template <typename F>
    void inScope(int begin, int end, int row, F fn)
    {
        const int b = cursor.aggBegin, e = cursor.aggEnd, r = cursor.row;
        cursor.aggBegin = begin;
        cursor.aggEnd = end;
        cursor.row = row;
        try {
            fn();
        } catch (...) {
            cursor.aggBegin = b;
            cursor.aggEnd = e;
            cursor.row = r;
            throw;
        }
        cursor.aggBegin = b;
        cursor.aggEnd = e;
        cursor.row = r;
    }

    /// Running totals start afresh (a new pass).
    void clearRunningTotals() { m_running.clear(); }
    /// Whether some variable's value mentions TOTALPAGES.
    bool variablesUseTotalPages() const;

    // --- EvalContext -------------------------------------------------------
    ReportValue valueOf(QStringView name) override;
    ReportValue fieldValue(QStringView dataSet, QStringView field) override;
    int fieldCount() const override;
    QString fieldName(int i) const override;
    ReportValue fieldValueAt(int i) override { return i >= 0 && i < fieldCount() ? fieldAt(i) : ReportValue(); }
    int pageNumber() const override { return cursor.pageNo; }
    int totalPages() const override { return cursor.totalPages; }
    int lineNumber() const override { return cursor.row + 1; }
    QDateTime now() const override { return m_now; }
    const FunctionRegistry &functions() const override { return m_registry; }
    QString linkKey() const override { return m_linkKey; }
    ReportValue aggregate(AggregateKind kind, const void *key, const std::function<ReportValue()> &perRow) override;
    ReportValue aggregate(AggregateKind kind, const std::function<ReportValue()> &perRow) override;

private:
    struct VariableEntry {
        QString name;
        QString value;
        std::shared_ptr<Expression> compiled;
        bool compileFailed = false;
        bool busy = false;
    };

    ReportValue fieldAt(int field) const;
    ReportValue variableValue(VariableEntry &v);

    ClientDataSet &m_data;
    const FunctionRegistry &m_registry;
    QDateTime m_now;
    QString m_linkKey;
    QHash<QString, int> m_fieldIndex;
    QHash<QString, VariableEntry> m_variables;
    int m_variableDepth = 0;
    struct Running {
        std::shared_ptr<AggregateAccumulator> acc;
        AggregateKind kind = AggregateKind::Sum;
        int begin = 0, end = 0;
    };
    std::unordered_map<const void *, Running> m_running;
};

} // namespace tallyon::report::render

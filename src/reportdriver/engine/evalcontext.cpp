// EvalContext defaults and the aggregate accumulator.
#include "evalcontext.h"

#include "amount.h"
#include "expression.h"

namespace tallyon::report {

EvalContext::EvalContext() = default;
EvalContext::~EvalContext() = default;

// The default covers no rows, so perRow is never called. SUM and COUNT give integer 0 and AVG, MIN
// and MAX give null.
ReportValue EvalContext::aggregate(AggregateKind kind, const std::function<ReportValue()> &)
{
    return kind == AggregateKind::Sum || kind == AggregateKind::Count ? ReportValue::integer(0) : ReportValue();
}

ReportValue EvalContext::evaluateText(const QString &expression)
{
    // The cache is keyed by the exact expression text, so texts that differ only in spacing
    // compile separately.
    auto it = m_compiled.constFind(expression);
    if (it == m_compiled.constEnd()) {
        // Texts built per row would grow the cache without end.
        if (m_compiled.size() > 4096)
            m_compiled.clear();
        it = m_compiled.insert(expression, std::make_shared<const Expression>(Expression::compile(expression, functions())));
    }
    // The shared_ptr is copied before evaluating. A function in the expression may call
    // evaluateText again, and that call may insert or clear entries; the copy keeps this
    // expression alive during that.
    const std::shared_ptr<const Expression> compiled = it.value();
    return compiled->evaluate(*this);
}

void AggregateAccumulator::add(const ReportValue &v)
{
    // Nulls change neither the count nor any total.
    if (v.isNull())
        return;
    ++m_count;
    switch (m_kind) {
    case AggregateKind::Count: break;
    case AggregateKind::Sum:
    case AggregateKind::Avg:
        // Whole numbers are summed exactly until the first non-integer value. An int64 overflow
        // falls through to the floating sum.
        if (v.type() == ReportValue::Type::Integer && !m_anyFloat) {
            std::int64_t r = 0;
            if (!__builtin_add_overflow(m_intSum, v.toInt(), &r)) {
                m_intSum = r;
                break;
            }
        }
        // On the first switch, the integer total so far moves into the floating sum once. Example:
        // 3 and 4 give intSum 7; then 1.5 gives floatSum 7 + 1.5 = 8.5, and every later value,
        // integer or not, goes to floatSum.
        if (!m_anyFloat) {
            m_anyFloat = true;
            m_floatSum.add(static_cast<double>(m_intSum));
        }
        m_floatSum.add(v.toDouble());
        break;
    case AggregateKind::Min:
        // The first non-null value becomes the best; after that, only a strictly smaller value
        // replaces it.
        if (m_best.isNull() || compareValues(v, m_best) < 0)
            m_best = v;
        break;
    case AggregateKind::Max:
        if (m_best.isNull() || compareValues(v, m_best) > 0)
            m_best = v;
        break;
    }
}

ReportValue AggregateAccumulator::result() const
{
    switch (m_kind) {
    case AggregateKind::Count: return ReportValue::integer(m_count);
    // A SUM over no values is integer 0, not null.
    case AggregateKind::Sum: return m_anyFloat ? ReportValue::number(m_floatSum.value()) : ReportValue::integer(m_intSum);
    case AggregateKind::Avg:
        // AVG over no non-null values is null.
        if (m_count == 0)
            return {};
        // Example: 2, 3 and 4 give 9 / 3 = 3.0, always returned as a number, not an integer.
        return ReportValue::number((m_anyFloat ? m_floatSum.value() : static_cast<double>(m_intSum)) / static_cast<double>(m_count));
    case AggregateKind::Min:
    case AggregateKind::Max: return m_best;
    }
    return {};
}

} // namespace tallyon::report

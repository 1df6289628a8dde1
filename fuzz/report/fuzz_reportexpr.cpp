// Arbitrary text as the content of a report text object: compiled and
// evaluated with a few names and rows, the report function library
// registered; it must give a text or throw ReportError (ExpressionError
// included), never crash or hang.
#include "evalcontext.h"
#include "expression.h"
#include "functionlibrary.h"
#include "functionregistry.h"
#include "reporterror.h"

#include <cstdint>

namespace {

using namespace tallyon::report;

class FuzzContext : public EvalContext {
public:
    const FunctionRegistry &functions() const override
    {
        static const FunctionRegistry registry = standardFunctionRegistry();
        return registry;
    }
    ReportValue valueOf(QStringView name) override
    {
        if (name.compare(QStringLiteral("amount"), Qt::CaseInsensitive) == 0)
            return ReportValue::number(m_row * 1.25);
        if (name.compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0)
            return ReportValue::text(QStringLiteral("王小明"));
        if (name.compare(QStringLiteral("day"), Qt::CaseInsensitive) == 0)
            return ReportValue::dateTime(45000.5);
        throw ReportError(QStringLiteral("unknown"));
    }
    ReportValue fieldValue(QStringView, QStringView field) override { return valueOf(field); }
    ReportValue aggregate(AggregateKind kind, const std::function<ReportValue()> &perRow) override
    {
        AggregateAccumulator acc(kind);
        for (m_row = 0; m_row < 5; ++m_row)
            perRow ? acc.add(perRow()) : acc.addRow();
        m_row = 0;
        return acc.result();
    }

private:
    int m_row = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    FuzzContext context;
    try {
        const TextTemplate t = TextTemplate::compile(text, context.functions());
        (void)t.evaluate(context);
    } catch (const ReportError &) {
    }
    return 0;
}

// Evaluating report expressions with the function library registered, for
// the tests of the library.
#pragma once

#include "evalcontext.h"
#include "expression.h"
#include "functionlibrary.h"
#include "functionregistry.h"

#include <QHash>
#include <QString>

#include <ostream>

namespace tallyon::report::test {

/// The standard registry (the core functions and the library's), made once
/// for the tests and never changed.
inline const FunctionRegistry &libraryRegistry()
{
    static const FunctionRegistry r = standardFunctionRegistry();
    return r;
}

/// Variables only; any other name is a report error, as in a template.
class VariableContext : public EvalContext {
public:
    QHash<QString, ReportValue> variables;
    /// The run's QR link key (empty: the shared key).
    QString key;

    const FunctionRegistry &functions() const override { return libraryRegistry(); }
    QString linkKey() const override { return key; }

    ReportValue valueOf(QStringView name) override
    {
        const auto it = variables.constFind(name.toString());
        if (it == variables.constEnd())
            throw ReportError(QStringLiteral("未知的名称 ") + name.toString());
        return it.value();
    }
    ReportValue fieldValue(QStringView dataSet, QStringView) override
    {
        throw ReportError(QStringLiteral("未知的数据集 ") + dataSet.toString());
    }
};

/// A value with its type, as the tables spell results: 'text', 12 (whole
/// number), f:1.5 (floating point), True/False, d:2024-02-29 (date-time),
/// null.
inline QString describe(const ReportValue &v)
{
    switch (v.type()) {
    case ReportValue::Type::Text:
        return QLatin1Char('\'') + v.toText() + QLatin1Char('\'');
    case ReportValue::Type::Float:
        return QStringLiteral("f:") + v.toText();
    case ReportValue::Type::DateTime:
        return QStringLiteral("d:") + v.toText();
    case ReportValue::Type::Null:
        return QStringLiteral("null");
    default:
        return v.toText();
    }
}

inline ReportValue evaluate(const QString &expression, EvalContext &context)
{
    return Expression::compile(expression, libraryRegistry()).evaluate(context);
}

inline ReportValue evaluate(const QString &expression)
{
    VariableContext context;
    return evaluate(expression, context);
}

} // namespace tallyon::report::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

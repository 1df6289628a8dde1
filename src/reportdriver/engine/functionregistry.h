// FunctionRegistry: the functions expressions can call. A function receives
// its arguments unevaluated, as texts and as compiled expressions, and
// evaluates those it uses in the current context (IIF evaluates one branch;
// the report function library parses some arguments itself).
#pragma once

#include "reportvalue.h"

#include <QString>
#include <QStringView>

#include <deque>
#include <functional>
#include <vector>

namespace tallyon::report {

class EvalContext;
class Expression;

/// One call of a registered function, handed to its body.
class FunctionCall {
public:
    FunctionCall(EvalContext &context, const std::vector<QString> &texts,
                 const std::vector<const Expression *> &args)
        : m_context(context), m_texts(texts), m_args(args)
    {
    }
    /// Number of arguments the template wrote.
    int argCount() const { return static_cast<int>(m_texts.size()); }
    /// The i-th argument's text as written (trimmed); "" when the template
    /// gave fewer arguments.
    QString argText(int i) const;
    /// Evaluates the i-th argument in the current context (its compiled
    /// form: no parsing per call); null when the template gave fewer.
    /// Throws ReportError when the evaluation fails.
    ReportValue arg(int i) const;
    /// Evaluates any expression text in the current context.
    ReportValue evaluate(const QString &expression) const;
    EvalContext &context() const { return m_context; }

private:
    EvalContext &m_context;
    const std::vector<QString> &m_texts;
    const std::vector<const Expression *> &m_args;
};

/// The body of a function; throws ReportError for a report error.
using FunctionBody = std::function<ReportValue(const FunctionCall &)>;

struct FunctionInfo {
    QString name;        ///< as registered; matched in any letter case
    QString category;    ///< "字符串", "数学", "日期/时间", "其它"...
    QString description; ///< call pattern, "|", text (the designer shows it)
    int minArgs = 0;
    int maxArgs = 3;
    FunctionBody body;
    /// False for another name of a listed function: it is called like the
    /// function, but the designer's list shows the function only once.
    bool listed = true;
};

/// Registered functions in registration order, found by name in any case.
/// A registry is an ordinary object: whoever prepares reports builds one
/// (coreFunctionRegistry(), or the library's standard registry) and hands it
/// to each run; it is filled before expressions are compiled with it and
/// read only afterwards.
class FunctionRegistry {
public:
    /// Adds a function; one of the same name (any case) is replaced in place.
    void add(FunctionInfo info);
    /// The function of that name (any case) or nullptr. The pointer stays
    /// valid for the registry's life.
    const FunctionInfo *find(QStringView name) const;
    /// Every function in registration order.
    std::vector<const FunctionInfo *> functions() const;

private:
    std::deque<FunctionInfo> m_functions;
};

/// Adds the core functions (STR, FORMATFLOAT, FORMATDATETIME, COPY, LENGTH,
/// POS, TRIM, UPPERCASE, LOWERCASE, ROUND, INT, FRAC, DATE, TIME, NOW, IIF,
/// and FIELDCOUNT, FIELDNAME(n), FIELDVALUE(n) over the data's fields)
/// to a registry.
void registerCoreFunctions(FunctionRegistry &registry);

/// A new registry holding the core functions only.
FunctionRegistry coreFunctionRegistry();

} // namespace tallyon::report

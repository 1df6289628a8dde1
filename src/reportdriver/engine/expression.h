// Expression: an expression text compiled once into a tree and evaluated
// many times; TextTemplate: an object's content with literal text and
// [expression] parts.
#pragma once

#include "reporterror.h"
#include "reportvalue.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace tallyon::report {

class EvalContext;
class FunctionRegistry;
struct ExprNode;

/// The language (docs/report-template.md): literals 12, 1.5, 'text' ('' is
/// a quote); names of fields and variables, bare (letters of any script,
/// digits, _ and #), in brackets [any name] or qualified frdbMaster."field";
/// + - * / (text + anything concatenates), comparisons = <> < > <= >=,
/// AND OR NOT, unary minus, parentheses; function calls NAME(a, b, c);
/// SUM/COUNT/AVG/MIN/MAX aggregates; PAGE#, TOTALPAGES, LINE#. Names and
/// keywords in any letter case.
class Expression {
public:
    /// Compiles text. Throws ExpressionError with the position of the fault
    /// (an unknown function, a missing parenthesis, nesting deeper than
    /// kMaxDepth...). Functions are looked up in registry at compile time.
    static Expression compile(const QString &text, const FunctionRegistry &registry);

    /// Evaluates in a context. Throws ReportError for a failed evaluation
    /// (an unknown name, a division by zero, a text that is not a number).
    ReportValue evaluate(EvalContext &context) const;

    const QString &text() const { return m_text; }
    bool usesAggregate() const { return m_usesAggregate; }
    bool usesTotalPages() const { return m_usesTotalPages; }

    /// Nesting of parentheses, calls and operators allowed in one expression.
    static constexpr int kMaxDepth = 256;

    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

private:
    friend struct ExprParser;
    QString m_text;
    std::unique_ptr<ExprNode> m_root;
    bool m_usesAggregate = false;
    bool m_usesTotalPages = false;
};

/// The content of a text object: literal runs and [expression] parts. A
/// bracket inside an expression (a [bracketed name], a quoted text) does not
/// end it. An unclosed "[" is a compile error at its position.
class TextTemplate {
public:
    struct Part {
        QString literal;                    ///< used when expression is null
        std::shared_ptr<Expression> expression;
    };

    static TextTemplate compile(const QString &content, const FunctionRegistry &registry);

    /// The text with every part evaluated; format turns each value into
    /// text (the object's display format); an empty format function uses
    /// ReportValue::toText.
    QString evaluate(EvalContext &context, const std::function<QString(const ReportValue &)> &format = {}) const;
    /// Whether the content is exactly one [expression] part.
    bool isSingleExpression() const;
    bool isConstant() const;
    bool usesAggregate() const;
    bool usesTotalPages() const;
    const std::vector<Part> &parts() const { return m_parts; }

private:
    std::vector<Part> m_parts;
};

} // namespace tallyon::report

// Markdown reference of the report functions.
#include "functionreference.h"

#include "evalcontext.h"
#include "expression.h"
#include "functionlibrary.h"
#include "functionregistry.h"
#include "reporterror.h"

namespace tallyon::report {
namespace {

/// Examples use literals only: any name they read is a mistake.
class LiteralContext : public EvalContext {
public:
    explicit LiteralContext(const FunctionRegistry &functions) : m_functions(functions) {}
    const FunctionRegistry &functions() const override { return m_functions; }
    ReportValue valueOf(QStringView name) override
    {
        throw ReportError(QStringLiteral("example reads a name: ") + name.toString());
    }
    ReportValue fieldValue(QStringView dataSet, QStringView field) override
    {
        throw ReportError(QStringLiteral("example reads a field: ") + dataSet.toString() + QLatin1Char('.') +
                          field.toString());
    }

private:
    const FunctionRegistry &m_functions;
};

QString escaped(QString s)
{
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    s.replace(QLatin1Char('*'), QStringLiteral("\\*"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return s;
}

QString code(const QString &s)
{
    // No example, pattern or value of ours holds a backtick or, in the
    // summary table, a "|".
    return QLatin1Char('`') + s + QLatin1Char('`');
}

QString shown(const ReportValue &v)
{
    switch (v.type()) {
    case ReportValue::Type::Text:
        return v.toText().isEmpty() ? QStringLiteral("an empty text") : QStringLiteral("the text ") + code(v.toText());
    case ReportValue::Type::DateTime:
        return QStringLiteral("the date ") + code(v.toText());
    case ReportValue::Type::Null:
        return QStringLiteral("null");
    case ReportValue::Type::Boolean:
        return QStringLiteral("yes/no ") + code(v.toText());
    default:
        return QStringLiteral("the number ") + code(v.toText());
    }
}

} // namespace

QString functionReferenceMarkdown(const FunctionRegistry &registry)
{
    QString out;
    out += QStringLiteral("# Report functions\n\n"
                          "<!-- Generated from the function registry by functionReferenceMarkdown(); the test\n"
                          "     ReportFunctionReference.PageMatchesTheRegistry fails when this page differs and\n"
                          "     rewrites it when run with TALLYON_UPDATE_DOCS=1. Do not edit by hand. -->\n\n"
                          "Templates can call these functions in any expression, beside the engine's core\n"
                          "functions (docs/report-template.md). Names match in any letter case; the names are\n"
                          "the registered ones, so the year and days-per-month functions are `INCYEAY` and\n"
                          "`DAYSPEfrONTH`, with `INCYEAR` and `DAYSPERMONTH` as aliases. A call may give\n"
                          "fewer than three arguments; the missing ones are empty. Arguments are handed over\n"
                          "unevaluated and each function evaluates the ones it uses.\n\n"
                          "Text positions and lengths count characters (a Chinese character is one), never\n"
                          "bytes. Counts and positions are 32-bit whole numbers; a text that is not a number\n"
                          "where one is needed, a date outside 0001-01-01 to 9999-12-31 and a result longer\n"
                          "than 8,388,608 characters are report errors naming the function. Positions outside\n"
                          "a text give shorter or empty texts, never errors. Dates are day numbers (days since\n"
                          "1899-12-30, the time of day as the fraction); the short date format is yyyy-MM-dd.\n\n"
                          "The \"Designer text\" is what the designer's function list shows: the call pattern,\n"
                          "then the description.\n\n"
                          "| No. | Name | Category | Call pattern |\n|---|---|---|---|\n");
    const QStringList names = functionLibraryNames();
    const auto &docs = functionLibraryDocs();
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const FunctionInfo *f = registry.find(docs[i].name);
        if (!f)
            throw ReportError(QStringLiteral("function %1 is not registered").arg(docs[i].name));
        const int bar = f->description.indexOf(QLatin1Char('|'));
        const QString pattern = bar < 0 ? QString() : f->description.left(bar).trimmed();
        out += QStringLiteral("| %1 | [%2](#%3) | %4 | %5 |\n")
                   .arg(i)
                   .arg(f->name, f->name.toLower(), f->category, pattern.isEmpty() ? QString() : code(pattern));
    }
    out += QStringLiteral("\nAliases: ");
    QStringList aliases;
    for (const QString &n : names) {
        if (isFunctionLibraryAlias(n))
            aliases << code(n);
    }
    out += aliases.join(QStringLiteral(", ")) + QStringLiteral(".\n");

    LiteralContext context(registry);
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const FunctionDoc &d = docs[i];
        const FunctionInfo *f = registry.find(d.name);
        const int bar = f->description.indexOf(QLatin1Char('|'));
        const QString pattern = bar < 0 ? QString() : f->description.left(bar).trimmed();
        const QString text = (bar < 0 ? f->description : f->description.mid(bar + 1)).trimmed();
        const Expression example = Expression::compile(d.example, registry);
        const ReportValue value = example.evaluate(context);
        out += QStringLiteral("\n## %1\n\n").arg(f->name);
        out += QStringLiteral("- Number: %1; category: %2\n").arg(i).arg(f->category);
        out += QStringLiteral("- Designer text: %1%2\n")
                   .arg(pattern.isEmpty() ? QString() : code(pattern) + QStringLiteral(" — "), escaped(text));
        out += QStringLiteral("- Arguments: %1\n").arg(escaped(d.arguments));
        out += QStringLiteral("- Result: %1\n").arg(escaped(d.result));
        out += QStringLiteral("- Example: %1 gives %2\n").arg(code(d.example), shown(value));
    }
    return out;
}

} // namespace tallyon::report

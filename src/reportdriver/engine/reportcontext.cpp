// The evaluation context of one run.
#include "reportcontext.h"

#include "clientdataset.h"
#include "functionregistry.h"
#include "reporterror.h"

#include <QRegularExpression>
#include <QSet>

namespace tallyon::report::render {

// An invalid time falls back to the current time, captured once here, so every use of now() in the
// run can see the same moment.
ReportContext::ReportContext(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables,
                             const FunctionRegistry &functions, const QDateTime &now, const QString &linkKey)
    : m_data(data), m_registry(functions), m_now(now.isValid() ? now : QDateTime::currentDateTime()), m_linkKey(linkKey)
{
    // Field names are stored lower-cased and every lookup lower-cases its key, which makes names
    // case-insensitive.
    for (int i = 0; i < m_data.fieldCount(); ++i)
        m_fieldIndex.insert(QString::fromStdString(m_data.field(i).name).toLower(), i);
    for (const Variable &v : tpl.variables) {
        if (!v.isCategory())
            m_variables.insert(v.name.toLower(), {v.name, v.value});
    }
    QSet<QString> seen;
    // The caller's variables are inserted after the template's; among the caller's entries only
    // the first of each trimmed, lower-cased name is taken, and empty names are skipped.
    for (const auto &[name, value] : variables) {
        const QString key = name.trimmed().toLower();
        if (key.isEmpty() || seen.contains(key))
            continue; // the first line of a name counts
        seen.insert(key);
        m_variables.insert(key, {name.trimmed(), value});
    }
}

bool ReportContext::variablesUseTotalPages() const
{
    for (const VariableEntry &v : m_variables) {
        // A plain text search: TOTALPAGES anywhere in a value counts, even inside a quoted text.
        if (v.value.contains(QStringLiteral("TOTALPAGES"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

ReportValue ReportContext::valueOf(QStringView name)
{
    const QString key = name.toString().toLower();
    // Fields are looked up before variables, so a field hides a variable of the same name.
    if (const auto it = m_fieldIndex.constFind(key); it != m_fieldIndex.constEnd())
        return fieldAt(it.value());
    if (auto it = m_variables.find(key); it != m_variables.end())
        return variableValue(it.value());
    throw ReportError(QStringLiteral("未知的字段或变量 \"%1\"").arg(name.toString().left(60)));
}

ReportValue ReportContext::fieldValue(QStringView dataSet, QStringView field)
{
    // Only the master data set's name is accepted as a qualifier; any other throws.
    if (dataSet.compare(QStringView(kMasterDataSet), Qt::CaseInsensitive) != 0)
        throw ReportError(QStringLiteral("未知的数据集 \"%1\"").arg(dataSet.toString().left(60)));
    const auto it = m_fieldIndex.constFind(field.toString().toLower());
    if (it == m_fieldIndex.constEnd())
        throw ReportError(QStringLiteral("数据中没有字段 \"%1\"").arg(field.toString().left(60)));
    return fieldAt(it.value());
}

int ReportContext::fieldCount() const
{
    // An inactive data set reports no fields, so FIELDCOUNT gives 0 and FIELDNAME gives empty
    // text.
    return m_data.isActive() ? m_data.fieldCount() : 0;
}

QString ReportContext::fieldName(int i) const
{
    return i >= 0 && i < fieldCount() ? QString::fromStdString(m_data.field(i).name) : QString();
}

/// Running totals: a data band asks for the same aggregate over one
/// more row each time; the rows already counted are not counted again.
ReportValue ReportContext::aggregate(AggregateKind kind, const void *key, const std::function<ReportValue()> &perRow)
{
    Running &run = m_running[key];
    // The cached total starts over when its range begins elsewhere, its end has shrunk, or it was
    // built for another kind; otherwise it is extended.
    if (!run.acc || run.begin != cursor.aggBegin || run.end > cursor.aggEnd || run.kind != kind) {
        run.acc = std::make_shared<AggregateAccumulator>(kind);
        run.kind = kind;
        run.begin = cursor.aggBegin;
        run.end = cursor.aggBegin;
    }
    const int saved = cursor.row;
    try {
        // Only new rows are added: with rows 0..2 already counted and aggEnd now 5, rows 3 and 4
        // are visited, with cursor.row set to each so perRow reads that row's fields.
        for (; run.end < cursor.aggEnd; ++run.end) {
            cursor.row = run.end;
            if (perRow)
                run.acc->add(perRow());
            else
                run.acc->addRow();
        }
    } catch (...) {
        cursor.row = saved;
        // On an error the partial accumulator is dropped so the next call counts from the range
        // start again, and the row is restored before rethrowing.
        run.acc.reset();
        throw;
    }
    cursor.row = saved;
    return run.acc->result();
}

ReportValue ReportContext::aggregate(AggregateKind kind, const std::function<ReportValue()> &perRow)
{
    // Without a key nothing is cached: every call walks the whole range aggBegin..aggEnd again.
    AggregateAccumulator acc(kind);
    const int saved = cursor.row;
    for (int r = cursor.aggBegin; r < cursor.aggEnd; ++r) {
        cursor.row = r;
        if (perRow)
            acc.add(perRow());
        else
            acc.addRow();
    }
    cursor.row = saved;
    return acc.result();
}

ReportValue ReportContext::fieldAt(int field) const
{
    // A cursor outside the data, before the first row or past the last, gives a null value instead
    // of an error.
    if (cursor.row < 0 || cursor.row >= m_data.recordCount())
        return {};
    return ReportValue::fromCell(m_data.valueAt(cursor.row, field), m_data.field(field).type);
}

ReportValue ReportContext::variableValue(VariableEntry &v)
{
    // busy stays set while the variable's expression is evaluated, so reaching it again through
    // any chain of variables is reported as a cycle.
    if (v.busy)
        throw ReportError(QStringLiteral("变量 \"%1\" 循环引用了自己").arg(v.name));
    const QString trimmed = v.value.trimmed();
    if (trimmed.isEmpty())
        return ReportValue::text(QString());
    // A bare word that names nothing (是, an unquoted shop name) is its
    // text: page setup and older templates store such values.
    static const QRegularExpression bareWord(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
    // A single word that is no field, variable, function or true/false/null is returned as its own
    // text; for example a value of 是 gives the text 是 without compiling.
    if (bareWord.match(trimmed).hasMatch() && !m_fieldIndex.contains(trimmed.toLower()) &&
        !m_variables.contains(trimmed.toLower()) && !m_registry.find(trimmed)) {
        static const QStringList keywords = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("null")};
        if (!keywords.contains(trimmed.toLower()))
            return ReportValue::text(trimmed);
    }
    // The expression is compiled lazily on first use and cached in the entry; a failure is
    // remembered too, so it is never retried.
    if (!v.compiled && !v.compileFailed) {
        try {
            v.compiled = std::make_shared<Expression>(Expression::compile(v.value, m_registry));
        } catch (const ExpressionError &) {
            // A value that is no expression (a bare word such as 是) is its text.
            v.compileFailed = true;
        }
    }
    if (v.compileFailed)
        return ReportValue::text(v.value);
    // A long chain of variables naming each other would exhaust the stack.
    if (m_variableDepth >= 256)
        throw ReportError(QStringLiteral("变量 \"%1\" 引用的变量层次过深（最多 256 层）").arg(v.name));
    v.busy = true;
    ++m_variableDepth;
    try {
        ReportValue r = v.compiled->evaluate(*this);
        // busy and the depth counter are restored on both the normal and the throwing path, so a
        // failed evaluation does not leave the variable marked as in use.
        v.busy = false;
        --m_variableDepth;
        return r;
    } catch (...) {
        v.busy = false;
        --m_variableDepth;
        throw;
    }
}
} // namespace tallyon::report::render

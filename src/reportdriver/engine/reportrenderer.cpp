// The banded renderer: runs the template's bands over the data and lays
// them out on pages as display lists. A run compiles the template
// (reportcompile), evaluates in its own context (reportcontext), lays out
// bands (reportlayout) and places them on pages (reportpaginator).
#include "reportrenderer.h"

#include "clientdataset.h"
#include "dataerror.h"
#include "functionregistry.h"
#include "reportcompile.h"
#include "reportcontext.h"
#include "reporterror.h"
#include "reportpaginator.h"

namespace tallyon::report {
namespace {

/// Orders the data by the template's sort field (descending) as index "px".
void applySortField(const ReportTemplate &tpl, ClientDataSet &data)
{
    const QString fields = sortFieldList(tpl);
    if (fields.isEmpty())
        return;
    try {
        data.addIndex("px", fields.toStdString(), true);
        data.setIndexName("px");
    } catch (const DataError &e) {
        throw ReportError(QStringLiteral("排序字段 \"%1\" 无法使用：%2").arg(fields, QString::fromStdString(e.what())));
    }
}

PreparedReport prepareWith(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables,
                           const RenderOptions &options, const FunctionRegistry &functions)
{
    const bool hideLines = options.hideTableLines.value_or(hideLinesSwitch(tpl).value_or(false));
    render::ReportContext context(tpl, data, variables, functions, options.now, options.linkKey);
    if (options.applySortField)
        applySortField(tpl, data);
    render::CompiledReport compiled = render::compileReport(tpl, functions, hideLines);
    if (context.variablesUseTotalPages()) {
        compiled.usesTotalPages = true;
        compiled.totalsAffectLayout = true;
    }
    return render::Paginator(context, compiled, data, options).run(tpl.properties.twoPass);
}

} // namespace

PreparedReport prepareReport(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables,
                             const RenderOptions &options)
{
    if (tpl.pages.empty())
        throw ReportError(QStringLiteral("模板中没有页"));
    if (options.registry)
        return prepareWith(tpl, data, variables, options, *options.registry);
    const FunctionRegistry core = coreFunctionRegistry();
    return prepareWith(tpl, data, variables, options, core);
}

} // namespace tallyon::report

// The reference page of the report functions (docs/report-functions.md),
// written from the registry's own names, categories and descriptions, so
// that the page and the library cannot drift apart.
#pragma once

#include <QString>

namespace tallyon::report {

class FunctionRegistry;

/// The page in Markdown: every function of the library as registered in
/// registry (which must hold registerFunctionLibrary's functions), with its
/// category, designer text, arguments, result and an example together with
/// the value the example gives when evaluated now. Throws ReportError when
/// a library function is missing from registry or an example fails.
QString functionReferenceMarkdown(const FunctionRegistry &registry);

} // namespace tallyon::report

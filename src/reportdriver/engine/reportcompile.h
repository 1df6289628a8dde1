// Compiling a template for a run: every band's objects with their texts
// compiled against the run's functions, pictures decoded, and each page's
// bands sorted into their roles. Part of the renderer (reportrenderer.h).
#pragma once

#include "expression.h"
#include "reporttemplate.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace tallyon::report {

class FunctionRegistry;

namespace render {

struct CompiledObject {
    const ReportObject *object = nullptr;
    const Band *band = nullptr;
    TextTemplate content;
    bool noFrame = false;
    bool deferTotals = false;
    std::shared_ptr<const QImage> picture;
    int font = 0;
};

struct CompiledBand {
    const Band *band = nullptr;
    std::vector<CompiledObject> objects;
    std::shared_ptr<Expression> condition;
};

struct CompiledPage {
    const ReportPage *page = nullptr;
    const CompiledBand *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr,
                       *columnHeader = nullptr, *columnFooter = nullptr, *masterHeader = nullptr, *masterData = nullptr,
                       *masterFooter = nullptr;
    std::vector<const CompiledBand *> groupHeaders; ///< outer to inner
    std::vector<const CompiledBand *> groupFooters; ///< outer to inner (nullptr where none)
    std::vector<CompiledBand> bands;
};

struct CompiledReport {
    std::vector<CompiledPage> pages;
    /// Some text or group condition shows TOTALPAGES.
    bool usesTotalPages = false;
    /// The page count may change the layout (not only deferred page
    /// header/footer texts), so the report runs twice.
    bool totalsAffectLayout = false;
};

/// Compiles tpl's pages (which must outlive the result). With hideLines the
/// objects tagged to vanish without table lines are left out and those
/// tagged to lose their frame lose it. Throws ReportError for a text object
/// or group condition that does not compile.
CompiledReport compileReport(const ReportTemplate &tpl, const FunctionRegistry &functions, bool hideLines);

/// A band's name, or its kind where it has none (for messages).
QString bandLabel(const Band &b);

} // namespace render
} // namespace tallyon::report

// ReportRenderer: prepares a report from a template, the data (a client
// dataset) and the caller's variables into device-independent pages.
#pragma once

#include "displaylist.h"
#include "reporttemplate.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tallyon {
class ClientDataSet;
}

namespace tallyon::report {

class FunctionRegistry;

/// The caller's variables: name and value (an expression text), in order.
/// When a name occurs twice the first value counts.
using VariableList = std::vector<std::pair<QString, QString>>;

struct RenderOptions {
    /// The table-line switch: nullopt takes it from the template ("不打印表线"
    /// trimmed equal to "是"), absent variable meaning false. The driver
    /// passes its own (sticky) switch.
    std::optional<bool> hideTableLines;
    /// Orders the data by the template's "排序字段" (descending).
    bool applySortField = true;
    /// Called per prepared page: one pass with the page number; two passes
    /// only in the final pass, with page × 100 / total pages (a percentage).
    std::function<void(int)> progress;
    /// Preparation stops with a ReportError beyond this many pages.
    int maxPages = 5000;
    /// "Now" for NOW/DATE/TIME; invalid: the clock.
    QDateTime now;
    /// The functions this run's expressions may call; nullptr: the core
    /// functions only (a registry made for the run).
    const FunctionRegistry *registry = nullptr;
    /// The QR link key DES uses where a template writes no key; empty: the
    /// shared default key.
    QString linkKey;
};

/// Prepares the report. data is read (and, with a sort field, indexed as
/// "px"); variables are applied over the template's own. Throws ReportError
/// for an expression that fails to compile or evaluate, a sort field the
/// data lack, a band taller than the page that cannot be split, or more
/// pages than options.maxPages. Two passes run when the template asks for
/// them or uses TOTALPAGES.
PreparedReport prepareReport(const ReportTemplate &tpl, ClientDataSet &data, const VariableList &variables,
                             const RenderOptions &options = {});

} // namespace tallyon::report

// DesignPreview: the report as the current design prepares it with the
// caller's data and variables, inside the designer. A failure (an
// expression that cannot be evaluated, a missing sort field) is shown in
// the window instead of the pages.
#pragma once

#include "displaylist.h"
#include "reportrenderer.h"

#include <QDialog>

#include <optional>

class QLabel;
class QScrollArea;

namespace tallyon {
struct DataPacket;
}

namespace tallyon::designer {

class DesignPreview : public QDialog {
    Q_OBJECT
public:
    /// functions and linkKey: what the run is handed (report::RenderOptions).
    DesignPreview(const report::ReportTemplate &tpl, const DataPacket &data, const report::VariableList &variables,
                  const report::FunctionRegistry &functions, const QString &linkKey, QWidget *parent = nullptr);

    /// Number of prepared pages (0 when preparing failed).
    int pageCount() const;
    /// The message of a failure, empty when the pages were prepared.
    QString failure() const { return m_failure; }

private:
    std::optional<report::PreparedReport> m_report;
    QString m_failure;
    QLabel *m_status;
    QScrollArea *m_scroll;
};

} // namespace tallyon::designer

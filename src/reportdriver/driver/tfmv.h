// TfmV: the preview window the driver lays over its caller's control: the
// preview control frPreview1 and the table-line switch that sticks with the
// window.
#pragma once

#include "pagewellapi.h"

#include <QWidget>

namespace tallyon::report {
class FunctionRegistry;
}

namespace tallyon::pagewell {

class ReportPreview;

class TfmV : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool hideLines READ hideLines)
public:
    /// A borderless white window, named "fmV"; a child of parent when one
    /// is given.
    explicit TfmV(QWidget *parent = nullptr);
    ~TfmV() override;

    ReportPreview *preview() const { return m_preview; }
    /// The table-line switch of the report shown last (false at first).
    bool hideLines() const { return m_hideLines; }

    /// Prepares and shows a report: the data packet is loaded (the order of
    /// an earlier report dropped), the template read, the table-line switch
    /// taken from the template when it has "不打印表线" (kept otherwise),
    /// the data ordered by "排序字段" and the caller's variables applied
    /// over the template's. Throws std::exception (DataError, ReportError)
    /// before anything shown changes.
    /// functions and linkKey are what the run's expressions call and DES's
    /// default key (see report::RenderOptions).
    void showReport(const QByteArray &tpl, const QByteArray &data, const Variables *vars, ProgressProc progress,
                    const report::FunctionRegistry &functions, const QString &linkKey);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    ReportPreview *m_preview;
    bool m_hideLines = false;
};

} // namespace tallyon::pagewell

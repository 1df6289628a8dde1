// The preview window: prepares a report and hands the pages to frPreview1.
#include "tfmv.h"

#include "clientdataset.h"
#include "driverrules.h"
#include "functionregistry.h"
#include "reportpreview.h"
#include "reportrenderer.h"
#include "templateio.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace tallyon::pagewell {

// The preview widget is created with this window as its Qt parent, so it is destroyed together
// with the window.
TfmV::TfmV(QWidget *parent) : QWidget(parent), m_preview(new ReportPreview(this))
{
    setObjectName(QStringLiteral("fmV"));
    setWindowTitle(QStringLiteral("fmV"));
    // Closing the window deletes the object, so a caller must not use its TfmV pointer after a
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(13);
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
}

TfmV::~TfmV() = default;

void TfmV::showReport(const QByteArray &tpl, const QByteArray &data, const Variables *vars, ProgressProc progress,
                      const report::FunctionRegistry &functions, const QString &linkKey)
{
    // Everything is read and prepared aside; the window changes only when
    // the report is ready, so a failure leaves the last report in view.
    ClientDataSet dbMasterData;
    // Loading the data and reading the template can both throw before any member changes.
    loadDataPacket(dbMasterData, data);
    const report::ReportTemplate t = report::readTemplate(tpl);
    // The new table-line switch is only computed here. It is stored at the end, after
    // prepareReport has succeeded.
    const bool hide = nextHideLines(t, m_hideLines);

    report::RenderOptions options;
    options.hideTableLines = hide;
    options.applySortField = true;
    options.registry = &functions;
    options.linkKey = linkKey;
    // The progress callback is wrapped only when one is given; otherwise options.progress stays
    // empty.
    if (progress)
        options.progress = [progress](int n) { progress(n); };
    auto prepared = std::make_shared<report::PreparedReport>(
        report::prepareReport(t, dbMasterData, uniqueVariables(vars), options));

    // These two assignments run only after preparation succeeds, so an exception anywhere above
    // leaves both the switch and the shown report unchanged.
    m_hideLines = hide;
    m_preview->setReport(std::move(prepared));
}

bool TfmV::event(QEvent *event)
{
    // The custom kill event destroys the window through deleteLater, which defers deletion to the
    // event loop. Returning true marks the event as handled.
    if (event->type() == QEvent::Type(kKillPreviewEvent)) {
        deleteLater();
        return true;
    }
    return QWidget::event(event);
}

void TfmV::closeEvent(QCloseEvent *event)
{
    // Accepting lets every close go ahead; together with WA_DeleteOnClose this deletes the window.
    event->accept();
}

} // namespace tallyon::pagewell

// The entries of libpagewell.so with C linkage, and the library's state
// between calls: the printer, the designer and what every report it prepares
// is handed (the functions templates call and the QR link key).
#include "pagewellapi.h"

#include "clientdataset.h"
#include "designtemplate.h"
#include "driverrules.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "reportpainter.h"
#include "reportpreview.h"
#include "reportrenderer.h"
#include "templatefile.h"
#include "templateio.h"
#include "tfmsetpgsize.h"
#include "tfmv.h"

#ifdef TALLYON_HAVE_REPORT_FUNCTIONS
#include "functionlibrary.h"
#endif

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

#include <type_traits>

using namespace tallyon;
using namespace tallyon::pagewell;

namespace {

/// What the program has set through the entries, kept between its calls
/// as the C interface requires: the functions and link key every run gets,
/// the printer of PrintFRP2 and the installed designer. Everything runs on
/// the user-interface thread.
struct Session {
    report::FunctionRegistry functions;
    QString linkKey; ///< empty: the shared key
    QString printer;
};

Session &session()
{
    static Session s{
#ifdef TALLYON_HAVE_REPORT_FUNCTIONS
        report::standardFunctionRegistry(),
#else
        report::coreFunctionRegistry(),
#endif
        {}, {}};
    return s;
}

/// The designer DesgnFRP opens unless the program installs another: this
/// library's, with the session's functions and link key.
bool designInSession(const QByteArray &templateXml, const QByteArray &data, const QList<QPair<QString, QString>> &variables,
                     QByteArray &edited)
{
    return designer::runDesignerWith(session().functions, session().linkKey, templateXml, data, variables, edited);
}

DesignerProc g_designer = &designInSession;

TfmV *previewOf(QWidget *form)
{
    return qobject_cast<TfmV *>(form);
}

QByteArray bytesOf(const QByteArray *b)
{
    return b ? *b : QByteArray();
}

} // namespace

extern "C" {

Q_DECL_EXPORT QWidget *ShowFRP(const QByteArray *tpl, const QByteArray *data, QWidget *parent, QPointer<QWidget> *form,
                               ProgressProc onProgress, const Variables *vars)
{
    if (!parent) {
        // A modal window of its own that is gone before the call returns.
        QDialog dialog(QApplication::activeWindow());
        dialog.setObjectName(QStringLiteral("fmVModal"));
        dialog.setWindowTitle(QStringLiteral("预览"));
        dialog.resize(820, 900);
        auto *layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *window = new TfmV(&dialog);
        layout->addWidget(window);
        window->showReport(bytesOf(tpl), bytesOf(data), vars, onProgress, session().functions, session().linkKey);
        dialog.exec();
        if (form)
            *form = nullptr;
        return nullptr;
    }
    TfmV *window = form ? previewOf(form->data()) : nullptr;
    const bool made = window == nullptr;
    if (made)
        window = new TfmV(parent);
    try {
        window->showReport(bytesOf(tpl), bytesOf(data), vars, onProgress, session().functions, session().linkKey);
    } catch (...) {
        // A window made for this call still becomes the caller's, empty,
        // so later calls reuse it as they would after a success.
        if (made && form)
            *form = window;
        if (made) {
            window->setGeometry(parent->contentsRect());
            window->show();
        }
        throw;
    }
    if (form)
        *form = window;
    if (made)
        window->setGeometry(parent->contentsRect());
    window->preview()->setInitialZoom();
    window->show();
    return window;
}

Q_DECL_EXPORT void NextFRP(QWidget *form)
{
    if (TfmV *w = previewOf(form))
        w->preview()->nextPage();
}

Q_DECL_EXPORT void PrevFRP(QWidget *form)
{
    if (TfmV *w = previewOf(form))
        w->preview()->prevPage();
}

Q_DECL_EXPORT void PrintFRP(QWidget *form)
{
    if (TfmV *w = previewOf(form))
        w->preview()->printWithDialog();
}

Q_DECL_EXPORT void ZoomFRP(QWidget *form, QWidget *anchor)
{
    TfmV *w = previewOf(form);
    if (!w)
        return;
    QMenu *menu = w->preview()->zoomMenu();
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : w->mapToGlobal(QPoint(0, 0));
    menu->popup(at);
}

Q_DECL_EXPORT void SetBounds(QWidget *control, int left, int top, int right, int bottom)
{
    if (!control)
        return;
    control->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    control->update();
}

Q_DECL_EXPORT QByteArray *DesgnFRP(const QByteArray *tpl, const QByteArray *data, const Variables *vars)
{
    if (!g_designer)
        throw report::ReportError(QStringLiteral("报表设计器未安装，暂时不能设计模板"));
    report::ReportTemplate t = report::readTemplate(bytesOf(tpl));
    // The data are checked here so the designer gets a packet it can read.
    ClientDataSet check;
    loadDataPacket(check, bytesOf(data));
    const Variables none;
    const Variables &callerVars = vars ? *vars : none;
    applyCallerVariables(t, callerVars);
    QByteArray edited;
    if (!g_designer(report::writeTemplate(t), bytesOf(data), callerVars, edited))
        return nullptr;
    report::ReportTemplate result = report::readTemplate(edited);
    const report::ReportTemplate original = report::readTemplate(bytesOf(tpl));
    settleCallerVariables(result, t, original, callerVars);
    // Nothing changed: the caller gets its own bytes, so it need not write.
    if (result == original)
        return new QByteArray(bytesOf(tpl));
    return new QByteArray(report::writeTemplate(result));
}

Q_DECL_EXPORT int PrintFRP2(const QByteArray *tpl, const QByteArray *data, const Variables *vars)
{
    ClientDataSet dbMasterData;
    loadDataPacket(dbMasterData, bytesOf(data));
    const report::ReportTemplate t = report::readTemplate(bytesOf(tpl));
    report::RenderOptions options;
    options.registry = &session().functions;
    options.linkKey = session().linkKey;
    const report::PreparedReport prepared = report::prepareReport(t, dbMasterData, uniqueVariables(vars), options);
    // The template's own printer when it chooses one, else the current one.
    const PrinterTarget target = printerTarget(!t.properties.printToDefault && !t.properties.printerName.isEmpty()
                                                   ? t.properties.printerName
                                                   : session().printer);
    QPrinter printer(QPrinter::HighResolution);
    if (!target.pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target.pdfFile);
    } else {
        const QString name = target.printerName.isEmpty() ? QPrinterInfo::defaultPrinterName() : target.printerName;
        if (name.isEmpty())
            throw report::ReportError(QStringLiteral("没有安装打印机"));
        printer.setPrinterName(name);
    }
    printer.setCopyCount(1);
    printer.setCollateCopies(false);
    report::printReport(prepared, printer);
    return 0;
}

Q_DECL_EXPORT bool setPgSize(const QString *fileName)
{
    if (!fileName)
        return false;
    return runPageSetup(*fileName);
}

Q_DECL_EXPORT void SaveTemplateFRP(const QString *fileName, const QByteArray *tpl)
{
    if (!fileName)
        throw report::ReportError(QStringLiteral("没有给出模板文件名"));
    report::replaceTemplateFile(bytesOf(tpl), *fileName);
}

Q_DECL_EXPORT void RestoreTemplateFRP(const QString *fileName, const QString *shippedFile, QString *keptAside)
{
    if (!fileName || !shippedFile)
        throw report::ReportError(QStringLiteral("没有给出模板文件名"));
    const QString aside = report::restoreTemplateFile(*shippedFile, *fileName);
    if (keptAside)
        *keptAside = aside;
}

Q_DECL_EXPORT bool SelectPrinterFRP(const QString *name)
{
    const QString n = name ? *name : QString();
    const PrinterTarget target = printerTarget(n);
    if (target.pdfFile.isEmpty() && !n.isEmpty() && !QPrinterInfo::availablePrinterNames().contains(n))
        return false;
    session().printer = n;
    return true;
}

Q_DECL_EXPORT void InstallDesignerFRP(DesignerProc designer)
{
    g_designer = designer;
}

Q_DECL_EXPORT void SetLinkKeyFRP(const QString *key)
{
    // Empty (or none): the shared key, as the functions take an empty key.
    session().linkKey = key ? *key : QString();
}

} // extern "C"

// The entries must keep the types the program looks them up with.
static_assert(std::is_same_v<decltype(&ShowFRP), ShowFRPFn>);
static_assert(std::is_same_v<decltype(&NextFRP), NextFRPFn>);
static_assert(std::is_same_v<decltype(&PrevFRP), PrevFRPFn>);
static_assert(std::is_same_v<decltype(&PrintFRP), PrintFRPFn>);
static_assert(std::is_same_v<decltype(&ZoomFRP), ZoomFRPFn>);
static_assert(std::is_same_v<decltype(&SetBounds), SetBoundsFn>);
static_assert(std::is_same_v<decltype(&DesgnFRP), DesgnFRPFn>);
static_assert(std::is_same_v<decltype(&PrintFRP2), PrintFRP2Fn>);
static_assert(std::is_same_v<decltype(&setPgSize), SetPgSizeFn>);
static_assert(std::is_same_v<decltype(&SelectPrinterFRP), SelectPrinterFRPFn>);
static_assert(std::is_same_v<decltype(&InstallDesignerFRP), InstallDesignerFRPFn>);
static_assert(std::is_same_v<decltype(&SetLinkKeyFRP), SetLinkKeyFRPFn>);
static_assert(std::is_same_v<decltype(&SaveTemplateFRP), SaveTemplateFRPFn>);
static_assert(std::is_same_v<decltype(&RestoreTemplateFRP), RestoreTemplateFRPFn>);

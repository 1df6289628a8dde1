// TfrPrintItem: the print screen on the main window's overlay: the report
// driver's preview of a dataset with a template, and the buttons to zoom,
// design the template, set up its pages, print and close.
#pragma once

#include "overlaygeometry.h"
#include "pagewellapi.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tallyon {

class ClientDataSet;
class ProgramContext;
struct PagewellLibrary;

class TfrPrintItem : public QFrame {
    Q_OBJECT
public:
    static constexpr OverlayGeometry overlayGeometry() { return {920, 590, 1, 0}; }

    /// The print screen on panel, over the whole of it, with host (the main
    /// window) as the receiver of its close request and ownerScreen as the
    /// screen that asked. The header variables are taken from the shop
    /// settings now. driver must be loaded (PagewellLibrary::load).
    TfrPrintItem(ProgramContext &context, PagewellLibrary &driver, QObject *host, QObject *ownerScreen,
                 QWidget *panel);
    ~TfrPrintItem() override;

    /// Shows templateName of the template folder with data (may be null:
    /// no rows) and, when given, vars as the new extra variables (absent:
    /// the earlier ones stay). The data are copied: the dataset need not
    /// outlive the call. A missing template shows "default.frf"; a template
    /// the driver cannot show gives the tip "模板无法正常加载!", the fallback
    /// and a note naming the file and the reason, with "恢复默认模板" when
    /// a shipped copy of it exists; its file is left as it is. Neither
    /// template readable: the error box.
    void ShowReport(const QString &templateName, const ClientDataSet *data,
                    const std::optional<QList<QPair<QString, QString>>> &vars = std::nullopt);
    /// Shows the current template again with the header and extra variables.
    void RefreshReport();

    QObject *ownerScreen() const { return m_ownerScreen; }
    /// The preview window the driver made (null before the first display).
    QWidget *preview() const { return m_preview; }
    /// Template folder + requested name, also while the fallback is shown.
    const QString &templateFile() const { return m_templateFile; }
    bool showsFallback() const { return m_fallback; }
    /// The requested template exists but could not be shown.
    bool templateBroken() const { return m_broken; }
    const pagewell::Variables &headerVars() const { return m_headerVars; }
    const pagewell::Variables &extraVars() const { return m_extraVars; }

    Q_INVOKABLE void btScaleClick();
    Q_INVOKABLE void btnDesignClick();
    Q_INVOKABLE void btnConfigClick();
    Q_INVOKABLE void btnPrintClick();
    Q_INVOKABLE void btnCloseClick();
    /// Puts the shipped copy of the requested template in place (the file
    /// that failed is renamed aside) and shows it.
    Q_INVOKABLE void btnRestoreClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void FrameConstrainedResize();
    bool loadTemplate(const QString &path);
    bool callShow();
    void showTemplateProblem(const QString &reason);
    /// Writes edited as the requested template (the driver's safe write);
    /// false, after telling the user, when it could not.
    bool saveTemplate(const QByteArray &edited);
    QToolButton *makeButton(const char *name, const QString &caption, const QString &hint, const char *icon);

    ProgramContext &m_context;
    PagewellLibrary &m_driver;
    QPointer<QObject> m_host;
    QPointer<QObject> m_ownerScreen;
    QByteArray m_dataStream;     ///< FDataStream: the data packet
    QByteArray m_templateStream; ///< FTemplateStream: the template shown
    QString m_templateFile;
    bool m_fallback = false;
    bool m_broken = false;
    QString m_lastError;
    pagewell::Variables m_headerVars;
    pagewell::Variables m_extraVars;
    QPointer<QWidget> m_preview; ///< FPreview
    QToolButton *m_btScale;
    QToolButton *m_btnDesign;
    QToolButton *m_btnConfig;
    QToolButton *m_btnPrint;
    QToolButton *m_btnClose;
    QFrame *m_pnlTemplateError;
    QLabel *m_lblTemplateError;
    QPushButton *m_btnRestore;
};

} // namespace tallyon

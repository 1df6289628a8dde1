// The print screen: layout, the driver calls and the five buttons.
#include "tfrprintitem.h"

#include "clientdataset.h"
#include "datapacket.h"
#include "pagewelllibrary.h"
#include "printitemrules.h"
#include "navigator.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <memory>

// Resources of a static library are registered by hand, outside any
// namespace, once.
static void initPrintIconResources()
{
    // Registers the printicons resource, so the :/printicons/ paths that makeButton builds can
    // resolve.
    Q_INIT_RESOURCE(printicons);
}

namespace tallyon {

namespace {

// This is also the note's top edge; the buttons are 48 px tall at y 3, so they end at 51.
constexpr int kButtonBand = 55; // the preview starts below the buttons
// FrameConstrainedResize adds a 4 px gap below the note before the preview.
constexpr int kNoteHeight = 44; // the note on a template that cannot be shown

void initPrintIcons()
{
    // A function-local static is initialised once even under concurrent calls, so each new print
    // screen after the first skips the registration.
    static const bool done = [] {
        initPrintIconResources();
        return true;
    }();
    (void)done;
}

QString unableToLoadTemplate()
{
    return QStringLiteral("模板无法正常加载!");
}

} // namespace

TfrPrintItem::TfrPrintItem(ProgramContext &context, PagewellLibrary &driver, QObject *host, QObject *ownerScreen,
                           QWidget *panel)
    : QFrame(panel), m_context(context), m_driver(driver), m_host(host), m_ownerScreen(ownerScreen)
{
    initPrintIcons();
    setObjectName(QStringLiteral("TfrPrintItem"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFont(verdanaFont(13));
    // The overlay panel's red text is not meant for the buttons' captions.
    setTextColor(this, QColor(0x3c, 0x46, 0x50));

    // The zoom button has no caption and shows only its icon in a smaller box; its hint is the
    // tooltip.
    m_btScale = makeButton("btScale", QString(), QStringLiteral("放大"), "zoom");
    m_btScale->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_btScale->setFixedSize(43, 34);
    m_btnDesign = makeButton("btnDesign", QStringLiteral("设计"), QStringLiteral("设计输出模板"), "design");
    m_btnConfig = makeButton("btnConfig", QStringLiteral("设置"), QStringLiteral("设置打印机"), "setup");
    m_btnPrint = makeButton("btnPrint", QStringLiteral("打印"), QStringLiteral("立即打印"), "print");
    m_btnClose = makeButton("btnClose", QStringLiteral("退出"), QStringLiteral("退出打印"), "close");
    connect(m_btScale, &QToolButton::clicked, this, &TfrPrintItem::btScaleClick);
    connect(m_btnDesign, &QToolButton::clicked, this, &TfrPrintItem::btnDesignClick);
    connect(m_btnConfig, &QToolButton::clicked, this, &TfrPrintItem::btnConfigClick);
    connect(m_btnPrint, &QToolButton::clicked, this, &TfrPrintItem::btnPrintClick);
    connect(m_btnClose, &QToolButton::clicked, this, &TfrPrintItem::btnCloseClick);

    // The note on a template that cannot be shown, between buttons and preview.
    m_pnlTemplateError = new QFrame(this);
    m_pnlTemplateError->setObjectName(QStringLiteral("pnlTemplateError"));
    m_pnlTemplateError->setStyleSheet(
        QStringLiteral("#pnlTemplateError { background: #fdecea; border: 1px solid #e6a19a; border-radius: 3px; }"));
    m_lblTemplateError = new QLabel(m_pnlTemplateError);
    m_lblTemplateError->setObjectName(QStringLiteral("lblTemplateError"));
    m_lblTemplateError->setWordWrap(true);
    m_lblTemplateError->setStyleSheet(QStringLiteral("color: #8a1f11; background: transparent; border: none;"));
    m_lblTemplateError->setFont(verdanaFont(12));
    m_btnRestore = new QPushButton(QStringLiteral("恢复默认模板"), m_pnlTemplateError);
    m_btnRestore->setObjectName(QStringLiteral("btnRestore"));
    m_btnRestore->setFocusPolicy(Qt::NoFocus);
    auto *noteLayout = new QHBoxLayout(m_pnlTemplateError);
    noteLayout->setContentsMargins(10, 2, 10, 2);
    noteLayout->addWidget(m_lblTemplateError, 1);
    noteLayout->addWidget(m_btnRestore);
    // The note starts hidden; showTemplateProblem shows it, while ShowReport, saveTemplate and
    // btnRestoreClick hide it again.
    m_pnlTemplateError->hide();
    connect(m_btnRestore, &QPushButton::clicked, this, &TfrPrintItem::btnRestoreClick);

    // The header variables are taken once here, so a change to the shop settings reaches only
    // print screens made afterwards.
    m_headerVars = headerVariables(context.shopSettings(), context.memberLink());
    // No layout manager sizes the frame or its buttons: it takes the panel's contents rect, and
    // FrameConstrainedResize places the children by hand.
    if (panel)
        setGeometry(panel->contentsRect());
    // Runs before the first display, so the buttons are placed while m_preview is still null and
    // SetBounds is skipped.
    FrameConstrainedResize();
    show();
    raise();
}

TfrPrintItem::~TfrPrintItem() = default;

QToolButton *TfrPrintItem::makeButton(const char *name, const QString &caption, const QString &hint, const char *icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    // The icon name picks the file, e.g. "zoom" gives :/printicons/zoom.svg.
    b->setIcon(QIcon(QStringLiteral(":/printicons/%1.svg").arg(QString::fromLatin1(icon))));
    b->setIconSize(QSize(26, 26));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // With no focus policy, clicking a button does not take keyboard focus from the preview.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(48, 48);
    return b;
}

void TfrPrintItem::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FrameConstrainedResize();
}

void TfrPrintItem::FrameConstrainedResize()
{
    const int w = width();
    // Buttons are laid out from right to left: close sits 25 px from the right edge and each next
    // button sits 10 px further left; at a width of 920, close is at 847, print at 789, config at
    // 731 and design at 673.
    m_btnClose->move(w - m_btnClose->width() - 25, 3);
    m_btnPrint->move(m_btnClose->x() - (m_btnPrint->width() + 10), 3);
    m_btnConfig->move(m_btnPrint->x() - (m_btnConfig->width() + 10), 3);
    m_btnDesign->move(m_btnConfig->x() - m_btnDesign->width() - 10, 3);
    m_btScale->move(20, 8);
    int top = kButtonBand;
    // isHidden tests only the note's own hide flag, so the note is placed even while this frame
    // itself is not yet shown.
    if (m_pnlTemplateError && !m_pnlTemplateError->isHidden()) {
        m_pnlTemplateError->setGeometry(10, kButtonBand, std::max(0, w - 20), kNoteHeight);
        m_pnlTemplateError->raise();
        top += kNoteHeight + 4;
    }
    // The preview fills the rest: top is 55, or 103 with the note; SetBounds takes exclusive right
    // and bottom edges, so a 920 by 590 frame with the note gives 0, 103, 920, 590.
    if (m_preview && m_driver.SetBounds) {
        const QRect r = rect().adjusted(0, top, 0, 0);
        m_driver.SetBounds(m_preview, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    }
}

bool TfrPrintItem::loadTemplate(const QString &path)
{
    QFile f(path);
    // A failed open returns false and leaves the previous template bytes in place.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_templateStream = f.readAll();
    return true;
}

bool TfrPrintItem::callShow()
{
    if (!m_driver.ShowFRP)
        return false;
    // The variables are combined again on each call, header first, so extra variables changed by
    // ShowReport take effect at the next display.
    const pagewell::Variables vars = combinedVariables(m_headerVars, m_extraVars);
    try {
        // The driver gets the address of m_preview and may create or replace the preview window
        // through it.
        m_driver.ShowFRP(&m_templateStream, &m_dataStream, this, &m_preview, nullptr, &vars);
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
        // The layout runs on failure as well as on success, so the preview and note always get
        // fresh bounds.
        FrameConstrainedResize();
        return false;
    }
    m_lastError.clear();
    FrameConstrainedResize();
    return true;
}

void TfrPrintItem::ShowReport(const QString &templateName, const ClientDataSet *data,
                              const std::optional<QList<QPair<QString, QString>>> &vars)
{
    // When vars is absent, the extra variables from an earlier call stay.
    if (vars)
        m_extraVars = boundaryVariables(*vars);
    // Without ShowFRP nothing is shown, but the new extra variables are already stored.
    if (!m_driver.ShowFRP)
        return;
    // The data stream is cleared first, so a null or inactive dataset shows the template with no
    // rows rather than the previous data.
    m_dataStream.clear();
    if (data && data->isActive()) {
        const std::string bytes = encodePacket(data->packet());
        m_dataStream = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // m_templateFile always holds the requested name, even while the fallback is shown, so
    // designs, page setups and restores write to it.
    m_templateFile = templateFilePath(m_context.templateDir(), templateName);
    const QString fallback = templateFilePath(m_context.templateDir(), QString::fromLatin1(kFallbackTemplate));
    // A missing file means the fallback from the start; m_broken stays false because the file is
    // missing, not damaged.
    m_fallback = !QFile::exists(m_templateFile);
    m_broken = false;
    m_pnlTemplateError->hide();
    // Cases: the requested file reads and is shown; it is missing and the fallback is read; it
    // exists but cannot be read, so the fallback is read and the note is shown; or the fallback
    // itself cannot be read, which gives the error box and no display.
    if (!loadTemplate(m_fallback ? fallback : m_templateFile)) {
        if (m_fallback || !loadTemplate(fallback)) {
            reportError(QStringLiteral("无法打开模板文件 %1").arg(m_fallback ? fallback : m_templateFile));
            return;
        }
        m_fallback = true;
        m_broken = true;
        // The reason tells a folder carrying the template's name apart from any other read
        // failure.
        m_lastError = QFileInfo(m_templateFile).isDir() ? QStringLiteral("这个名字是一个文件夹，不是模板文件")
                                                        : QStringLiteral("文件无法读取");
        showTemplateProblem(m_lastError);
    }
    if (callShow())
        return;
    // The tip is shown for 2500 ms, whether or not a fallback display follows.
    m_context.navigation().tip(unableToLoadTemplate(), 2500);
    // The template the driver refused (an old or damaged file) is left as
    // it is; the fallback shows the data meanwhile, and the note says why.
    if (!m_fallback && loadTemplate(fallback)) {
        // The reason is copied before callShow, which clears m_lastError on success and replaces
        // it on failure.
        const QString reason = m_lastError;
        m_fallback = true;
        m_broken = true;
        showTemplateProblem(reason);
        callShow();
    }
}

void TfrPrintItem::showTemplateProblem(const QString &reason)
{
    // Restore is offered only when the driver has RestoreTemplateFRP and the shipped copy exists
    // on disk.
    const bool canRestore = m_driver.RestoreTemplateFRP && QFile::exists(shippedTemplatePath(m_templateFile));
    m_lblTemplateError->setText(templateLoadMessage(m_templateFile, reason, canRestore));
    m_btnRestore->setVisible(canRestore);
    m_pnlTemplateError->show();
    // The layout runs again so the preview moves down below the note.
    FrameConstrainedResize();
}

bool TfrPrintItem::saveTemplate(const QByteArray &edited)
{
    if (!m_driver.SaveTemplateFRP) {
        reportError(QStringLiteral("模板无法保存：报表驱动太旧，请更新程序"));
        return false;
    }
    try {
        m_driver.SaveTemplateFRP(&m_templateFile, &edited);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return false;
    }
    // The requested file now holds the edited bytes, so the screen no longer counts as showing the
    // fallback or a broken template, and the note goes away.
    m_templateStream = edited;
    m_fallback = false;
    m_broken = false;
    m_pnlTemplateError->hide();
    FrameConstrainedResize();
    return true;
}

void TfrPrintItem::btnRestoreClick()
{
    if (!m_driver.RestoreTemplateFRP)
        return;
    const QString shipped = shippedTemplatePath(m_templateFile);
    QString aside;
    try {
        // The driver puts the shipped copy over the requested file and may fill aside with the
        // path where the old file was kept; an empty aside means none was kept.
        m_driver.RestoreTemplateFRP(&m_templateFile, &shipped, &aside);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return;
    }
    // The template is read back from the requested file rather than from the shipped copy, so the
    // screen shows what is now on disk.
    if (!loadTemplate(m_templateFile)) {
        reportError(QStringLiteral("无法打开模板文件 %1").arg(m_templateFile));
        return;
    }
    m_fallback = false;
    m_broken = false;
    m_pnlTemplateError->hide();
    RefreshReport();
    // The tip names only the file name of the copy that was set aside, not its folder.
    m_context.navigation().tip(aside.isEmpty() ? QStringLiteral("已恢复默认模板")
                            : QStringLiteral("已恢复默认模板，原文件另存为 %1").arg(QFileInfo(aside).fileName()),
            2500);
}

void TfrPrintItem::RefreshReport()
{
    // Updates stay off while the driver redraws; processEvents lets pending events run before
    // painting is turned back on.
    setUpdatesEnabled(false);
    // The extra variables go along again, so a receipt still shows its bill.
    if (!callShow())
        m_context.navigation().tip(unableToLoadTemplate(), 2500);
    QCoreApplication::processEvents();
    setUpdatesEnabled(true);
}

void TfrPrintItem::btScaleClick()
{
    // Zoom and print need a preview, so until a display succeeds these buttons do nothing.
    if (!m_preview || !m_driver.ZoomFRP)
        return;
    m_driver.ZoomFRP(m_preview, m_btScale);
}

void TfrPrintItem::btnPrintClick()
{
    if (!m_preview || !m_driver.PrintFRP)
        return;
    m_driver.PrintFRP(m_preview);
}

void TfrPrintItem::btnDesignClick()
{
    if (!m_driver.DesgnFRP)
        return;
    // The designer gets the same variables as the display, header first.
    const pagewell::Variables vars = combinedVariables(m_headerVars, m_extraVars);
    std::unique_ptr<QByteArray> edited;
    try {
        // The returned array is owned here; a null result means the design was cancelled.
        edited.reset(m_driver.DesgnFRP(&m_templateStream, &m_dataStream, &vars));
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return;
    }
    if (!edited || *edited == m_templateStream)
        return; // cancelled or nothing changed: the file stays as it was
    // The preview is refreshed only when the edited template was written.
    if (saveTemplate(*edited))
        RefreshReport();
}

void TfrPrintItem::btnConfigClick()
{
    // The requested file cannot be used while it is broken, so page setup edits a temporary copy
    // of the fallback bytes now shown.
    if (m_broken && m_driver.setPgSize) {
        // The requested template cannot be shown: page setup works on the
        // fallback shown, and a confirmed setup becomes the requested file.
        QTemporaryDir work;
        // The copy keeps the requested file's name; the temporary folder and the copy are removed
        // when work goes out of scope.
        const QString copy = QDir(work.path()).filePath(QFileInfo(m_templateFile).fileName());
        QFile out(copy);
        // A short write counts as a failure, just like a folder or file that cannot be opened.
        if (!work.isValid() || !out.open(QIODevice::WriteOnly) || out.write(m_templateStream) != m_templateStream.size()) {
            reportError(QStringLiteral("无法准备页面设置：临时文件夹不能写入"));
            return;
        }
        // The file is closed before the driver opens the copy, so all the bytes are written out.
        out.close();
        bool changed = false;
        try {
            changed = m_driver.setPgSize(&copy);
        } catch (const std::exception &e) {
            reportError(QString::fromUtf8(e.what()));
            return;
        }
        QFile in(copy);
        // The driver's return value tells whether the setup was confirmed; when it was not, the
        // copy is dropped and nothing changes.
        if (!changed || !in.open(QIODevice::ReadOnly))
            return;
        // The confirmed copy becomes the requested template through saveTemplate, which also
        // clears the broken state.
        if (saveTemplate(in.readAll()))
            RefreshReport();
        return;
    }
    // In the normal path the requested file is edited in place; nothing happens while the fallback
    // stands in for a missing file.
    if (m_fallback || !m_driver.setPgSize || !QFile::exists(m_templateFile))
        return;
    bool changed = false;
    try {
        changed = m_driver.setPgSize(&m_templateFile);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return;
    }
    // The template is read back after a confirmed change, so the stream matches the file on disk.
    if (!changed || !loadTemplate(m_templateFile))
        return;
    RefreshReport();
}

void TfrPrintItem::btnCloseClick()
{
    // Closing is handed to m_host with postKillFrame; the frame does not delete itself here.
    postKillFrame(m_host, this);
}

void TfrPrintItem::mouseMoveEvent(QMouseEvent *event)
{
    // A left-button drag on the frame moves the top-level window through the system, except while
    // it is maximized, minimized or full screen; a drag that starts a move skips the base handler.
    QWidget *mainWindow = window();
    if ((event->buttons() & Qt::LeftButton) && mainWindow && mainWindow->windowHandle()
        && !(mainWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        mainWindow->windowHandle()->startSystemMove();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

} // namespace tallyon

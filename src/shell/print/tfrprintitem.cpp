// The print screen: layout, the driver calls and the five buttons.
#include "tfrprintitem.h"

#include "clientdataset.h"
#include "datapacket.h"
#include "pagewelllibrary.h"
#include "printitemrules.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSaveFile>
#include <QToolButton>
#include <QWindow>

#include <memory>

// Resources of a static library are registered by hand, outside any
// namespace, once.
static void initPrintIconResources()
{
    Q_INIT_RESOURCE(printicons);
}

namespace tallyon {

namespace {

constexpr int kButtonBand = 55; // the preview starts below the buttons

void initPrintIcons()
{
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

    m_headerVars = headerVariables(context.shopSettings(), context.memberLink());
    if (panel)
        setGeometry(panel->contentsRect());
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
    b->setIcon(QIcon(QStringLiteral(":/printicons/%1.svg").arg(QString::fromLatin1(icon))));
    b->setIconSize(QSize(26, 26));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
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
    m_btnClose->move(w - m_btnClose->width() - 25, 3);
    m_btnPrint->move(m_btnClose->x() - (m_btnPrint->width() + 10), 3);
    m_btnConfig->move(m_btnPrint->x() - (m_btnConfig->width() + 10), 3);
    m_btnDesign->move(m_btnConfig->x() - m_btnDesign->width() - 10, 3);
    m_btScale->move(20, 8);
    if (m_preview && m_driver.SetBounds) {
        const QRect r = rect().adjusted(0, kButtonBand, 0, 0);
        m_driver.SetBounds(m_preview, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    }
}

bool TfrPrintItem::loadTemplate(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_templateStream = f.readAll();
    return true;
}

bool TfrPrintItem::callShow()
{
    if (!m_driver.ShowFRP)
        return false;
    const pagewell::Variables vars = combinedVariables(m_headerVars, m_extraVars);
    try {
        m_driver.ShowFRP(&m_templateStream, &m_dataStream, this, &m_preview, nullptr, &vars);
    } catch (const std::exception &) {
        FrameConstrainedResize();
        return false;
    }
    FrameConstrainedResize();
    return true;
}

void TfrPrintItem::ShowReport(const QString &templateName, const ClientDataSet *data,
                              const std::optional<QList<QPair<QString, QString>>> &vars)
{
    if (vars)
        m_extraVars = boundaryVariables(*vars);
    if (!m_driver.ShowFRP)
        return;
    m_dataStream.clear();
    if (data && data->isActive()) {
        const std::string bytes = encodePacket(data->packet());
        m_dataStream = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    m_templateFile = templateFilePath(m_context.templateDir(), templateName);
    const QString fallback = templateFilePath(m_context.templateDir(), QString::fromLatin1(kFallbackTemplate));
    m_fallback = !QFile::exists(m_templateFile);
    if (!loadTemplate(m_fallback ? fallback : m_templateFile)) {
        if (m_fallback || !loadTemplate(fallback)) {
            reportError(QStringLiteral("无法打开模板文件 %1").arg(m_fallback ? fallback : m_templateFile));
            return;
        }
        m_fallback = true;
    }
    if (callShow())
        return;
    ShowTip(unableToLoadTemplate(), 2500);
    // The template the driver refused (an old or damaged file) is left as
    // it is; the fallback shows the data meanwhile.
    if (!m_fallback && loadTemplate(fallback)) {
        m_fallback = true;
        callShow();
    }
}

void TfrPrintItem::RefreshReport()
{
    setUpdatesEnabled(false);
    // The extra variables go along again, so a receipt still shows its bill.
    if (!callShow())
        ShowTip(unableToLoadTemplate(), 2500);
    QCoreApplication::processEvents();
    setUpdatesEnabled(true);
}

void TfrPrintItem::btScaleClick()
{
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
    const pagewell::Variables vars = combinedVariables(m_headerVars, m_extraVars);
    std::unique_ptr<QByteArray> edited;
    try {
        edited.reset(m_driver.DesgnFRP(&m_templateStream, &m_dataStream, &vars));
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return;
    }
    if (!edited)
        return; // cancelled: the file stays as it was
    QSaveFile out(m_templateFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(*edited) != edited->size() || !out.commit()) {
        ShowTip(QStringLiteral("模板无法保存: %1").arg(out.errorString()), 2500);
        return;
    }
    m_templateStream = *edited;
    m_fallback = false;
    RefreshReport();
}

void TfrPrintItem::btnConfigClick()
{
    if (m_fallback || !m_driver.setPgSize || !QFile::exists(m_templateFile))
        return;
    bool changed = false;
    try {
        changed = m_driver.setPgSize(&m_templateFile);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
        return;
    }
    if (!changed || !loadTemplate(m_templateFile))
        return;
    RefreshReport();
}

void TfrPrintItem::btnCloseClick()
{
    postKillFrame(m_host, this);
}

void TfrPrintItem::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *mainWindow = window();
    if ((event->buttons() & Qt::LeftButton) && mainWindow && mainWindow->windowHandle()
        && !(mainWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        mainWindow->windowHandle()->startSystemMove();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

} // namespace tallyon

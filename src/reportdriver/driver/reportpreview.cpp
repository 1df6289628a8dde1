// The preview control: page layout in rows, painting of the pages in view,
// navigation, zoom, print and PDF export.
#include "reportpreview.h"

#include "reporterror.h"
#include "reportpainter.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tallyon::pagewell {

namespace {

// Both values are device pixels and do not scale with zoom. The layout, page rectangles and
// current-page test all use them.
constexpr int kMargin = 12; // around the pages, pixels
constexpr int kGap = 12;    // between pages

// name becomes the action's object name, which syncZoomMenu looks the action up by. factor is used
// only in Factor mode.
struct ZoomChoice {
    const char *name;
    const char *caption;
    ZoomMode mode;
    double factor;
};

// The entries appear in the context menu in this order.
const ZoomChoice kZoomChoices[] = {
    {"zoom200", "200%", ZoomMode::Factor, 2.0},
    {"zoom150", "150%", ZoomMode::Factor, 1.5},
    {"zoom100", "100%", ZoomMode::Factor, 1.0},
    {"zoom75", "75%", ZoomMode::Factor, 0.75},
    {"zoom50", "50%", ZoomMode::Factor, 0.5},
    {"zoom25", "25%", ZoomMode::Factor, 0.25},
    {"zoom10", "10%", ZoomMode::Factor, 0.1},
    {"zoomPageWidth", "页宽", ZoomMode::PageWidth, 0},
    {"zoomWholePage", "整页", ZoomMode::WholePage, 0},
    {"zoomTwoPages", "双页", ZoomMode::TwoPages, 0},
};

} // namespace

ReportPreview::ReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("frPreview1"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette p = viewport()->palette();
    // Grey around the white sheets, so the page edges show.
    p.setColor(QPalette::Window, QColor(0xd9, 0xdd, 0xe2));
    p.setColor(QPalette::Base, QColor(0xd9, 0xdd, 0xe2));
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
}

ReportPreview::~ReportPreview() = default;

// relayout keeps the old current page, so the scroll bars are reset afterwards to show the new
// report from its top-left corner.
void ReportPreview::setReport(std::shared_ptr<const report::PreparedReport> report)
{
    m_report = std::move(report);
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

int ReportPreview::pageCount() const
{
    return m_report ? static_cast<int>(m_report->pages.size()) : 0;
}

// base is screen pixels per millimetre at 100%: at 96 dpi, 96 / 25.4 ≈ 3.78. The fit modes instead
// divide the view, less its margins and at least 40 px, by the page size.
double ReportPreview::pixelsPerMm() const
{
    const double base = logicalDpiX() / 25.4;
    const int n = pageCount();
    if (m_mode == ZoomMode::Factor || n == 0)
        return base * m_factor;
    const QSize view = viewport()->size();
    const double availW = std::max(40, view.width() - 2 * kMargin);
    const double availH = std::max(40, view.height() - 2 * kMargin);
    if (m_mode == ZoomMode::PageWidth) {
        // widest starts at 1 mm so the division never uses zero. With m_fitCapped, a wide view
        // never enlarges pages past 100%: for a view 1200 px wide, 1176 / 210 = 5.6, which is
        // capped to 3.78 at 96 dpi.
        double widest = 1;
        for (const report::PreparedPage &p : m_report->pages)
            widest = std::max(widest, p.size.width());
        return m_fitCapped ? std::min(base, availW / widest) : availW / widest;
    }
    // Whole page and two pages scale by the current page, clamped into range, so mixed page sizes
    // fit that page.
    const QSizeF s = m_report->pages[static_cast<std::size_t>(std::clamp(currentPage(), 0, n - 1))].size;
    if (m_mode == ZoomMode::WholePage)
        return std::min(availW / std::max(1.0, s.width()), availH / std::max(1.0, s.height()));
    // In two-page mode, two widths of the current page plus one gap must fit across, and one
    // height must fit down.
    return std::min((availW - kGap) / std::max(1.0, 2 * s.width()), availH / std::max(1.0, s.height()));
}

// Gives the real factor relative to 100% even in a fit mode, so Ctrl+wheel continues from what is
// shown.
double ReportPreview::effectiveZoom() const
{
    return pixelsPerMm() / (logicalDpiX() / 25.4);
}

void ReportPreview::relayout()
{
    // The page to keep in view comes from the old rows. On the first layout there are none, so it
    // is page 0.
    const int keepPage = m_rows.empty() ? 0 : currentPage();
    m_rows.clear();
    m_contentWidth = m_contentHeight = 0;
    const int n = pageCount();
    if (n > 0) {
        // The scale of the fitting modes depends on the current page, which
        // needs rows; lay out once with the old rows' page in mind.
        const double ppm = pixelsPerMm();
        const int perRow = m_mode == ZoomMode::TwoPages ? 2 : 1;
        int y = kMargin;
        // Each row's height is its tallest page. Its width is the page widths plus the gaps
        // between them.
        for (int first = 0; first < n; first += perRow) {
            Row r;
            r.top = y;
            r.first = first;
            r.count = std::min(perRow, n - first);
            int w = 0;
            for (int i = first; i < first + r.count; ++i) {
                const QSizeF s = m_report->pages[static_cast<std::size_t>(i)].size;
                r.height = std::max(r.height, static_cast<int>(std::lround(s.height() * ppm)));
                w += static_cast<int>(std::lround(s.width() * ppm));
            }
            // Two A4 pages at 3.78 px/mm are 794 px each, so the row is 794 + 794 + 12 = 1600 px,
            // and the content width is 1624 with both margins.
            w += (r.count - 1) * kGap;
            m_contentWidth = std::max(m_contentWidth, w + 2 * kMargin);
            y += r.height + kGap;
            m_rows.push_back(r);
        }
        // The gap added after the last row is replaced by the bottom margin.
        m_contentHeight = y - kGap + kMargin;
    }
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(24);
    // Scrolls the kept page's row back to the top after a zoom or resize.
    if (!m_rows.empty())
        verticalScrollBar()->setValue(std::max(0, m_rows[static_cast<std::size_t>(rowOfPage(keepPage))].top - kMargin));
}

int ReportPreview::rowOfPage(int page) const
{
    if (m_rows.empty())
        return 0;
    const int perRow = m_mode == ZoomMode::TwoPages ? 2 : 1;
    // One row per page, or one per pair in two-page mode: page 5 is row 2 there. Out-of-range
    // pages are clamped to the first or last row.
    return std::clamp(page / perRow, 0, static_cast<int>(m_rows.size()) - 1);
}

// Returns the sheet's rectangle in content coordinates, before any scrolling. Rows narrower than
// the content or view are centred.
QRect ReportPreview::pageRect(int page) const
{
    const Row &r = m_rows[static_cast<std::size_t>(rowOfPage(page))];
    const double ppm = pixelsPerMm();
    int rowWidth = (r.count - 1) * kGap;
    for (int i = r.first; i < r.first + r.count; ++i)
        rowWidth += static_cast<int>(std::lround(m_report->pages[static_cast<std::size_t>(i)].size.width() * ppm));
    // Rows narrower than the view are centred.
    int x = std::max(kMargin, (std::max(m_contentWidth, viewport()->width()) - rowWidth) / 2);
    for (int i = r.first; i < page; ++i)
        x += static_cast<int>(std::lround(m_report->pages[static_cast<std::size_t>(i)].size.width() * ppm)) + kGap;
    const QSizeF s = m_report->pages[static_cast<std::size_t>(page)].size;
    return {x, r.top, static_cast<int>(std::lround(s.width() * ppm)), static_cast<int>(std::lround(s.height() * ppm))};
}

int ReportPreview::currentPage() const
{
    if (m_rows.empty())
        return 0;
    // The last row whose top is at or above the view's top (plus a little,
    // so a page scrolled to exactly counts as current).
    const int y = verticalScrollBar()->value() + kMargin + 2;
    // The first row whose top lies below y. The row before it holds the current page.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y, [](int v, const Row &r) { return v < r.top; });
    if (it == m_rows.begin())
        return 0;
    --it;
    // In two-page mode, the current page is the row's left page.
    return it->first;
}

// Joins the text commands of one page, one per line, in drawing order. Returns an empty text for a
// page out of range.
QString ReportPreview::pageText(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    QStringList lines;
    for (const report::DisplayCommand &c : m_report->pages[static_cast<std::size_t>(page)].commands) {
        if (const auto *t = std::get_if<report::DisplayText>(&c))
            lines << t->text;
    }
    return lines.join(QLatin1Char('\n'));
}

// Counts line commands and shapes whose outline is not fully transparent.
int ReportPreview::pageLineCount(int page) const
{
    if (page < 0 || page >= pageCount())
        return 0;
    int n = 0;
    for (const report::DisplayCommand &c : m_report->pages[static_cast<std::size_t>(page)].commands) {
        const auto *shape = std::get_if<report::DisplayShape>(&c);
        n += std::holds_alternative<report::DisplayLine>(c) || (shape && qAlpha(shape->outline) != 0) ? 1 : 0;
    }
    return n;
}

void ReportPreview::goToPage(int index)
{
    if (m_rows.empty())
        return;
    index = std::clamp(index, 0, pageCount() - 1);
    // Puts the row's top kMargin below the view's top, which currentPage's +2 tolerance then
    // reports as current.
    verticalScrollBar()->setValue(m_rows[static_cast<std::size_t>(rowOfPage(index))].top - kMargin);
    viewport()->update();
}

void ReportPreview::setZoom(double factor)
{
    // Limits the factor to 5%..800%. Any explicit factor ends the capped fit.
    m_factor = std::clamp(factor, 0.05, 8.0);
    m_fitCapped = false;
    m_mode = ZoomMode::Factor;
    relayout();
    syncZoomMenu();
    viewport()->update();
}

// Page width capped at 100%: narrow views shrink pages, wide ones show them at natural size.
void ReportPreview::setInitialZoom()
{
    m_mode = ZoomMode::PageWidth;
    m_fitCapped = true;
    relayout();
    syncZoomMenu();
    viewport()->update();
}

void ReportPreview::setZoomMode(ZoomMode mode)
{
    m_fitCapped = false;
    if (mode == ZoomMode::Factor) {
        // Factor mode reuses the last explicit factor.
        setZoom(m_factor);
        return;
    }
    m_mode = mode;
    relayout();
    syncZoomMenu();
    viewport()->update();
}

void ReportPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // m_lastPainted counts the sheets drawn in this paint.
    m_lastPainted = 0;
    if (m_rows.empty())
        return;
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const QRect visible(dx, dy, viewport()->width(), viewport()->height());
    const double ppm = pixelsPerMm();
    // First row that reaches into the view: rows are sorted by top.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), dy, [](int v, const Row &r) { return v < r.top + r.height; });
    // Stops at the first row whose top lies below the view's bottom edge.
    for (; it != m_rows.end() && it->top < visible.bottom() + 1; ++it) {
        for (int i = it->first; i < it->first + it->count; ++i) {
            const QRect r = pageRect(i);
            if (!r.intersects(visible))
                continue;
            const QRect onScreen = r.translated(-dx, -dy);
            // Draws a translucent shadow 3 px down and right before the white sheet.
            painter.fillRect(onScreen.translated(3, 3), QColor(0, 0, 0, 40));
            painter.fillRect(onScreen, Qt::white);
            painter.save();
            painter.setClipRect(onScreen);
            // Drawing starts at the sheet's top-left corner and is clipped to the sheet at the
            // current scale.
            painter.translate(onScreen.topLeft());
            report::paintPage(painter, *m_report, i, ppm);
            painter.restore();
            ++m_lastPainted;
        }
    }
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The fit modes depend on the view size, so layout and scroll ranges are rebuilt on every
    // resize.
    relayout();
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        nextPage();
        return;
    case Qt::Key_PageUp:
        prevPage();
        return;
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        goToPage(pageCount() - 1);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ReportPreview::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch multiplies the shown zoom by 1.25 or 0.8 and switches to Factor mode. A page
        // width of 0.9 becomes 1.125, which no menu entry matches.
        const double step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        setZoom(effectiveZoom() * step);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ReportPreview::contextMenuEvent(QContextMenuEvent *event)
{
    zoomMenu()->popup(event->globalPos());
}

QMenu *ReportPreview::zoomMenu()
{
    // The menu is built once, on first use, and is owned by the preview. The action group keeps
    // one zoom entry checked.
    if (m_zoomMenu)
        return m_zoomMenu;
    m_zoomMenu = new QMenu(this);
    m_zoomMenu->setObjectName(QStringLiteral("zoomMenu"));
    m_zoomGroup = new QActionGroup(m_zoomMenu);
    for (const ZoomChoice &c : kZoomChoices) {
        QAction *a = m_zoomMenu->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(QString::fromLatin1(c.name));
        a->setCheckable(true);
        m_zoomGroup->addAction(a);
        // mode and factor are copied into the lambda, since c is the loop's reference.
        const ZoomMode mode = c.mode;
        const double factor = c.factor;
        connect(a, &QAction::triggered, this, [this, mode, factor] {
            if (mode == ZoomMode::Factor)
                setZoom(factor);
            else
                setZoomMode(mode);
        });
    }
    m_zoomMenu->addSeparator();
    QAction *print = m_zoomMenu->addAction(QStringLiteral("打印…"));
    print->setObjectName(QStringLiteral("actPrint"));
    connect(print, &QAction::triggered, this, &ReportPreview::printWithDialog);
    QAction *pdf = m_zoomMenu->addAction(QStringLiteral("导出 PDF…"));
    pdf->setObjectName(QStringLiteral("actExportPdf"));
    connect(pdf, &QAction::triggered, this, &ReportPreview::exportPdfWithDialog);
    syncZoomMenu();
    return m_zoomMenu;
}

void ReportPreview::syncZoomMenu()
{
    if (!m_zoomMenu)
        return;
    for (const ZoomChoice &c : kZoomChoices) {
        QAction *a = m_zoomMenu->findChild<QAction *>(QString::fromLatin1(c.name));
        if (a)
            a->setChecked(c.mode == m_mode && (m_mode != ZoomMode::Factor || std::abs(c.factor - m_factor) < 1e-6));
    }
}

void ReportPreview::exportPdf(const QString &path) const
{
    // Exporting with no pages throws. The dialog variant instead returns quietly.
    if (pageCount() == 0)
        throw report::ReportError(QStringLiteral("没有可导出的页面"));
    report::writePdf(*m_report, path);
}

void ReportPreview::exportPdfWithDialog()
{
    if (pageCount() == 0)
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出 PDF"), QString(),
                                                      QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        // Adds ".pdf" unless the chosen name already ends with it, in any case.
        exportPdf(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
    } catch (const report::ReportError &e) {
        QMessageBox::warning(this, QStringLiteral("导出 PDF"), e.message());
    }
}

void ReportPreview::printWithDialog()
{
    if (pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setMinMax(1, pageCount());
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies
                      | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // from and to stay 0 unless the user chose a page range, and they are passed as is to
    // printReport.
    int from = 0;
    int to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    try {
        report::printReport(*m_report, printer, from, to);
    } catch (const report::ReportError &e) {
        QMessageBox::warning(this, QStringLiteral("打印"), e.message());
    }
}

} // namespace tallyon::pagewell

// ReportPreview: the embeddable preview control (frPreview1): prepared pages
// drawn by the engine's painter, only those in view, with page navigation,
// the zoom menu, the print dialog and the export to PDF.
#pragma once

#include "displaylist.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;
class QActionGroup;

namespace tallyon::pagewell {

/// How the pages are scaled.
enum class ZoomMode {
    Factor,    ///< a fixed percentage
    PageWidth, ///< the widest page fills the view's width
    WholePage, ///< the current page fits the view
    TwoPages,  ///< two pages side by side fit the view
};

/// The preview of prepared pages. Pages are painted as vectors straight from
/// their display lists, so nothing is prepared for pages out of view: a
/// report of any length scrolls at the cost of the pages on screen.
class ReportPreview : public QAbstractScrollArea {
    Q_OBJECT
    // Read by name, so a caller across the library boundary (and its tests)
    // can see where the preview stands without the driver's headers.
    Q_PROPERTY(int pageCount READ pageCount)
    Q_PROPERTY(int currentPage READ currentPage)
    Q_PROPERTY(double effectiveZoom READ effectiveZoom)
    Q_PROPERTY(int lastPaintedPages READ lastPaintedPages)
public:
    explicit ReportPreview(QWidget *parent = nullptr);
    ~ReportPreview() override;

    /// Shows report from its first page (null: nothing).
    void setReport(std::shared_ptr<const report::PreparedReport> report);
    const report::PreparedReport *report() const { return m_report.get(); }
    int pageCount() const;

    /// The page at the top of the view (0-based; 0 without pages).
    int currentPage() const;
    /// Scrolls page index (clamped) to the top of the view.
    void goToPage(int index);
    void nextPage() { goToPage(currentPage() + 1); }
    void prevPage() { goToPage(currentPage() - 1); }

    /// Sets a fixed percentage (1.0 = 100 %) or one of the fitting modes.
    void setZoom(double factor);
    void setZoomMode(ZoomMode mode);
    /// The zoom a new report opens with: page width, but a narrow page (a
    /// receipt roll) is not blown up beyond its own size.
    void setInitialZoom();
    ZoomMode zoomMode() const { return m_mode; }
    /// The scale in effect: 1.0 draws a millimetre at its size on screen.
    double effectiveZoom() const;

    /// The zoom menu: 200 %, 150 %, 100 %, 75 %, 50 %, 25 %, 10 %, page
    /// width, whole page, two pages, then print and PDF export. Owned by
    /// the preview.
    QMenu *zoomMenu();

    /// Writes every prepared page to a PDF file. Throws ReportError when
    /// there are no pages or the file cannot be written.
    void exportPdf(const QString &path) const;
    /// Asks for a file name and exports; errors are shown in a message box.
    void exportPdfWithDialog();
    /// The print dialog (printer, copies, collation, page range), then the
    /// pages as chosen; nothing without pages. Errors are shown in a box.
    void printWithDialog();

    /// The texts of a prepared page in drawing order, one per line ("" for
    /// a page out of range).
    Q_INVOKABLE QString pageText(int page) const;
    /// The number of lines and outlined shapes drawn on a page (frames,
    /// line and shape objects).
    Q_INVOKABLE int pageLineCount(int page) const;
    /// Moves to the next / previous page (NextFRP, PrevFRP).

    /// Pages drawn by the last paint (what was in view).
    int lastPaintedPages() const { return m_lastPainted; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Row {
        int top = 0;           ///< pixels from the content top
        int height = 0;
        int first = 0;         ///< first page of the row
        int count = 1;         ///< pages in the row (1 or 2)
    };
    double pixelsPerMm() const;
    void relayout();
    int rowOfPage(int page) const;
    QRect pageRect(int page) const; ///< in content pixels
    void syncZoomMenu();

    std::shared_ptr<const report::PreparedReport> m_report;
    ZoomMode m_mode = ZoomMode::PageWidth;
    double m_factor = 1.0;
    bool m_fitCapped = false; ///< page width at most 100 % (the initial zoom)
    std::vector<Row> m_rows;
    int m_contentWidth = 0;
    int m_contentHeight = 0;
    int m_lastPainted = 0;
    QPointer<QMenu> m_zoomMenu;
    QActionGroup *m_zoomGroup = nullptr;
};

} // namespace tallyon::pagewell

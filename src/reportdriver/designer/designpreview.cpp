// The designer's own preview: prepared pages painted by the engine's painter,
// only those in view.
#include "designpreview.h"

#include "clientdataset.h"
#include "dataerror.h"
#include "reporterror.h"
#include "reportpainter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallyon::designer {

namespace {

// Pixels between pages and around the column of pages.
constexpr int kGap = 12;

/// All pages one below the other at a fixed scale; paints the visible ones.
class PagesWidget : public QWidget {
public:
    PagesWidget(const report::PreparedReport &report, QWidget *parent) : QWidget(parent), m_report(report)
    {
        setObjectName(QStringLiteral("previewPages"));
        // Pixels per millimetre at 90 % of the screen's logical DPI: at 96 dpi that is 3.40, so a
        // 210 mm page is 714 px wide.
        m_ppm = logicalDpiX() / 25.4 * 0.9;
        int h = kGap, w = 0;
        for (const report::PreparedPage &p : report.pages) {
            // m_tops holds each page's top: the first at 12, then the previous top plus that
            // page's height plus 12. The fixed size makes the scroll area scroll.
            m_tops.push_back(h);
            h += static_cast<int>(p.size.height() * m_ppm) + kGap;
            w = std::max(w, static_cast<int>(p.size.width() * m_ppm));
        }
        setFixedSize(w + 2 * kGap, h);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x8d, 0x95, 0x9f));
        for (std::size_t i = 0; i < m_report.pages.size(); ++i) {
            const QSizeF size = m_report.pages[i].size * m_ppm;
            const QRect r(kGap, m_tops[i], static_cast<int>(size.width()), static_cast<int>(size.height()));
            // Only pages that meet the exposed rect are painted, so a long report costs only the
            // visible pages.
            if (!r.intersects(event->rect()))
                continue;
            p.fillRect(r, Qt::white);
            p.save();
            p.translate(r.topLeft());
            // Translating and clipping to the page lets paintPage draw in page-local pixels
            // without spilling onto the gap.
            p.setClipRect(QRect(QPoint(0, 0), r.size()));
            report::paintPage(p, m_report, static_cast<int>(i), m_ppm);
            p.restore();
        }
    }

private:
    // The report is held by reference, so it must outlive this widget; the dialog keeps it in
    // m_report.
    const report::PreparedReport &m_report;
    double m_ppm;
    std::vector<int> m_tops;
};

} // namespace

// The dialog loads the packet into a dataset of its own, prepares the report with the given
// functions and link key, and shows the pages with a page count. A failure shows its message in
// red instead, with no pages.
DesignPreview::DesignPreview(const report::ReportTemplate &tpl, const DataPacket &data,
                             const report::VariableList &variables, const report::FunctionRegistry &functions,
                             const QString &linkKey, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDesignPreview"));
    setWindowTitle(QStringLiteral("预览"));
    resize(860, 760);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblPreviewStatus"));
    m_status->setWordWrap(true);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollPreview"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("btnClose"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    try {
        ClientDataSet dataSet;
        dataSet.loadPacket(data);
        report::RenderOptions options;
        options.registry = &functions;
        options.linkKey = linkKey;
        // Only when preparation succeeds are the page widget and the count set; after an exception
        // m_scroll stays empty.
        m_report = report::prepareReport(tpl, dataSet, variables, options);
        m_scroll->setWidget(new PagesWidget(*m_report, m_scroll));
        m_status->setText(QStringLiteral("共 %1 页").arg(m_report->pages.size()));
    } catch (const report::ReportError &e) {
        // ReportError is caught first so its own message is used; any other std::exception shows
        // its what() text.
        m_failure = e.message();
    } catch (const std::exception &e) {
        m_failure = QString::fromStdString(e.what());
    }
    // The red status is set only for a non-empty failure message.
    if (!m_failure.isEmpty()) {
        m_status->setStyleSheet(QStringLiteral("color: #b3261e;"));
        m_status->setText(QStringLiteral("报表无法生成：") + m_failure);
    }
}

int DesignPreview::pageCount() const
{
    // The count is 0 when the report could not be prepared.
    return m_report ? static_cast<int>(m_report->pages.size()) : 0;
}

} // namespace tallyon::designer

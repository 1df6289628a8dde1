// Paginating one run.
#include "reportpaginator.h"

#include "clientdataset.h"
#include "reporterror.h"

#include <cmath>

namespace tallyon::report::render {

// m_at is a reference to context.cursor, so the page number, row and total pages set here are what
// expressions evaluated through the context see. m_out is declared before m_layout, so it is
// already constructed when the layout is given it.
Paginator::Paginator(ReportContext &context, const CompiledReport &compiled, ClientDataSet &data,
                     const RenderOptions &options)
    : m_context(context), m_at(context.cursor), m_compiled(compiled), m_pages(compiled.pages), m_data(data),
      m_options(options), m_layout(context, m_out)
{
}

PreparedReport Paginator::run(bool twoPassTemplate)
{
    // Two passes are needed when the template asks for them or when the compiled report uses the
    // total page count.
    const bool twoPass = twoPassTemplate || m_compiled.usesTotalPages;
    // This is taken only when the count changes no layout. Texts that show the count are laid out
    // with their totals deferred; each one is recorded as a fixup and redrawn in applyFixups.
    if (twoPass && !m_compiled.totalsAffectLayout) {
        // The page count changes no layout: lay out once, then draw the
        // texts that show it again. Progress of a two-pass report comes
        // as percentages once the count is known.
        setEmitting(true);
        m_final = true;
        m_twoPass = twoPassTemplate;
        m_layout.setDeferTotals(true);
        pass();
        // The page count is the number of pages the single pass produced. It goes into the shared
        // cursor before applyFixups so that the redrawn texts can read it.
        m_at.totalPages = static_cast<int>(m_out.pages.size());
        applyFixups();
        // The percentages are reported after the fact. With 3 pages the calls are 1·100/3 = 33,
        // then 66, then 100. The product is taken in 64 bits.
        if (m_twoPass && m_options.progress) {
            for (int n = 1; n <= m_at.totalPages; ++n)
                m_options.progress(static_cast<int>(static_cast<std::int64_t>(n) * 100 / m_at.totalPages));
        }
        return std::move(m_out);
    }
    if (twoPass) {
        // In the counting pass nothing is emitted and m_final is false, so no progress is
        // reported. Only the page count is kept.
        setEmitting(false);
        m_final = false;
        pass();
        m_at.totalPages = static_cast<int>(m_out.pages.size());
        m_out.pages.clear(); // fonts stay: the measurer knows them by index
    }
    setEmitting(true);
    m_final = true;
    // This is the template's flag only. A report that runs two passes just because it uses
    // TOTALPAGES therefore reports plain page numbers, not percentages.
    m_twoPass = twoPassTemplate; // progress follows what the template asks
    pass();
    return std::move(m_out);
}

void Paginator::emitObject(const LaidObject &lo, double dx, double dy)
{
    // In the counting pass nothing is recorded, including fixups.
    if (!m_emit)
        return;
    auto &cmds = m_out.pages.back().commands;
    // The object's commands take the range [begin, end) on the current last page. A deferred
    // object stores that range, together with the row, the aggregate range and the page number it
    // had, so that applyFixups can lay it out again in the same scope.
    const std::size_t begin = cmds.size();
    emitObjectTo(lo, dx, dy, cmds);
    if (lo.deferred) {
        m_fixups.push_back({m_out.pages.size() - 1, begin, cmds.size(), lo.deferred, dx, dy, m_at.row, m_at.aggBegin,
                            m_at.aggEnd, m_at.pageNo});
    }
}

/// Draws the deferred texts again with the page count known.
void Paginator::applyFixups()
{
    // From the last, so that earlier command positions stay valid.
    for (auto it = m_fixups.rbegin(); it != m_fixups.rend(); ++it) {
        const Fixup &f = *it;
        std::vector<DisplayCommand> fresh;
        // The object is laid out again with the page number it was first laid out on. The cursor's
        // current page number is saved and restored around this.
        m_context.inScope(f.aggBegin, f.aggEnd, f.row, [&] {
            const int page = m_at.pageNo;
            m_at.pageNo = f.pageNo;
            LaidObject lo = m_layout.layObject(*f.object, *f.object->band);
            lo.deferred = nullptr;
            emitObjectTo(lo, f.dx, f.dy, fresh);
            m_at.pageNo = page;
        });
        // The fresh commands can differ in number from end − begin, so the old range is erased and
        // the new commands are inserted at the same start.
        auto &cmds = m_out.pages[f.page].commands;
        cmds.erase(cmds.begin() + static_cast<std::ptrdiff_t>(f.begin),
                   cmds.begin() + static_cast<std::ptrdiff_t>(f.end));
        cmds.insert(cmds.begin() + static_cast<std::ptrdiff_t>(f.begin), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    }
    m_fixups.clear();
}

void Paginator::emitObjectTo(const LaidObject &lo, double dx, double dy, std::vector<DisplayCommand> &cmds)
{
    // The drawing order is fill, then text lines, then the object's own commands, then the frame
    // on top.
    const QRectF r = lo.rect.translated(dx, dy);
    // A fully transparent fill emits no rectangle.
    if (qAlpha(lo.fill) != 0)
        cmds.push_back(DisplayShape{ShapeKind::Rectangle, r, 0, lo.fill, 0, 0, LineStyle::Solid});
    for (const TextLine &l : lo.lines)
        cmds.push_back(DisplayText{QPointF(l.x + dx, l.baseline + dy), l.text, lo.font, lo.color});
    for (DisplayCommand c : lo.commands) {
        translate(c, dx, dy);
        cmds.push_back(std::move(c));
    }
    const Frame &f = lo.frame;
    if (f.sides == FrameNone)
        return;
    auto side = [&](QPointF a, QPointF b) { cmds.push_back(DisplayLine{a, b, f.width, f.color, f.style}); };
    // A frame on all four sides that is not double becomes one outline rectangle with no fill.
    // Double frames are drawn side by side so the painter can double each line.
    if (f.sides == FrameAll && f.style != LineStyle::Double) {
        cmds.push_back(DisplayShape{ShapeKind::Rectangle, r, 0, 0, f.color, f.width, f.style});
        return;
    }
    // For example, sides Left|Bottom give two lines: left edge top to bottom, and bottom edge left
    // to right.
    if (f.sides & FrameLeft)
        side(r.topLeft(), r.bottomLeft());
    if (f.sides & FrameTop)
        side(r.topLeft(), r.topRight());
    if (f.sides & FrameRight)
        side(r.topRight(), r.bottomRight());
    if (f.sides & FrameBottom)
        side(r.bottomLeft(), r.bottomRight());
}

void Paginator::emitBand(const LaidBand &lb, double x, double y)
{
    for (const LaidObject &lo : lb.objects)
        emitObject(lo, x, y);
}

// Example: width 210, margins 10 and 10, 2 columns, gap 6. Inner width is 190, and each column is
// (190 − 6)/2 = 92. A columns value of 0 or less counts as one column.
double Paginator::columnWidth() const
{
    const ReportPage &p = *m_cp->page;
    const double inner = p.pageSize().width() - p.usedMarginLeft() - p.usedMarginRight();
    const int n = std::max(1, p.columns);
    return (inner - p.columnGap * (n - 1)) / n;
}
double Paginator::columnX() const
{
    const ReportPage &p = *m_cp->page;
    // With the numbers above, column 1 starts at 10 + 1·(92 + 6) = 108.
    return p.usedMarginLeft() + m_col * (columnWidth() + p.columnGap);
}

void Paginator::startPage()
{
    // The limit is checked before the increment, so exactly maxPages pages can be made; asking for
    // one more throws.
    if (m_at.pageNo >= m_options.maxPages)
        throw ReportError(QStringLiteral("报表超过 %1 页，已停止准备（请缩小数据范围）").arg(m_options.maxPages));
    ++m_at.pageNo;
    const ReportPage &p = *m_cp->page;
    m_out.pages.push_back(PreparedPage{p.pageSize(), {}});
    // Progress is reported only in the final pass. A two-pass run whose count is not yet known
    // reports nothing.
    if (m_final && m_options.progress) {
        if (!m_twoPass)
            m_options.progress(m_at.pageNo);
        else if (m_at.totalPages > 0)
            m_options.progress(static_cast<int>(static_cast<std::int64_t>(m_at.pageNo) * 100 / m_at.totalPages));
    }
    m_pageOpen = true;
    m_col = 0;
    // m_bottom is the lowest y the data may reach. It is the bottom margin less the page footer
    // and column footer heights, so that both footers always have room.
    m_y = p.usedMarginTop();
    m_bottom = p.pageSize().height() - p.usedMarginBottom();
    if (m_cp->pageFooter)
        m_bottom -= m_cp->pageFooter->band->height;
    if (m_cp->columnFooter)
        m_bottom -= m_cp->columnFooter->band->height;
    // Page header aggregates cover an empty range at the page's first row; the cursor row is left
    // as it is.
    m_pageFirstRow = m_rowsDone;
    if (m_cp->pageHeader) {
        m_context.inScope(m_pageFirstRow, m_pageFirstRow, m_at.row, [&] {
            const LaidBand lb = m_layout.layBand(*m_cp->pageHeader);
            emitBand(lb, p.usedMarginLeft(), m_y);
            m_y += lb.height;
        });
    }
    m_columnTop = m_y;
    placeColumnHeader();
    // This throws when less than one unit is left between the column top and m_bottom.
    if (m_bottom - m_columnTop < 1)
        throw ReportError(QStringLiteral("页眉和页脚占满了整页，没有地方打印数据"));
}

void Paginator::placeColumnHeader()
{
    if (!m_cp->columnHeader)
        return;
    // The column header is evaluated in the same empty scope as the page header. m_columnTop is
    // moved below it, so freshColumn and flow's full-column height measure from under the header.
    m_context.inScope(m_pageFirstRow, m_pageFirstRow, m_at.row, [&] {
        const LaidBand lb = m_layout.layBand(*m_cp->columnHeader);
        emitBand(lb, columnX(), m_y);
        m_y += lb.height;
    });
    m_columnTop = m_y;
}

void Paginator::endColumn()
{
    if (!m_cp->columnFooter)
        return;
    // The column footer aggregates the rows placed since the page began. Its row is the last
    // printed row, or the cursor row when no bound row is done yet.
    m_context.inScope(m_pageFirstRow, m_rowsDone, m_rowsDone > 0 ? lastRow() : m_at.row, [&] {
        const LaidBand lb = m_layout.layBand(*m_cp->columnFooter);
        emitBand(lb, columnX(), m_y);
    });
}

void Paginator::finishPage()
{
    endColumn();
    const ReportPage &p = *m_cp->page;
    if (m_cp->pageFooter) {
        m_context.inScope(m_pageFirstRow, m_rowsDone, m_rowsDone > 0 ? lastRow() : m_at.row, [&] {
            const LaidBand lb = m_layout.layBand(*m_cp->pageFooter);
            // The page footer is pinned just above the bottom margin, not at m_y. The space it
            // needs was reserved in startPage.
            emitBand(lb, p.usedMarginLeft(), p.pageSize().height() - p.usedMarginBottom() - lb.height);
        });
    }
    m_pageOpen = false;
}

void Paginator::nextColumn()
{
    const ReportPage &p = *m_cp->page;
    // This moves to the next column while there is one. Past the last column, it closes the page
    // and opens a new one.
    if (m_col + 1 < std::max(1, p.columns)) {
        endColumn();
        ++m_col;
        m_y = m_columnTop;
        placeColumnHeader();
        return;
    }
    finishPage();
    startPage();
}

void Paginator::place(const CompiledBand *cb, int aggBegin, int aggEnd)
{
    if (!cb)
        return;
    // A pending page break from an earlier band with newPageAfter is taken only when another band
    // is actually placed. So a final band with newPageAfter leaves no empty trailing page.
    m_context.inScope(aggBegin, aggEnd, m_at.row, [&] {
        if (m_pendingNewPage) {
            m_pendingNewPage = false;
            finishPage();
            startPage();
        }
        LaidBand lb = m_layout.layBand(*cb);
        flow(lb, *cb);
    });
    if (cb->band->newPageAfter)
        m_pendingNewPage = true;
}

void Paginator::flow(LaidBand &lb, const CompiledBand &cb)
{
    // The tolerance lets a band that exactly fills the remaining height still fit despite
    // rounding.
    constexpr double eps = 1e-6;
    if (lb.height <= m_bottom - m_y + eps) {
        emitBand(lb, columnX(), m_y);
        m_y += lb.height;
        return;
    }
    // full is the height of an empty column below its headers. A keepTogether band no taller than
    // that moves whole to the next column instead of splitting.
    const double full = m_bottom - m_columnTop;
    if (cb.band->keepTogether && lb.height <= full + eps) {
        nextColumn();
        lb = m_layout.layBand(cb); // page numbers may have changed
        emitBand(lb, columnX(), m_y);
        m_y += lb.height;
        return;
    }
    // Taller than a page (or allowed to split): fill the rest of the
    // page, continue on the next.
    for (;;) {
        const double avail = m_bottom - m_y;
        if (lb.height <= avail + eps) {
            emitBand(lb, columnX(), m_y);
            m_y += lb.height;
            return;
        }
        // freshColumn is checked before splitting. splitBand keeps in lb the part that fits in
        // avail and returns the rest, setting progressed when some part fitted. If nothing fits in
        // an already empty column, nothing ever will, so this throws; the height is rounded to one
        // decimal (254.37 → 254.4).
        const bool fresh = freshColumn();
        bool progressed = false;
        LaidBand rest = BandLayout::splitBand(lb, avail, progressed);
        if (progressed) {
            emitBand(lb, columnX(), m_y);
        } else if (fresh) {
            throw ReportError(QStringLiteral("区域 %1 的内容高于页面可打印的高度（%2 mm），无法打印")
                                  .arg(bandLabel(*cb.band))
                                  .arg(std::round(full * 10) / 10));
        }
        nextColumn();
        lb = std::move(rest);
    }
}

void Paginator::pass()
{
    // Every pass starts from the same state, so the counting pass and the final pass place bands
    // identically.
    m_context.clearRunningTotals();
    m_at.pageNo = 0;
    m_at.row = -1;
    m_rowsDone = 0;
    m_pageOpen = false;
    m_pendingNewPage = false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // A template page marked printToPreviousPage continues on the sheet that is still open
        // instead of starting its own page. The current y and bottom carry over.
        const bool continueOnPrevious = i > 0 && m_pages[i].page->printToPreviousPage && m_pageOpen;
        if (m_pageOpen && !continueOnPrevious)
            finishPage();
        m_cp = &m_pages[i];
        if (!continueOnPrevious)
            startPage();
        runPage(m_pages[i]);
    }
    if (m_pageOpen)
        finishPage();
}

void Paginator::runPage(const CompiledPage &cp)
{
    // An inactive dataset counts as zero records.
    const int count = m_data.isActive() ? m_data.recordCount() : 0;
    // The data band is bound only when it names a dataset. Any name other than kMasterDataSet,
    // compared trimmed and without case, throws.
    m_bound = cp.masterData && !cp.masterData->band->dataSet.trimmed().isEmpty();
    if (m_bound &&
        cp.masterData->band->dataSet.trimmed().compare(QStringView(kMasterDataSet), Qt::CaseInsensitive) != 0)
        throw ReportError(QStringLiteral("数据区域绑定的数据集 \"%1\" 不存在（应为 %2）")
                              .arg(cp.masterData->band->dataSet, QString::fromUtf16(kMasterDataSet)));
    // An unbound data band prints once, at row 0 when there are records and at −1 otherwise. A
    // page with no data band has no rows.
    const int rows = m_bound ? count : (cp.masterData ? 1 : 0);
    auto rowOf = [&](int r) { return m_bound ? r : (count > 0 ? 0 : -1); };
    m_rowsDone = 0;
    m_pageFirstRow = 0;
    m_at.row = rowOf(0);
    // Title, header, footer and summary aggregate all rows when bound, and an empty range
    // otherwise.
    const int allEnd = m_bound ? count : 0;
    place(cp.title, 0, allEnd);
    place(cp.masterHeader, 0, allEnd);

    const std::size_t n = m_bound ? cp.groupHeaders.size() : 0;
    std::vector<ReportValue> keys(n), previous(n);
    std::vector<int> groupStart(n, 0);
    for (int r = 0; r < rows; ++r) {
        m_at.row = rowOf(r);
        // changed is the outermost group whose key differs from the previous row; n means none
        // changed. Row 0 opens every group. Example: keys (A,1) then (A,2) give changed = 1, so
        // only the inner group closes and reopens.
        std::size_t changed = n;
        for (std::size_t j = 0; j < n; ++j) {
            try {
                keys[j] = cp.groupHeaders[j]->condition->evaluate(m_context);
            } catch (const ReportError &e) {
                throw ReportError(QStringLiteral("分组条件 \"%1\" 无法计算：%2")
                                      .arg(cp.groupHeaders[j]->band->condition.left(60), e.message()));
            }
            if (changed == n && (r == 0 || compareValues(keys[j], previous[j]) != 0))
                changed = j;
        }
        if (r > 0) {
            // Footers close from the innermost group out to changed. The cursor is on the previous
            // row and each footer aggregates [groupStart, r).
            for (std::size_t j = n; j-- > changed;) {
                m_at.row = rowOf(r - 1);
                place(cp.groupFooters[j], groupStart[j], r);
            }
        }
        m_at.row = rowOf(r);
        if (changed < n) {
            // Keep a group header with its first data row.
            double need = cp.masterData->band->height;
            for (std::size_t j = changed; j < n; ++j)
                need += cp.groupHeaders[j]->band->height;
            // Example: 20 units left, header 10 and data row 20 need 30, column holds 200, so move
            // on first. This is skipped when a page break is pending anyway, or when the column is
            // already fresh.
            if (!m_pendingNewPage && need <= m_bottom - m_columnTop && m_y + need > m_bottom && !freshColumn())
                nextColumn();
        }
        for (std::size_t j = changed; j < n; ++j) {
            groupStart[j] = r;
            place(cp.groupHeaders[j], r, r);
        }
        previous = keys;
        // The data band aggregates from the start of the innermost group through the current row.
        // Without groups it aggregates from row 0.
        const int scopeBegin = n > 0 ? groupStart[n - 1] : 0;
        place(cp.masterData, m_bound ? scopeBegin : 0, m_bound ? r + 1 : 0);
        // m_rowsDone counts only bound rows. It feeds lastRow and the footer scopes.
        if (m_bound)
            m_rowsDone = r + 1;
    }
    // After the last row every open group closes, innermost first, each aggregating [groupStart,
    // rows).
    if (rows > 0 && m_bound) {
        m_at.row = rows - 1;
        for (std::size_t j = n; j-- > 0;)
            place(cp.groupFooters[j], groupStart[j], rows);
    }
    place(cp.masterFooter, 0, allEnd);
    place(cp.summary, 0, allEnd);
}
} // namespace tallyon::report::render

// Paginating one run: bands placed down the page and across its columns,
// group headers and footers where the group key changes, bands split or
// moved where a page ends, page headers and footers on every page, and the
// texts that show the page count drawn again once it is known. Part of the
// renderer (reportrenderer.h).
#pragma once

#include "reportcompile.h"
#include "reportcontext.h"
#include "reportlayout.h"

#include <vector>

namespace tallyon::report::render {

class Paginator {
public:
    Paginator(ReportContext &context, const CompiledReport &compiled, ClientDataSet &data, const RenderOptions &options);

    /// The prepared pages: one pass, or two when twoPassTemplate asks for
    /// it or the page count changes the layout; when only page header and
    /// footer texts show the count, one pass and those texts drawn again.
    PreparedReport run(bool twoPassTemplate);

private:
    struct Fixup {
        std::size_t page, begin, end;
        const CompiledObject *object;
        double dx, dy;
        int row, aggBegin, aggEnd, pageNo;
    };

    void setEmitting(bool on)
    {
        m_emit = on;
        m_layout.setEmitting(on);
    }
    void emitObject(const LaidObject &lo, double dx, double dy);
    /// Draws the deferred texts again with the page count known.
    void applyFixups();
    void emitObjectTo(const LaidObject &lo, double dx, double dy, std::vector<DisplayCommand> &cmds);
    void emitBand(const LaidBand &lb, double x, double y);
    double columnWidth() const;
    double columnX() const;
    void startPage();
    void placeColumnHeader();
    void endColumn();
    void finishPage();
    /// The row last printed by the data band (in the current order).
    int lastRow() const { return m_bound ? m_rowsDone - 1 : m_at.row; }
    void nextColumn();
    bool freshColumn() const { return m_y <= m_columnTop + 1e-6; }
    void place(const CompiledBand *cb, int aggBegin, int aggEnd);
    void flow(LaidBand &lb, const CompiledBand &cb);
    void pass();
    void runPage(const CompiledPage &cp);

    ReportContext &m_context;
    Cursor &m_at;
    const CompiledReport &m_compiled;
    const std::vector<CompiledPage> &m_pages;
    ClientDataSet &m_data;
    const RenderOptions &m_options;
    PreparedReport m_out;
    BandLayout m_layout;
    std::vector<Fixup> m_fixups;
    bool m_emit = true;
    bool m_final = true;
    bool m_twoPass = false;
    const CompiledPage *m_cp = nullptr;
    bool m_pageOpen = false;
    bool m_pendingNewPage = false;
    bool m_bound = false;
    int m_col = 0;
    double m_y = 0, m_bottom = 0, m_columnTop = 0;
    int m_pageFirstRow = 0;
    int m_rowsDone = 0;
};

} // namespace tallyon::report::render

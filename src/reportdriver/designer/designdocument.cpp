// DesignDocument and its undo commands: each command keeps the values
// before and after, so undo and redo only put one or the other back.
#include "designdocument.h"

#include <QUndoCommand>

namespace tallyon::designer {

namespace {

// Undo command for in-place object edits: holds each touched object's value before and after,
// keyed by ObjectRef. QUndoStack undoes in reverse order, so any later page change is undone
// before these refs are used again.
class ObjectsCommand : public QUndoCommand {
public:
    ObjectsCommand(DesignDocument &doc, const QString &text, std::vector<std::pair<ObjectRef, ReportObject>> before,
                   std::vector<std::pair<ObjectRef, ReportObject>> after)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    // QUndoStack::push calls redo at once, so pushing this command is what applies the change; the
    // change methods have no separate apply step.
    void redo() override { m_doc.applyObjects(m_after); }
    void undo() override { m_doc.applyObjects(m_before); }

private:
    DesignDocument &m_doc;
    std::vector<std::pair<ObjectRef, ReportObject>> m_before, m_after;
};

// Keeps full copies of the page before and after, since adding, removing or moving bands and
// objects changes the indices refs use.
class PageCommand : public QUndoCommand {
public:
    PageCommand(DesignDocument &doc, const QString &text, int page, ReportPage before, ReportPage after,
                std::vector<ObjectRef> select)
        : QUndoCommand(text), m_doc(doc), m_page(page), m_before(std::move(before)), m_after(std::move(after)),
          m_select(std::move(select))
    {
    }
    void redo() override { m_doc.applyPage(m_page, m_after, m_select); }
    // Undo selects nothing, because m_select names objects by their place in the new page.
    void undo() override { m_doc.applyPage(m_page, m_before, {}); }

private:
    DesignDocument &m_doc;
    int m_page;
    ReportPage m_before, m_after;
    std::vector<ObjectRef> m_select;
};

// Carries band properties only: changeBand strips objects with bandProperties first, so undoing a
// band edit leaves the band's objects as they are.
class BandCommand : public QUndoCommand {
public:
    BandCommand(DesignDocument &doc, const QString &text, int page, int band, Band before, Band after)
        : QUndoCommand(text), m_doc(doc), m_page(page), m_band(band), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { m_doc.applyBand(m_page, m_band, m_after); }
    void undo() override { m_doc.applyBand(m_page, m_band, m_before); }

private:
    DesignDocument &m_doc;
    int m_page, m_band;
    Band m_before, m_after;
};

// Holds the whole variable list before and after the edit.
class VariablesCommand : public QUndoCommand {
public:
    VariablesCommand(DesignDocument &doc, const QString &text, std::vector<Variable> before, std::vector<Variable> after)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { m_doc.applyVariables(m_after); }
    void undo() override { m_doc.applyVariables(m_before); }

private:
    DesignDocument &m_doc;
    std::vector<Variable> m_before, m_after;
};

/// The band's own properties, without its objects (they are not copied
/// into band commands).
Band bandProperties(const Band &b)
{
    // Copies the same eight fields applyBand writes. A new band property has to be added to both,
    // or changeBand will not see it change and undo will not restore it.
    Band p;
    p.type = b.type;
    p.name = b.name;
    p.height = b.height;
    p.stretch = b.stretch;
    p.newPageAfter = b.newPageAfter;
    p.keepTogether = b.keepTogether;
    p.dataSet = b.dataSet;
    p.condition = b.condition;
    return p;
}

} // namespace

// A template without pages gets one empty page, so index 0 is a valid page from the start.
DesignDocument::DesignDocument(ReportTemplate tpl, QObject *parent) : QObject(parent), m_tpl(std::move(tpl))
{
    if (m_tpl.pages.empty())
        m_tpl.pages.emplace_back();
}

bool DesignDocument::isValid(const ObjectRef &ref) const
{
    // Checks each level in turn so no index reads outside its vector; object, band and the apply
    // methods do no checks of their own.
    if (ref.page < 0 || ref.page >= static_cast<int>(m_tpl.pages.size()))
        return false;
    const ReportPage &p = m_tpl.pages[static_cast<std::size_t>(ref.page)];
    if (ref.band < 0 || ref.band >= static_cast<int>(p.bands.size()))
        return false;
    return ref.object >= 0 && ref.object < static_cast<int>(p.bands[static_cast<std::size_t>(ref.band)].objects.size());
}

const ReportObject &DesignDocument::object(const ObjectRef &ref) const
{
    return band(ref.page, ref.band).objects[static_cast<std::size_t>(ref.object)];
}

const Band &DesignDocument::band(int page, int band) const
{
    return m_tpl.pages[static_cast<std::size_t>(page)].bands[static_cast<std::size_t>(band)];
}

void DesignDocument::changeObjects(const QString &what, const std::vector<std::pair<ObjectRef, ReportObject>> &changes)
{
    std::vector<std::pair<ObjectRef, ReportObject>> before, after;
    for (const auto &[ref, value] : changes) {
        // Invalid refs and values equal to the current object are dropped, so the command holds
        // only real changes and undo restores exactly those.
        if (!isValid(ref) || object(ref) == value)
            continue;
        before.emplace_back(ref, object(ref));
        after.emplace_back(ref, value);
    }
    // An edit that changes nothing pushes nothing, keeping empty entries off the undo stack.
    if (after.empty())
        return;
    // push runs redo, which writes the new values and emits objectsChanged. The stack owns and
    // deletes the command, and as a member of this document it does not outlive the document the
    // command refers to.
    m_undo.push(new ObjectsCommand(*this, what, std::move(before), std::move(after)));
}

void DesignDocument::changePage(const QString &what, int page, ReportPage newPage, std::vector<ObjectRef> select)
{
    if (page < 0 || page >= static_cast<int>(m_tpl.pages.size()))
        return;
    // The old page is copied before push, because push overwrites it at once through redo.
    ReportPage old = m_tpl.pages[static_cast<std::size_t>(page)];
    if (old == newPage)
        return;
    m_undo.push(new PageCommand(*this, what, page, std::move(old), std::move(newPage), std::move(select)));
}

void DesignDocument::changeBand(const QString &what, int page, int bandIndex, const Band &properties)
{
    // page and bandIndex are not range-checked here and must be valid. Only properties are
    // compared, so any objects carried in properties are ignored.
    const Band before = bandProperties(band(page, bandIndex));
    const Band after = bandProperties(properties);
    if (before == after)
        return;
    m_undo.push(new BandCommand(*this, what, page, bandIndex, before, after));
}

void DesignDocument::changeVariables(const QString &what, std::vector<Variable> variables)
{
    if (variables == m_tpl.variables)
        return;
    // The current list is copied as the before value.
    m_undo.push(new VariablesCommand(*this, what, m_tpl.variables, std::move(variables)));
}

void DesignDocument::applyObjects(const std::vector<std::pair<ObjectRef, ReportObject>> &values)
{
    std::vector<ObjectRef> refs;
    for (const auto &[ref, value] : values) {
        // No checks: the refs come from changeObjects, which kept only valid ones.
        m_tpl.pages[static_cast<std::size_t>(ref.page)].bands[static_cast<std::size_t>(ref.band)]
            .objects[static_cast<std::size_t>(ref.object)] = value;
        refs.push_back(ref);
    }
    // One signal for the whole batch, listing refs in the order the changes were given.
    emit objectsChanged(refs);
}

void DesignDocument::applyPage(int page, const ReportPage &value, const std::vector<ObjectRef> &select)
{
    m_tpl.pages[static_cast<std::size_t>(page)] = value;
    emit pageChanged(page, select);
}

void DesignDocument::applyBand(int page, int bandIndex, const Band &properties)
{
    Band &b = m_tpl.pages[static_cast<std::size_t>(page)].bands[static_cast<std::size_t>(bandIndex)];
    b.type = properties.type;
    b.name = properties.name;
    b.height = properties.height;
    b.stretch = properties.stretch;
    b.newPageAfter = properties.newPageAfter;
    b.keepTogether = properties.keepTogether;
    b.dataSet = properties.dataSet;
    b.condition = properties.condition;
    // Heights move every band below, so the page is laid out again.
    emit pageChanged(page, {});
}

void DesignDocument::applyVariables(const std::vector<Variable> &variables)
{
    m_tpl.variables = variables;
    emit variablesChanged();
}

} // namespace tallyon::designer

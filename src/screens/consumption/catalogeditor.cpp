// Loading, editing and saving a catalog tree.
#include "catalogeditor.h"

#include "dataservice.h"
#include "value.h"

#include <QHash>

namespace tallyon {

CatalogEditor::CatalogEditor(DataService &service, Catalog catalog) : m_service(service), m_catalog(catalog)
{
}

void CatalogEditor::load()
{
    // Field numbers are looked up once. Each record is then copied into a TVTI1 row, and the tree
    // is built from those rows. Clearing the deletions and the modified flag means that a load
    // discards any unsaved edits.
    m_cds.loadPacket(m_service.query(catalogLoadStatement(m_catalog)));
    const int rowId = m_cds.fieldNo("row_id");
    const int classNo = m_cds.fieldNo("class_no");
    const int name = m_cds.fieldNo("class_name");
    const int price = m_cds.fieldNo("price");
    const int unit = m_cds.fieldNo("unit");
    const int flag = m_cds.fieldNo("class_flag");
    std::vector<TVTI1> rows;
    rows.reserve(static_cast<std::size_t>(m_cds.recordCount()));
    for (int r = 0; r < m_cds.recordCount(); ++r) {
        TVTI1 e;
        e.RowIdText = QString::fromStdString(valueToText(m_cds.valueAt(r, rowId)));
        e.ClassNo = QString::fromStdString(valueToText(m_cds.valueAt(r, classNo)));
        e.EntryName = QString::fromStdString(valueToText(m_cds.valueAt(r, name)));
        e.Price = valueToDouble(m_cds.valueAt(r, price));
        e.UnitName = QString::fromStdString(valueToText(m_cds.valueAt(r, unit)));
        e.ClassFlag = static_cast<int>(valueToInt(m_cds.valueAt(r, flag)));
        rows.push_back(std::move(e));
    }
    m_tree = CatalogTree::fromRows(rows);
    m_deletedRowIds.clear();
    m_modified = false;
}

CatalogNode *CatalogEditor::addSibling(const CatalogNode *selected)
{
    // With no selection, or with a top-level selection, the new entry goes under the root. It is
    // appended last among its siblings, with a code taken from nextSiblingCode over the whole
    // tree.
    CatalogNode *parent = selected && selected->parent() ? selected->parent() : &m_tree.root();
    auto node = std::make_unique<CatalogNode>();
    node->entry = newCatalogEntry(nextSiblingCode(m_tree));
    CatalogNode *added = parent->insertChild(parent->childCount(), std::move(node));
    markModified();
    return added;
}

CatalogNode *CatalogEditor::addChild(CatalogNode *node)
{
    // Returns nullptr when checkAddChild refuses the node. Otherwise the child is appended last,
    // with a code from nextChildCode of the node.
    if (checkAddChild(node) != TreeEditCheck::Allowed)
        return nullptr;
    auto child = std::make_unique<CatalogNode>();
    child->entry = newCatalogEntry(nextChildCode(*node));
    CatalogNode *added = node->insertChild(node->childCount(), std::move(child));
    markModified();
    return added;
}

bool CatalogEditor::edit(CatalogNode *node, const CatalogEditInput &input, bool changedByOperator)
{
    if (!node || !applyCatalogEdit(node->entry, input, changedByOperator))
        return false;
    markModified();
    return true;
}

TreeEditCheck CatalogEditor::remove(CatalogNode *node)
{
    const TreeEditCheck check = checkDelete(node);
    if (check != TreeEditCheck::Allowed)
        return check;
    bool ok = false;
    // An entry without a numeric row id has never been stored. It leaves the tree, but no delete
    // is recorded and the editor is not marked modified.
    const long long rowId = node->entry.RowIdText.toLongLong(&ok);
    node->parent()->takeChild(node->row());
    if (ok) {
        m_deletedRowIds.push_back(rowId);
        markModified();
    }
    return TreeEditCheck::Allowed;
}

TreeEditCheck CatalogEditor::move(CatalogNode *dragged, CatalogNode *target)
{
    const TreeEditCheck check = checkMove(dragged, target);
    if (check != TreeEditCheck::Allowed)
        return check;
    // dragged is taken out and inserted at target's row under target's parent, so it lands just
    // before target.
    std::unique_ptr<CatalogNode> node = dragged->parent()->takeChild(dragged->row());
    target->parent()->insertChild(target->row(), std::move(node));
    markModified();
    return TreeEditCheck::Allowed;
}

void CatalogEditor::applyTreeToDataSet()
{
    // Each attempt starts from the loaded rows, so a refused save followed
    // by another one does not append the new entries twice.
    m_cds.cancelUpdates();
    // Maps each loaded row_id to its record index, so every tree entry finds its stored row in one
    // lookup.
    const int rowIdField = m_cds.fieldNo("row_id");
    QHash<long long, int> rowOf;
    rowOf.reserve(m_cds.recordCount());
    for (int r = 0; r < m_cds.recordCount(); ++r)
        rowOf.insert(valueToInt(m_cds.valueAt(r, rowIdField)), r);

    const int codeField = m_cds.fieldNo("class_no");
    const int nameField = m_cds.fieldNo("class_name");
    const int priceField = m_cds.fieldNo("price");
    const int unitField = m_cds.fieldNo("unit");
    const int flagField = m_cds.fieldNo("class_flag");

    struct NewRow {
        std::string code, name, unit, flag;
        double price;
    };
    std::vector<NewRow> appended;
    // Walks the tree in display order. A stored row is changed only in the fields that differ.
    // Entries without a numeric row id are kept to be appended last. An entry whose numeric row id
    // is not among the loaded rows is skipped. class_flag becomes "1" for a node with children and
    // "0" otherwise.
    for (CatalogNode *node : m_tree.displayOrder()) {
        const std::string code = savedCode(*node).toStdString();
        const std::string name = node->entry.EntryName.toStdString();
        const std::string unit = node->entry.UnitName.toStdString();
        const std::string flag = node->hasChildren() ? "1" : "0";
        const double price = node->entry.Price;
        bool ok = false;
        const long long rowId = node->entry.RowIdText.toLongLong(&ok);
        const auto it = ok ? rowOf.constFind(rowId) : rowOf.constEnd();
        if (it == rowOf.constEnd()) {
            if (!ok)
                appended.push_back({code, name, unit, flag, price});
            continue;
        }
        const int r = it.value();
        auto setIfDiffers = [&](int field, const std::string &text) {
            if (valueToText(m_cds.valueAt(r, field)) != text)
                m_cds.setValueAt(r, field, Value{text});
        };
        setIfDiffers(codeField, code);
        setIfDiffers(nameField, name);
        // Price is compared as a number, and a null stored price is always overwritten.
        if (isNull(m_cds.valueAt(r, priceField)) || valueToDouble(m_cds.valueAt(r, priceField)) != price)
            m_cds.setValueAt(r, priceField, Value{price});
        setIfDiffers(unitField, unit);
        setIfDiffers(flagField, flag);
    }
    // Ends the field edits before the deletions locate their rows, which moves the current record.
    m_cds.checkBrowseMode();
    for (long long rowId : m_deletedRowIds) {
        if (m_cds.locate("row_id", Value{static_cast<std::int64_t>(rowId)}))
            m_cds.deleteRecord();
    }
    for (const NewRow &row : appended) {
        m_cds.append();
        m_cds.setText("class_no", row.code);
        m_cds.setText("class_name", row.name);
        m_cds.setText("class_flag", row.flag);
        m_cds.setDouble("price", row.price);
        m_cds.setText("unit", row.unit);
        m_cds.post();
    }
}

CatalogSaveResult CatalogEditor::save()
{
    CatalogSaveResult result;
    // An unmodified editor saves nothing. If applying the tree produces no changes, the modified
    // flag is cleared without writing.
    if (!m_modified)
        return result;
    applyTreeToDataSet();
    result.changes = m_cds.changeCount();
    if (result.changes == 0) {
        m_modified = false;
        return result;
    }
    result.failed = m_service.UpdateDelta(catalogTableName(m_catalog), m_cds.delta());
    // On a failure the pending updates are cancelled but the editor stays modified, so the next
    // save rebuilds them from the loaded rows. On success the catalog is loaded again from the
    // database.
    if (result.failed != 0) {
        m_cds.cancelUpdates();
        return result;
    }
    result.saved = true;
    load();
    return result;
}

} // namespace tallyon

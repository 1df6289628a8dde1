// CatalogEditor: one editing session of a catalog: the tree loaded from the
// table, the operator's changes, and saving them as one change set.
#pragma once

#include "catalogtree.h"
#include "clientdataset.h"

#include <vector>

namespace tallyon {

class DataService;

/// The outcome of a save.
struct CatalogSaveResult {
    bool saved = false; ///< stored (also false when there was nothing to store)
    int changes = 0;    ///< change records sent
    int failed = 0;     ///< change records the data service refused (0 when saved)
};

/// Holds the tree and the loaded rows (cds). Every add, edit, move and
/// deletion of a stored row marks the session modified; only a successful
/// save clears it. Data service errors are thrown as DataError.
class CatalogEditor {
public:
    /// service must outlive the editor.
    CatalogEditor(DataService &service, Catalog catalog);

    Catalog catalog() const { return m_catalog; }
    /// Reads the table again; forgets unsaved changes.
    void load();

    CatalogTree &tree() { return m_tree; }
    const CatalogTree &tree() const { return m_tree; }
    const ClientDataSet &cds() const { return m_cds; }
    bool isModified() const { return m_modified; }

    /// "增加": a new entry after the last child of selected's parent (top
    /// level without a selection). Returns the new node.
    CatalogNode *addSibling(const CatalogNode *selected);
    /// "下级": a new last child of node; null when checkAddChild refuses.
    CatalogNode *addChild(CatalogNode *node);
    /// "修改" applied: see applyCatalogEdit. Returns whether it changed.
    bool edit(CatalogNode *node, const CatalogEditInput &input, bool changedByOperator);
    /// "删除" confirmed: removes a leaf (a stored one is deleted with the
    /// next save). Refuses a group.
    TreeEditCheck remove(CatalogNode *node);
    /// Moves dragged with its subtree just before target (see checkMove).
    TreeEditCheck move(CatalogNode *dragged, CatalogNode *target);

    /// Stores the tree: every node gets the code of its place; stored rows
    /// are changed where they differ, new entries appended, deleted ones
    /// removed, all in one change set. After success the tree is read again,
    /// so new entries carry their keys; after a refusal the changes stay
    /// pending and saving can be tried again. Nothing happens unless the
    /// session is modified.
    CatalogSaveResult save();

    /// The change set save() would send, applied to cds (for tests and for
    /// save itself); cds keeps it until cds changes are cancelled.
    void applyTreeToDataSet();

private:
    void markModified() { m_modified = true; }

    DataService &m_service;
    Catalog m_catalog;
    ClientDataSet m_cds;
    CatalogTree m_tree;
    std::vector<long long> m_deletedRowIds;
    bool m_modified = false;
};

} // namespace tallyon

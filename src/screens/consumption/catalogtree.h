// CatalogTree: the entries of a catalog as a tree, and the rules of the
// tree editor: where a loaded row hangs, the codes of new and saved
// entries, which moves, children and deletions are allowed, and the text a
// node shows. No widgets: the screen and the tests use the same rules.
#pragma once

#include "tvti1.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace tallyon {

/// Levels a catalog tree may have.
inline constexpr int kCatalogMaxLevels = 4;
/// Characters of one level of a stored code.
inline constexpr int kCatalogCodeWidth = 3;
/// Characters an edited name, price or unit may have.
inline constexpr int kCatalogFieldLength = 20;

/// One node: its entry and its children in display order.
class CatalogNode {
public:
    TVTI1 entry;

    CatalogNode *parent() const { return m_parent; }
    const std::vector<std::unique_ptr<CatalogNode>> &children() const { return m_children; }
    int childCount() const { return static_cast<int>(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    CatalogNode *child(int row) const { return m_children[static_cast<std::size_t>(row)].get(); }
    /// Position among the parent's children (0-based).
    int row() const;
    /// 0 for a top-level entry; -1 for the invisible root.
    int level() const;
    /// Levels of this node's subtree, the node included (1 for a leaf).
    int height() const;
    /// Whether other lies in this node's subtree (this node itself excluded).
    bool isAncestorOf(const CatalogNode *other) const;

    /// Inserts node as child at row (clamped); returns it.
    CatalogNode *insertChild(int row, std::unique_ptr<CatalogNode> node);
    /// Takes the child at row out of the tree.
    std::unique_ptr<CatalogNode> takeChild(int row);

private:
    CatalogNode *m_parent = nullptr;
    std::vector<std::unique_ptr<CatalogNode>> m_children;
};

/// The whole tree under an invisible root.
class CatalogTree {
public:
    CatalogTree() : m_root(std::make_unique<CatalogNode>()) {}

    /// Builds the tree from rows sorted by code: a row hangs under the last
    /// row before it whose code is its own code without the last three
    /// characters; a row whose parent is not there stands at the top.
    static CatalogTree fromRows(const std::vector<TVTI1> &rows);

    CatalogNode &root() { return *m_root; }
    const CatalogNode &root() const { return *m_root; }
    /// Every node, each parent before its children (display order).
    std::vector<CatalogNode *> displayOrder() const;
    int nodeCount() const;

private:
    std::unique_ptr<CatalogNode> m_root;
};

/// The load statement: all rows with a name, by code.
std::string catalogLoadStatement(Catalog catalog);

/// The text a node shows: name, or for a priced leaf "name - unit price"
/// (洗车 - 次30).
QString catalogNodeText(const TVTI1 &entry);

/// The code of a new child below parent: the greatest child code (plain
/// text order, "000" without children) with its last three characters read
/// as hexadecimal and increased by one (00100A gives 00100B).
QString nextChildCode(const CatalogNode &parent);

/// The name of an entry added with code: "新类" + code, its last 14
/// characters at most.
QString newEntryName(const QString &code);

/// A new entry with the provisional code: not stored, no price or unit.
TVTI1 newCatalogEntry(const QString &code);

/// The provisional code of a new sibling: the absolute index of the last
/// node of the tree (1 for an empty tree), in decimal.
QString nextSiblingCode(const CatalogTree &tree);

/// The stored code of a node from its place in the tree: per level its
/// 1-based position in upper-case hexadecimal, at least three digits
/// (the second child of the first top-level entry is 001002).
QString savedCode(const CatalogNode &node);

/// Why an add or move is refused.
enum class TreeEditCheck {
    Allowed,
    NoNode,          ///< nothing selected / no target
    TooDeep,         ///< the result would have more than four levels
    OntoItself,      ///< a node dropped on itself
    IntoOwnSubtree,  ///< a node dropped onto one of its descendants
    HasChildren,     ///< a group cannot be deleted
};

/// Whether a child can be added below node (not on the fourth level).
TreeEditCheck checkAddChild(const CatalogNode *node);
/// Whether dragged can move just before target as target's sibling: not
/// onto itself or its own subtree, and no branch deeper than four levels.
TreeEditCheck checkMove(const CatalogNode *dragged, const CatalogNode *target);
/// Whether node can be deleted (a leaf only).
TreeEditCheck checkDelete(const CatalogNode *node);

/// What the operator typed in the edit panel.
struct CatalogEditInput {
    QString name;
    QString price;
    QString unit;
};
/// Applies an edit to entry: nothing when no field was changed, the name
/// is empty or the price is no amount (catalogPriceProblem) (false). The
/// name loses carriage returns; an empty price is 0.
bool applyCatalogEdit(TVTI1 &entry, const CatalogEditInput &input, bool changedByOperator);

/// Why the price typed in the edit panel is refused (the strict amount
/// reading, field "单价"), or empty; an empty price is 0.
QString catalogPriceProblem(const QString &price);

/// The question before deleting a member class that count members hold;
/// the plain question when none does.
QString deleteClassQuestion(const QString &className, long long count);

/// Whether key may be typed into the price at cursor position pos: at the
/// first position a minus sign or a digit, elsewhere a point or a digit.
bool acceptPriceKey(QChar key, int pos);

} // namespace tallyon

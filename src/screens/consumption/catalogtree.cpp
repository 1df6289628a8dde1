// The catalog tree and its editing rules.
#include "catalogtree.h"

#include "amount.h"
#include "value.h"

#include <QHash>

#include <algorithm>

namespace tallyon {

// Scans the parent's children for this node, so the cost grows with the number of siblings. The
// root, and a node not found among its parent's children, both give 0.
int CatalogNode::row() const
{
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    return 0;
}

int CatalogNode::level() const
{
    // Starts at -1 and counts every ancestor, the root included. A child of a top-level entry has
    // two ancestors and gets 1.
    int level = -1;
    for (const CatalogNode *p = m_parent; p; p = p->m_parent)
        ++level;
    return level;
}

int CatalogNode::height() const
{
    // Recurses over the whole subtree; a leaf has no children, so deepest stays 0 and it returns
    // 1.
    int deepest = 0;
    for (const auto &c : m_children)
        deepest = std::max(deepest, c->height());
    return deepest + 1;
}

bool CatalogNode::isAncestorOf(const CatalogNode *other) const
{
    // Starting from other's parent leaves other itself out, so a node is never its own ancestor; a
    // null other gives false.
    for (const CatalogNode *p = other ? other->m_parent : nullptr; p; p = p->m_parent) {
        if (p == this)
            return true;
    }
    return false;
}

CatalogNode *CatalogNode::insertChild(int row, std::unique_ptr<CatalogNode> node)
{
    // A row past the end appends and a negative row prepends.
    row = std::clamp(row, 0, childCount());
    node->m_parent = this;
    // The pointer is taken before the move and stays valid, because the vector holds the node by
    // unique_ptr and reallocation moves only that pointer.
    CatalogNode *raw = node.get();
    m_children.insert(m_children.begin() + row, std::move(node));
    return raw;
}

std::unique_ptr<CatalogNode> CatalogNode::takeChild(int row)
{
    // There is no bounds check, so row must lie in 0..childCount()-1.
    auto it = m_children.begin() + row;
    std::unique_ptr<CatalogNode> node = std::move(*it);
    m_children.erase(it);
    // The detached node has no parent, so until it is inserted again row() gives 0 and level()
    // gives -1.
    node->m_parent = nullptr;
    return node;
}

CatalogTree CatalogTree::fromRows(const std::vector<TVTI1> &rows)
{
    CatalogTree tree;
    // The parent is found by its code, not by the row before: with a
    // missing parent the row would otherwise land under an unrelated entry.
    QHash<QString, CatalogNode *> byCode;
    byCode.reserve(static_cast<qsizetype>(rows.size()));
    for (const TVTI1 &entry : rows) {
        // A code of three characters or fewer always hangs at the top.
        CatalogNode *parent = &tree.root();
        if (entry.ClassNo.size() > kCatalogCodeWidth) {
            // For "001002" the parent code is "001". A parent is found only if it came earlier in
            // rows, which the load statement's order by code gives, since a code sorts before its
            // longer extensions.
            const auto it = byCode.constFind(entry.ClassNo.left(entry.ClassNo.size() - kCatalogCodeWidth));
            if (it != byCode.constEnd())
                parent = it.value();
        }
        auto node = std::make_unique<CatalogNode>();
        node->entry = entry;
        CatalogNode *added = parent->insertChild(parent->childCount(), std::move(node));
        // With a duplicate code the later row replaces the earlier one in the hash, so children
        // that follow hang under the later row.
        byCode.insert(entry.ClassNo, added);
    }
    return tree;
}

namespace {

void collect(CatalogNode *node, std::vector<CatalogNode *> &out)
{
    // Pre-order walk: each node is pushed before its subtree, so the list puts a parent before its
    // children and leaves out the root.
    for (const auto &c : node->children()) {
        out.push_back(c.get());
        collect(c.get(), out);
    }
}

} // namespace

std::vector<CatalogNode *> CatalogTree::displayOrder() const
{
    std::vector<CatalogNode *> out;
    collect(m_root.get(), out);
    return out;
}

int CatalogTree::nodeCount() const
{
    // Builds the whole display list just to count it.
    return static_cast<int>(displayOrder().size());
}

std::string catalogLoadStatement(Catalog catalog)
{
    // The class_name>'' condition leaves out rows with an empty name, and ordering by class_no
    // puts every code before its extensions, as fromRows needs.
    return std::string("SELECT * FROM ") + catalogTableName(catalog) + " WHERE  class_name>'' Order By class_no";
}

QString catalogNodeText(const TVTI1 &entry)
{
    // An entry with ClassFlag 1 or a zero price shows the bare name; otherwise the unit and price
    // follow with no separator between them.
    if (entry.ClassFlag == 1 || entry.Price == 0)
        return entry.EntryName;
    return entry.EntryName + QStringLiteral(" - ") + entry.UnitName + QString::fromStdString(formatGeneral(entry.Price));
}

QString nextChildCode(const CatalogNode &parent)
{
    QString greatest = QStringLiteral("000");
    // The any flag makes the first child's code the starting value even if it sorts below "000".
    bool any = false;
    for (const auto &c : parent.children()) {
        if (!any || c->entry.ClassNo > greatest)
            greatest = c->entry.ClassNo;
        any = true;
    }
    // For greatest "00100A" the head is "001" and "00A" reads as 10, giving "00100B". Without
    // children, "000" yields "001". A last part that is not hexadecimal counts as 0, and "FFF"
    // gives the four digits "1000", since the width is only a minimum.
    const QString head = greatest.left(std::max<qsizetype>(0, greatest.size() - kCatalogCodeWidth));
    bool ok = false;
    const int last = greatest.right(kCatalogCodeWidth).toInt(&ok, 16);
    return head + QStringLiteral("%1").arg((ok ? last : 0) + 1, kCatalogCodeWidth, 16, QLatin1Char('0')).toUpper();
}

QString newEntryName(const QString &code)
{
    // The prefix has two characters, so a code of up to 12 characters keeps it; a longer code
    // loses the prefix from the front.
    return (QStringLiteral("新类") + code).right(14);
}

TVTI1 newCatalogEntry(const QString &code)
{
    TVTI1 entry;
    entry.ClassNo = code;
    entry.EntryName = newEntryName(code);
    return entry;
}

QString nextSiblingCode(const CatalogTree &tree)
{
    const int count = tree.nodeCount();
    // Five nodes give "4" and a single node gives "0".
    return QString::number(count == 0 ? 1 : count - 1);
}

QString savedCode(const CatalogNode &node)
{
    QString code;
    // The loop stops at the root, which adds nothing. Each level is prepended, so the top level
    // comes first, and a position past 4095 takes four digits.
    for (const CatalogNode *n = &node; n && n->parent(); n = n->parent())
        code.prepend(QStringLiteral("%1").arg(n->row() + 1, kCatalogCodeWidth, 16, QLatin1Char('0')).toUpper());
    return code;
}

TreeEditCheck checkAddChild(const CatalogNode *node)
{
    if (!node || !node->parent())
        return TreeEditCheck::NoNode;
    // Levels run from 0 to 3, so a node on level 3 may get no child.
    return node->level() >= kCatalogMaxLevels - 1 ? TreeEditCheck::TooDeep : TreeEditCheck::Allowed;
}

TreeEditCheck checkMove(const CatalogNode *dragged, const CatalogNode *target)
{
    // A null node or the root on either side is refused first, so the later checks always work on
    // two real entries.
    if (!dragged || !target || !dragged->parent() || !target->parent())
        return TreeEditCheck::NoNode;
    if (dragged == target)
        return TreeEditCheck::OntoItself;
    if (dragged->isAncestorOf(target))
        return TreeEditCheck::IntoOwnSubtree;
    // The subtree lands on the target's level.
    if (target->level() + dragged->height() > kCatalogMaxLevels)
        return TreeEditCheck::TooDeep;
    // For example, a subtree of height 3 dropped before a target on level 1 gives 1 + 3 = 4, which
    // puts its deepest node on level 3, the last allowed; a height of 4 is refused.
    return TreeEditCheck::Allowed;
}

TreeEditCheck checkDelete(const CatalogNode *node)
{
    if (!node || !node->parent())
        return TreeEditCheck::NoNode;
    // Only a childless node may go, so a group must be emptied first.
    return node->hasChildren() ? TreeEditCheck::HasChildren : TreeEditCheck::Allowed;
}

bool applyCatalogEdit(TVTI1 &entry, const CatalogEditInput &input, bool changedByOperator)
{
    // A price that is no amount changes nothing of the entry.
    if (!changedByOperator || input.name.isEmpty() || !catalogPriceProblem(input.price).isEmpty())
        return false;
    QString name = input.name;
    name.remove(QLatin1Char('\r'));
    entry.EntryName = name;
    // The unit is stored as typed, without a check.
    entry.UnitName = input.unit;
    // Amount::read runs only after catalogPriceProblem has accepted the same text with the same
    // field name, so a blank price becomes 0 and any other price is one that check passed.
    entry.Price = input.price.trimmed().isEmpty() ? 0.0 : Amount::read(input.price.toStdString(), "单价").toDouble();
    return true;
}

QString catalogPriceProblem(const QString &price)
{
    // A price of only blanks is no problem, and applyCatalogEdit stores it as 0.
    if (price.trimmed().isEmpty())
        return {};
    std::string why;
    if (Amount::tryRead(price.toStdString(), "单价", &why))
        return {};
    return QString::fromStdString(why);
}

QString deleteClassQuestion(const QString &className, long long count)
{
    // A count of zero or less asks the plain question.
    if (count <= 0)
        return QStringLiteral("要删除此项目吗");
    // %1 takes the count and %2 the class name.
    return QStringLiteral("有%1位会员属于类别“%2”，删除后他们的类别文字保留。\n要删除此项目吗?").arg(count).arg(className);
}

bool acceptPriceKey(QChar key, int pos)
{
    // key.unicode() < 128 keeps only the ASCII digits out of all Unicode digits.
    if (key.isDigit() && key.unicode() < 128)
        return true;
    // Each key is judged alone by its position, so points already typed are not counted.
    return pos == 0 ? key == QLatin1Char('-') : key == QLatin1Char('.');
}

} // namespace tallyon

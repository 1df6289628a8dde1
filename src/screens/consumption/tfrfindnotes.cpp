// The catalog screen: layout, picking, the tools and saving.
#include "tfrfindnotes.h"

#include "catalogeditor.h"
#include "catalogtreemodel.h"
#include "catalogtreeview.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "navigator.h"
#include "paneldragger.h"
#include "programcontext.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tfmshowtip.h"
#include "transpanel.h"
#include "value.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tallyon {

namespace {

/// The 16 px 宋体 of the tree, with the Chinese fonts a Linux desktop has.
QFont treeFont()
{
    // setFamilies gives an order of preference, so a desktop without SimSun falls back to the next
    // family that is installed. The size is set in pixels, not points, so the tree's rows keep the
    // same height whatever the screen's DPI.
    QFont f;
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(16);
    return f;
}

// Every tool of the tools panel and the confirm button of the edit panel get these captions, font
// and face colours from here; callers place them with setGeometry.
ImageButton *toolButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setFont(verdanaFont(15, true));
    b->setTextColors(Qt::white, QColor(0, 255, 255));
    b->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    return b;
}

// The object name is what findChild and the #name selectors of style sheets match.
QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// Each step needs the one before: the editor reads through m_service, the model wraps the loaded
// editor, buildControls hands the model to the tree, and ActionList1Update reads the tree, the
// edit panel and the editor.
TfrFindNotes::TfrFindNotes(ProgramContext &context, QObject *host, PickMode mode, PickHandler onPick, Catalog catalog,
                           QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_catalog(catalog), m_mode(mode), m_onPick(std::move(onPick)), m_context(context),
      m_service(context.createDataService())
{
    setObjectName(QStringLiteral("TfrFindNotes"));
    m_editor = std::make_unique<CatalogEditor>(*m_service, m_catalog);
    m_editor->load();
    m_model = new CatalogTreeModel(*m_editor, this);
    buildControls();
    FrameConstrainedResize();
    ActionList1Update();
}

// Members are destroyed before the QObject base deletes the child widgets, so m_editor is freed
// while the model and tree, both children of this, still exist; the body below runs before either.
TfrFindNotes::~TfrFindNotes()
{
    // A pick may not reach the host once the picker is going away.
    m_onPick = {};
    // The view lets go of the model before the editor behind it is freed.
    if (m_tree)
        m_tree->setModel(nullptr);
}

bool TfrFindNotes::isModified() const
{
    return m_editor->isModified();
}

void TfrFindNotes::buildControls()
{
    initShellIcons();

    // FrameConstrainedResize sizes the separator to the whole frame, so its box draws the frame's
    // border. It is also a drag handle, like the title label.
    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("GSeparator2"));
    // m_separator is kept as a QWidget pointer, so the QFrame calls need the cast; the cast holds
    // because the object was made as a QFrame just above.
    static_cast<QFrame *>(m_separator)->setFrameShape(QFrame::Box);
    setTextColor(m_separator, QColor(200, 200, 200));
    static_cast<QFrame *>(m_separator)->setStyleSheet(QStringLiteral("#GSeparator2 { border: 1px solid #c8c8c8; }"));
    addDragHandle(m_separator, true);

    m_btClose = new ImageButton(this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setToolTip(QStringLiteral("关闭"));
    m_btClose->setImage(QStringLiteral(":/icons/cancel.svg"), QSize(18, 18));
    m_btClose->setFaceColors(QColor(143, 143, 143), QColor(120, 120, 120));
    m_btClose->resize(26, 26);
    // Closing goes through requestClose, so unsaved tree changes are asked about first.
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrFindNotes::requestClose);

    // The title label also marks unsaved changes: markModified shows it, and a save that succeeds
    // hides it.
    m_label1 = label(this, "Label1", QStringLiteral("选择项目"));
    m_label1->setFont(verdanaFont(19));
    setTextColor(m_label1, QColor(255, 128, 0));
    addDragHandle(m_label1, true);
    m_label2 = label(this, "Label2", QStringLiteral("(双击鼠标可选择)"));
    m_label2->setFont(verdanaFont(13));

    m_btnMenu = new ImageButton(this);
    m_btnMenu->setObjectName(QStringLiteral("btnMenu"));
    m_btnMenu->setToolTip(QStringLiteral("更多功能"));
    m_btnMenu->setImage(QStringLiteral(":/icons/settings.svg"), QSize(20, 20));
    m_btnMenu->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    m_btnMenu->resize(40, 30);
    connect(m_btnMenu, &QAbstractButton::clicked, this, &TfrFindNotes::btnMenuClick);

    m_tree = new CatalogTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setFont(treeFont());
    setTextColor(m_tree, Qt::black);
    m_tree->setModel(m_model);
    // The check runs while dragging, to accept or refuse each target, using the catalog nodes
    // behind the two indexes; the handler below does the move on drop.
    m_tree->setDropCheck([this](const QModelIndex &dragged, const QModelIndex &target) {
        return checkMove(m_model->nodeAt(dragged), m_model->nodeAt(target));
    });
    m_tree->setDropHandler([this](const QModelIndex &dragged, const QModelIndex &target) {
        // The node pointer is taken before the move, because once the model has moved the rows the
        // dragged index no longer points at it; indexOf finds its new place afterwards.
        const CatalogNode *node = m_model->nodeAt(dragged);
        const TreeEditCheck r = m_model->move(dragged, target);
        // Only a move that is too deep is explained with a tip; other refusals leave the tree as
        // it was, with no message.
        if (r == TreeEditCheck::TooDeep)
            m_context.navigation().tip(QStringLiteral("不能超4级"), 2500);
        if (r == TreeEditCheck::Allowed) {
            // The moved node stays selected at its new place.
            m_tree->setCurrentIndex(m_model->indexOf(node));
            markModified();
        }
        // The result goes back to the view, so it can tell a move that happened from one that was
        // refused.
        return r;
    });
    connect(m_tree, &CatalogTreeView::nodeDoubleClicked, this, &TfrFindNotes::TreeViewDblClick);
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ActionList1Update(); });
    // A reset clears the selection, so the button states must be worked out again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { ActionList1Update(); });

    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_btAdd = toolButton(m_panel1, "btAdd", QStringLiteral("增加"));
    m_btAddChild = toolButton(m_panel1, "btAddChild", QStringLiteral("下级"));
    m_btDele = toolButton(m_panel1, "btDele", QStringLiteral("删除"));
    m_btEdit = toolButton(m_panel1, "btEdit", QStringLiteral("修改"));
    m_btSave = toolButton(m_panel1, "btSave", QStringLiteral("保存"));
    int y = 0;
    // The buttons are 32 px high and start 40 px apart: y is 0, 40, 80, 120 and 160, and ends at
    // 200. The panel is then 200 - 8 = 192 px high, which is the bottom of the last button.
    for (ImageButton *b : {m_btAdd, m_btAddChild, m_btDele, m_btEdit, m_btSave}) {
        b->setGeometry(0, y, 76, 32);
        y += 40;
    }
    m_panel1->resize(76, y - 8);
    // Hidden until btnMenuClick shows it; FrameConstrainedResize places it to the left of the menu
    // button.
    m_panel1->hide();
    connect(m_btAdd, &QAbstractButton::clicked, this, &TfrFindNotes::btAddClick);
    connect(m_btAddChild, &QAbstractButton::clicked, this, &TfrFindNotes::btAddChildClick);
    connect(m_btDele, &QAbstractButton::clicked, this, &TfrFindNotes::btDeleClick);
    connect(m_btEdit, &QAbstractButton::clicked, this, &TfrFindNotes::btEditClick);
    connect(m_btSave, &QAbstractButton::clicked, this, &TfrFindNotes::atSaveExecute);

    // btEditClick raises and shows the shade over the whole frame while the edit panel is open,
    // and btSearchClick hides it again.
    auto *cover = new TransPanel(this);
    cover->setObjectName(QStringLiteral("TransPnl1"));
    cover->setShade(QColor(0, 0, 0, 60));
    cover->hide();
    m_transPnl1 = cover;

    auto *panel3 = new QFrame(this);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setAutoFillBackground(true);
    setBackground(panel3, Qt::white);
    panel3->setFrameShape(QFrame::Box);
    panel3->setStyleSheet(QStringLiteral("#Panel3 { border: 1px solid #005984; background: white; }"));
    panel3->resize(300, 196);
    m_panel3 = panel3;
    // Set to the first label that makeEdit creates (Label3), which becomes the drag handle of the
    // edit panel.
    QLabel *nameLabel = nullptr;
    auto makeEdit = [&](const char *labelName, const QString &caption, const char *editName, int top,
                        Qt::Alignment align) {
        QLabel *l = label(panel3, labelName, caption);
        if (!nameLabel)
            nameLabel = l;
        l->setGeometry(20, top, 50, 28);
        auto *e = new QLineEdit(panel3);
        e->setObjectName(QString::fromLatin1(editName));
        e->setMaxLength(kCatalogFieldLength);
        e->setAlignment(align | Qt::AlignVCenter);
        e->setGeometry(76, top, 200, 28);
        // textEdited is emitted only for typing, not for setText, so filling the fields in
        // btEditClick leaves m_editChanged false.
        connect(e, &QLineEdit::textEdited, this, [this] { m_editChanged = true; });
        return e;
    };
    m_edit1 = makeEdit("Label3", QStringLiteral("名称"), "Edit1", 20, Qt::AlignLeft);
    m_edit2 = makeEdit("Label4", QStringLiteral("单价"), "Edit2", 58, Qt::AlignRight);
    m_edit3 = makeEdit("Label5", QStringLiteral("单位"), "Edit3", 96, Qt::AlignHCenter);
    // eventFilter sees each key for the price field before it does, and refuses characters there.
    m_edit2->installEventFilter(this);
    m_btSearch = toolButton(panel3, "btSearch", QStringLiteral("确定"));
    m_btSearch->setImage(QStringLiteral(":/icons/ok.svg"), QSize(16, 16));
    m_btSearch->setGeometry(112, 146, 76, 32);
    connect(m_btSearch, &QAbstractButton::clicked, this, &TfrFindNotes::btSearchClick);
    auto *dragger = new PanelDragger(panel3);
    dragger->addHandle(nameLabel); // Label3, beside 名称
    panel3->hide();
}

void TfrFindNotes::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    FrameConstrainedResize();
}

// Places every control from the frame's size. For example, at 800 × 600 the menu button goes to x
// 720 and the tools panel to 720 - 10 - 76 = 634. While the edit panel is shown it is not moved,
// so a resize does not undo a drag by its Label3 handle. When hidden, it goes to x 800 - 300 - 20
// = 480, y (600 - 196) / 2 = 202.
void TfrFindNotes::FrameConstrainedResize()
{
    if (!m_tree)
        return;
    const int w = width();
    const int h = height();
    m_separator->setGeometry(rect());
    m_transPnl1->setGeometry(rect());
    m_btClose->move(0, -1);
    m_label1->setGeometry(50, 22, 110, 30);
    m_label2->setGeometry(164, 28, 200, 22);
    m_btnMenu->move(w - 80, 40);
    m_panel1->move(m_btnMenu->x() - 10 - m_panel1->width(), 80);
    // The tree keeps 70 px above it and 20 px below it; std::max keeps the height at 0 when the
    // frame is shorter than 90 px.
    m_tree->setGeometry(50, 70, 300, std::max(0, h - 70 - 20));
    // Right of centre, so the names in the tree stay readable beside it.
    if (!m_panel3->isVisible())
        m_panel3->move(std::max(0, w - m_panel3->width() - 20), std::max(0, (h - m_panel3->height()) / 2));
}

bool TfrFindNotes::eventFilter(QObject *watched, QEvent *event)
{
    // Edit2KeyPress: a price takes digits, a leading minus and a point.
    if (watched == m_edit2 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys with no text (the arrows) or with a control character (Backspace) pass through
        // untouched. Returning true swallows a refused character before the edit sees it.
        // acceptPriceKey also gets the cursor position, so a minus is judged by where it would
        // land.
        if (text.size() == 1 && text.at(0).isPrint() && !acceptPriceKey(text.at(0), m_edit2->cursorPosition()))
            return true;
    }
    return TfrBase::eventFilter(watched, event);
}

// While the edit panel is open, every tool is disabled. Otherwise, the tools that act on an entry
// need a selection, and saving also needs unsaved changes.
void TfrFindNotes::ActionList1Update()
{
    const bool selected = m_tree->selectedNode().isValid();
    const bool editing = m_panel3->isVisible();
    m_btAddChild->setEnabled(selected && !editing);
    m_btDele->setEnabled(selected && !editing);
    m_btEdit->setEnabled(selected && !editing);
    m_btAdd->setEnabled(!editing);
    m_btSave->setEnabled(m_editor->isModified() && !editing);
}

void TfrFindNotes::markModified()
{
    m_label1->show();
    ActionList1Update();
}

// The tools panel toggles, and dragging in the tree is allowed only while the panel is shown.
void TfrFindNotes::btnMenuClick()
{
    m_panel1->setVisible(!m_panel1->isVisible());
    // Moving by drag and drop is one of the tools.
    m_tree->setDragEnabled(m_panel1->isVisible());
    if (m_panel1->isVisible())
        m_panel1->raise();
}

void TfrFindNotes::btAddClick()
{
    // The new entry is scrolled into view and made current, so the operator can edit it next.
    m_tree->setFocus();
    const QModelIndex added = m_model->addSibling(m_tree->selectedNode());
    m_tree->scrollTo(added);
    m_tree->setCurrentIndex(added);
    markModified();
}

void TfrFindNotes::btAddChildClick()
{
    // An older tip is cleared first, so a new tip or the question does not show on top of it.
    m_context.navigation().dismissTip();
    const QModelIndex selected = m_tree->selectedNode();
    if (!selected.isValid())
        return;
    // The depth is checked before the model changes, so a refused child leaves nothing half added.
    if (checkAddChild(m_model->nodeAt(selected)) == TreeEditCheck::TooDeep) {
        m_context.navigation().tip(QStringLiteral("不能超4级"), 2500);
        return;
    }
    const QModelIndex added = m_model->addChild(selected);
    // The parent is expanded so the new child can be seen.
    m_tree->expand(selected);
    m_tree->scrollTo(added);
    markModified();
}

void TfrFindNotes::btDeleClick()
{
    m_context.navigation().dismissTip();
    if (!m_tree->selectedNode().isValid())
        return;
    // The holder count is looked up only for member classes with a name; otherwise the question is
    // asked with 0. The count is the first column of the first row, and an empty result also
    // leaves 0.
    long long holders = 0;
    const CatalogNode *node = m_model->nodeAt(m_tree->selectedNode());
    if (m_catalog == Catalog::MemberClasses && node && !node->entry.EntryName.isEmpty()) {
        // Members keep the class text; the operator should know how many.
        const DataPacket count = m_service->query("SELECT COUNT(*) FROM wxVIPcard WHERE class_name=?",
                                                  {Value{node->entry.EntryName.toStdString()}});
        if (!count.rows.empty())
            holders = valueToInt(count.rows.front().front());
    }
    // The answer comes later, through cbClick, which reads the selection again at that time.
    m_context.navigation().confirm(deleteClassQuestion(node ? node->entry.EntryName : QString(), holders),
                                   ConfirmCallback(this, &TfrFindNotes::cbClick));
}

void TfrFindNotes::cbClick(QObject *button)
{
    // Only the button tagged 1 confirms; a null sender or any other tag means the operator
    // declined.
    if (!button || button->property("tag").toInt() != 1)
        return;
    const QModelIndex selected = m_tree->selectedNode();
    if (!selected.isValid())
        return;
    // The model refuses to remove an entry that still has children, and the tree is left as it
    // was.
    if (m_model->remove(selected) == TreeEditCheck::HasChildren) {
        m_context.navigation().tip(QStringLiteral("还有下一级子项,不能删除有子项项目"), 2500);
        return;
    }
    markModified();
}

// The tree is disabled while the panel is open, so the selection that btSearchClick writes back
// cannot change, and TreeViewDblClick refuses picks.
void TfrFindNotes::btEditClick()
{
    m_context.navigation().dismissTip();
    const CatalogNode *node = m_model->nodeAt(m_tree->selectedNode());
    if (!node)
        return;
    m_edit1->setText(node->entry.EntryName);
    m_edit2->setText(QString::fromStdString(formatGeneral(node->entry.Price)));
    m_edit3->setText(node->entry.UnitName);
    // Reset after the fields are filled, so only the operator's own typing counts as a change.
    m_editChanged = false;
    m_tree->setEnabled(false);
    m_transPnl1->raise();
    m_transPnl1->show();
    m_panel3->raise();
    m_panel3->show();
    m_edit1->setFocus();
    ActionList1Update();
}

void TfrFindNotes::btSearchClick()
{
    // A price that is no amount is refused; the panel stays to mend it.
    if (const QString problem = catalogPriceProblem(m_edit2->text()); m_editChanged && !problem.isEmpty()) {
        m_context.navigation().tip(problem, 2500);
        m_edit2->setFocus();
        return;
    }
    m_panel3->hide();
    m_panel3->lower();
    m_transPnl1->hide();
    m_transPnl1->lower();
    m_tree->setEnabled(true);
    const CatalogEditInput input{m_edit1->text(), m_edit2->text(), m_edit3->text()};
    // m_editChanged tells the model whether the fields were touched at all; a true result means
    // the entry changed, and only then is the tree marked modified.
    if (m_model->edit(m_tree->selectedNode(), input, m_editChanged))
        markModified();
    ActionList1Update();
    m_tree->setFocus();
}

void TfrFindNotes::atSaveExecute()
{
    if (!m_editor->isModified())
        return;
    const CatalogSaveResult r = m_model->save();
    if (r.failed != 0) {
        // The changes stay in the tree, so the operator can try again.
        m_context.navigation().tip(QStringLiteral("无法保存!! %1").arg(r.failed), 2500);
        ActionList1Update();
        return;
    }
    if (r.saved)
        m_context.navigation().tip(QStringLiteral("%1 项修改保存成功!!").arg(r.changes), 2500);
    m_label1->hide();
    ActionList1Update();
}

void TfrFindNotes::TreeViewDblClick(const QModelIndex &index)
{
    // The tree is disabled while the edit panel is open, and then double-clicks pick nothing.
    if (!m_tree->isEnabled())
        return;
    const CatalogNode *node = m_model->nodeAt(index);
    // Groups, meaning nodes with children, are never picked, only leaves.
    if (!node || node->hasChildren())
        return;
    const TVTI1 entry = node->entry;
    // The handler gets a copy of the entry, not the node in the tree.
    m_onPick(entry);
    if (m_mode == PickMode::CloseAfterPick)
        requestClose();
}

void TfrFindNotes::requestClose()
{
    // confirm returns false when there is no main window to ask on, and then the picker closes at
    // once. When the question is shown, closing waits for cbDiscard.
    if (m_editor->isModified() && m_context.navigation().confirm(QStringLiteral("修改尚未保存,要放弃修改吗"),
                                                                 ConfirmCallback(this, &TfrFindNotes::cbDiscard)))
        return;
    closeNow();
}

void TfrFindNotes::cbDiscard(QObject *button)
{
    // Only the button tagged 1 discards the changes; any other answer keeps the picker open with
    // its changes.
    if (button && button->property("tag").toInt() == 1)
        closeNow();
}

void TfrFindNotes::closeNow()
{
    // The base class close, which posts WM_KILLFRAME to the host.
    btCloseClick();
}

} // namespace tallyon

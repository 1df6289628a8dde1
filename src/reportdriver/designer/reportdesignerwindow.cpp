// The designer window: menus and tool bars over the canvas, the inspector
// beside it, OK and Cancel below.
#include "reportdesignerwindow.h"

#include "designpreview.h"
#include "designscene.h"
#include "designview.h"
#include "expressioneditor.h"
#include "functionregistry.h"
#include "propertyinspector.h"
#include "templateio.h"
#include "variableeditor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace tallyon::designer {

namespace {

// Describes one insert tool: the object type handed to the scene's setTool, the object name that
// keys the action in m_actions, and the UTF-8 caption used for the action text and its tooltip.
struct ToolInfo {
    ObjectType type;
    const char *name;
    const char *caption;
};
// The order of this table is the order of the insert menu, of the insert buttons on the tool bar
// and of the checks made in the toolChanged handler. Each name is looked up in m_actions, so each
// must be unique.
const ToolInfo kTools[] = {
    {ObjectType::Text, "actInsertText", "文本"},
    {ObjectType::Line, "actInsertLine", "线"},
    {ObjectType::Rectangle, "actInsertRectangle", "矩形"},
    {ObjectType::RoundRectangle, "actInsertRoundRect", "圆角矩形"},
    {ObjectType::Ellipse, "actInsertEllipse", "椭圆"},
    {ObjectType::Picture, "actInsertPicture", "图片"},
    {ObjectType::Barcode, "actInsertBarcode", "条码"},
    {ObjectType::QrCode, "actInsertQrCode", "二维码"},
};

// The order in which the add-band actions are created and listed in addBandMenu. updateActions
// enables each entry separately through canAddBand.
const BandType kBandTypes[] = {BandType::ReportTitle,  BandType::PageHeader,   BandType::ColumnHeader,
                               BandType::MasterHeader, BandType::GroupHeader,  BandType::MasterData,
                               BandType::GroupFooter,  BandType::MasterFooter, BandType::ColumnFooter,
                               BandType::ReportSummary, BandType::PageFooter};

// Builds the object name of an add-band action from bandTypeName with every hyphen removed, so a
// name such as "a-b" becomes "actBand_ab". buildActions, buildMenus and updateActions all go
// through this function, so their lookups always agree.
QString bandActionName(BandType type)
{
    QString name = report::bandTypeName(type);
    name.remove(QLatin1Char('-'));
    return QStringLiteral("actBand_") + name;
}

} // namespace

// Owns the moved-in template through a DesignDocument and keeps the data and the caller's
// variables by value. The registry is held by reference, so it must outlive the window.
ReportDesignerWindow::ReportDesignerWindow(report::ReportTemplate tpl, DataPacket data, report::VariableList variables,
                                           const report::FunctionRegistry &registry, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_doc(std::make_unique<DesignDocument>(std::move(tpl))),
      m_data(std::move(data)), m_variables(std::move(variables))
{
    setObjectName(QStringLiteral("fmDesigner"));
    const QString name = m_doc->reportTemplate().properties.name;
    // An empty template name gives the bare title; otherwise the name is appended after a
    // separator.
    setWindowTitle(name.isEmpty() ? QStringLiteral("报表设计") : QStringLiteral("报表设计 - ") + name);
    setModal(true);
    resize(1180, 760);

    // The canvas must be built first because buildWorkArea hands *m_scene to the inspector.
    // buildActions, called further down, also needs m_view.
    QWidget *canvas = buildCanvas();
    QSplitter *split = buildWorkArea(canvas);
    QDialogButtonBox *buttons = buildButtons();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    auto *menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("menuDesigner"));
    // setMenuBar puts the menu bar above every item of the layout, so the tool bar added next sits
    // below it.
    layout->setMenuBar(menus);
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("toolDesigner"));
    // Only text is set on these actions here, so the buttons show their captions.
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    // Must run before buildMenus and buildToolBar: both of them only look actions up in m_actions
    // by name, and a missing name would give them null.
    buildActions();
    QMenu *addBandMenu = buildMenus(menus);
    buildToolBar(tools, addBandMenu);
    connectScene();
    // Sets the enabled state of every action for the scene's current selection before the window
    // is first shown.
    updateActions();
    // Gives the view focus at once because the clipboard actions use WidgetShortcut on m_view, so
    // their keys work only while the view has focus.
    m_view->setFocus();
}

/// The page being designed, with its rulers.
QWidget *ReportDesignerWindow::buildCanvas()
{
    // The scene and the view are both children of the window. The destructor still deletes them
    // explicitly so that they go before the document.
    m_scene = new DesignScene(*m_doc, this);
    m_view = new DesignView(m_scene, this);
    m_view->setObjectName(QStringLiteral("viewDesign"));
    auto *canvas = new QWidget(this);
    auto *grid = new QGridLayout(canvas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The rulers sit in row 0, column 1 and in row 1, column 0, and the top-left cell stays empty.
    // This lines each ruler up with the edge of the view it measures.
    grid->addWidget(new DesignRuler(Qt::Horizontal, m_view, canvas), 0, 1);
    grid->addWidget(new DesignRuler(Qt::Vertical, m_view, canvas), 1, 0);
    grid->addWidget(m_view, 1, 1);
    return canvas;
}

/// The canvas beside the property inspector.
QSplitter *ReportDesignerWindow::buildWorkArea(QWidget *canvas)
{
    // The inspector shares the document and the scene, and it reads its selection from that scene.
    m_inspector = new PropertyInspector(*m_doc, *m_scene, m_registry, this);
    auto *inspectorScroll = new QScrollArea(this);
    inspectorScroll->setObjectName(QStringLiteral("scrollInspector"));
    inspectorScroll->setWidget(m_inspector);
    // The scroll area resizes the inspector to its own width, so the inspector's form fills the
    // side panel and only scrolls vertically when it is taller.
    inspectorScroll->setWidgetResizable(true);
    inspectorScroll->setMinimumWidth(300);
    auto *split = new QSplitter(this);
    split->addWidget(canvas);
    split->addWidget(inspectorScroll);
    // With these stretch factors a resize of the window gives all the extra space to the canvas.
    // setSizes only sets the starting split.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({860, 320});
    return split;
}

QDialogButtonBox *ReportDesignerWindow::buildButtons()
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setText(QStringLiteral("确定"));
    // Neither button is an auto-default. Together with keyPressEvent, this keeps Enter from
    // closing the designer while someone is typing in the inspector.
    ok->setAutoDefault(false);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setText(QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    // Accept and reject go straight to QDialog, so pressing Cancel does not roll back the undo
    // stack itself.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

/// The menus; returns the "添加栏" menu the tool bar shares.
QMenu *ReportDesignerWindow::buildMenus(QMenuBar *menus)
{
    // Menus.
    QMenu *edit = menus->addMenu(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    // An empty string marks a separator: *n is false for "", so that entry calls addSeparator
    // instead of looking up an action.
    for (const char *n : {"actUndo", "actRedo", "", "actCut", "actCopy", "actPaste", "actDelete", "", "actSelectAll"})
        if (*n)
            edit->addAction(m_actions.value(QString::fromLatin1(n)));
        else
            edit->addSeparator();
    QMenu *insert = menus->addMenu(QStringLiteral("插入"));
    // The insert menu shows the same QAction objects as the tool bar, so their checked and enabled
    // states always match.
    for (const ToolInfo &t : kTools)
        insert->addAction(m_actions.value(QString::fromLatin1(t.name)));
    QMenu *bands = menus->addMenu(QStringLiteral("栏"));
    bands->setObjectName(QStringLiteral("menuBands"));
    QMenu *addBandMenu = bands->addMenu(QStringLiteral("添加栏"));
    for (BandType t : kBandTypes)
        addBandMenu->addAction(m_actions.value(bandActionName(t)));
    bands->addAction(m_actions.value(QStringLiteral("actBandUp")));
    bands->addAction(m_actions.value(QStringLiteral("actBandDown")));
    bands->addAction(m_actions.value(QStringLiteral("actBandRemove")));
    // The band actions depend on the page's current bands, so their enabled states are refreshed
    // each time this menu is about to open.
    connect(bands, &QMenu::aboutToShow, this, &ReportDesignerWindow::updateActions);
    QMenu *arrange = menus->addMenu(QStringLiteral("排列"));
    for (const char *n : {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", "actAlignHCenter",
                          "actAlignVCenter", "", "actSameWidth", "actSameHeight", "actSameSize", "", "actToFront",
                          "actToBack"})
        if (*n)
            arrange->addAction(m_actions.value(QString::fromLatin1(n)));
        else
            arrange->addSeparator();
    QMenu *report = menus->addMenu(QStringLiteral("报表"));
    report->addAction(m_actions.value(QStringLiteral("actEditContent")));
    report->addAction(m_actions.value(QStringLiteral("actVariables")));
    report->addAction(m_actions.value(QStringLiteral("actPreview")));
    QMenu *view = menus->addMenu(QStringLiteral("视图"));
    view->addAction(m_actions.value(QStringLiteral("actSnap")));
    view->addAction(m_actions.value(QStringLiteral("actZoomIn")));
    view->addAction(m_actions.value(QStringLiteral("actZoomOut")));
    // Returns the add-band submenu so that the tool bar button can open this same menu with the
    // same actions.
    return addBandMenu;
}

/// Select and insert tools, band menu, undo/redo, arrange, zoom and page.
void ReportDesignerWindow::buildToolBar(QToolBar *tools, QMenu *addBandMenu)
{
    // Tool bar: select and insert tools, band menu, undo/redo, arrange, zoom.
    tools->addAction(m_actions.value(QStringLiteral("actPointer")));
    // The insert tools follow the pointer action. All of them are in one exclusive QActionGroup,
    // so exactly one stays checked.
    for (const ToolInfo &t : kTools)
        tools->addAction(m_actions.value(QString::fromLatin1(t.name)));
    tools->addSeparator();
    // With InstantPopup, a click anywhere on the button opens addBandMenu directly, without the
    // separate arrow.
    auto *bandButton = new QToolButton(tools);
    bandButton->setObjectName(QStringLiteral("btnAddBand"));
    bandButton->setText(QStringLiteral("添加栏"));
    bandButton->setMenu(addBandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    // A second refresh hook is needed because this button opens addBandMenu on its own, without
    // going through the parent band menu.
    connect(addBandMenu, &QMenu::aboutToShow, this, &ReportDesignerWindow::updateActions);
    tools->addWidget(bandButton);
    tools->addSeparator();
    tools->addAction(m_actions.value(QStringLiteral("actUndo")));
    tools->addAction(m_actions.value(QStringLiteral("actRedo")));
    tools->addSeparator();
    for (const char *n : {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", "actSameSize", "actToFront",
                          "actToBack"})
        tools->addAction(m_actions.value(QString::fromLatin1(n)));
    tools->addSeparator();
    tools->addAction(m_actions.value(QStringLiteral("actVariables")));
    tools->addAction(m_actions.value(QStringLiteral("actPreview")));
    tools->addSeparator();
    m_zoom = new QComboBox(tools);
    m_zoom->setObjectName(QStringLiteral("cbZoom"));
    // Each entry's item data holds the zoom factor as a double, for example 125 gives 1.25.
    // Dividing by 100.0 rather than 100 keeps 75 from becoming 0.
    for (int z : {50, 75, 100, 125, 150, 200, 300, 400})
        m_zoom->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 2 is the 100% entry, which matches the view's starting zoom.
    m_zoom->setCurrentIndex(2);
    // This uses activated, which fires only on a choice by the user. As a result, the
    // setCurrentIndex call in the viewChanged handler never calls setZoom again.
    connect(m_zoom, &QComboBox::activated, this, [this](int i) { m_view->setZoom(m_zoom->itemData(i).toDouble()); });
    // Keeps the combo box in step with zoom changes that come from elsewhere. For example, 100%
    // zoomed in once gives 125%, which is an existing entry. Zooming in again gives 156.25, which
    // qRound makes "156%"; there is no entry for that, so it is shown as edit text instead.
    connect(m_view, &DesignView::viewChanged, this, [this] {
        const QString text = QStringLiteral("%1%").arg(qRound(m_view->zoom() * 100));
        if (m_zoom->currentText() != text) {
            const int i = m_zoom->findText(text);
            if (i >= 0)
                m_zoom->setCurrentIndex(i);
            else
                m_zoom->setEditText(text);
        }
    });
    tools->addWidget(m_zoom);
    m_pages = new QComboBox(tools);
    m_pages->setObjectName(QStringLiteral("cbPage"));
    // Adds one entry per template page, numbered from 1, while the item index stays the 0-based
    // page index passed to setPage.
    for (std::size_t i = 0; i < m_doc->reportTemplate().pages.size(); ++i)
        m_pages->addItem(QStringLiteral("第 %1 页").arg(i + 1));
    connect(m_pages, &QComboBox::activated, this, [this](int i) { m_scene->setPage(i); });
    QAction *pagesAction = tools->addWidget(m_pages);
    // The page selector is hidden through the QAction that addWidget returns, which is how
    // QToolBar hides a widget. It shows only when the template has more than one page.
    pagesAction->setVisible(m_doc->reportTemplate().pages.size() > 1);
}

/// What the window follows of the scene and the inspector.
void ReportDesignerWindow::connectScene()
{
    // Any change in what is selected re-runs updateActions, so the edit, arrange and band actions
    // follow the selection.
    connect(m_scene, &DesignScene::selectionContentChanged, this, &ReportDesignerWindow::updateActions);
    // An empty optional means the pointer is active. With an insert tool active, the view turns
    // off rubber-band dragging, so a drag on the canvas places an object instead of selecting.
    connect(m_scene, &DesignScene::toolChanged, this, [this] {
        const auto tool = m_scene->tool();
        m_actions.value(QStringLiteral("actPointer"))->setChecked(!tool);
        for (const ToolInfo &t : kTools)
            m_actions.value(QString::fromLatin1(t.name))->setChecked(tool && *tool == t.type);
        m_view->setDragMode(tool ? QGraphicsView::NoDrag : QGraphicsView::RubberBandDrag);
        m_view->viewport()->setCursor(tool ? Qt::CrossCursor : Qt::ArrowCursor);
    });
    // The clicked object is selected alone first because editContent edits selected.front(). Only
    // text, barcode and QR code objects open the content editor.
    connect(m_scene, &DesignScene::objectDoubleClicked, this, [this](const ObjectRef &ref) {
        m_scene->selectObjects({ref});
        const ObjectType type = m_doc->object(ref).type;
        if (type == ObjectType::Text || type == ObjectType::Barcode || type == ObjectType::QrCode)
            editContent();
    });
    // The inspector's content button goes through the same editContent path as the menu action and
    // a double-click.
    connect(m_inspector, &PropertyInspector::editContentRequested, this, [this] { editContent(); });
}

// The deletes here run inside the destructor body. That is before the m_doc unique_ptr member is
// destroyed, and it is also before ~QObject would delete these children. Relying on child deletion
// alone would free them after the document.
ReportDesignerWindow::~ReportDesignerWindow()
{
    // The scene's items refer to the document: the scene goes first.
    delete m_view;
    delete m_scene;
    delete m_inspector;
}

// Registers the action on the window so that its shortcut is live. WidgetWithChildrenShortcut
// limits the key to times when focus is inside this dialog. The action is stored under its object
// name for every later lookup.
QAction *ReportDesignerWindow::makeAction(const QString &name, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(action);
    m_actions.insert(name, action);
    return action;
}

// The undo and redo actions come from the QUndoStack, so their enabled state and text follow the
// stack with no calls from updateActions.
void ReportDesignerWindow::buildActions()
{
    QUndoStack *undo = m_doc->undoStack();
    QAction *u = undo->createUndoAction(this, QStringLiteral("撤销"));
    u->setObjectName(QStringLiteral("actUndo"));
    u->setShortcut(QKeySequence::Undo);
    u->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(u);
    m_actions.insert(u->objectName(), u);
    QAction *r = undo->createRedoAction(this, QStringLiteral("重做"));
    r->setObjectName(QStringLiteral("actRedo"));
    // Redo takes both the platform's standard Redo key and Ctrl+Y.
    r->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    r->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(r);
    m_actions.insert(r->objectName(), r);

    connect(makeAction(QStringLiteral("actCut"), QStringLiteral("剪切"), QKeySequence::Cut), &QAction::triggered, this,
            &ReportDesignerWindow::cutSelection);
    connect(makeAction(QStringLiteral("actCopy"), QStringLiteral("复制"), QKeySequence::Copy), &QAction::triggered, this,
            &ReportDesignerWindow::copySelection);
    connect(makeAction(QStringLiteral("actPaste"), QStringLiteral("粘贴"), QKeySequence::Paste), &QAction::triggered, this,
            &ReportDesignerWindow::paste);
    connect(makeAction(QStringLiteral("actDelete"), QStringLiteral("删除"), QKeySequence::Delete), &QAction::triggered,
            this, &ReportDesignerWindow::deleteSelection);
    connect(makeAction(QStringLiteral("actSelectAll"), QStringLiteral("全选"), QKeySequence::SelectAll),
            &QAction::triggered, this, &ReportDesignerWindow::selectAllObjects);
    // The clipboard keys belong to the canvas; a focused edit box keeps its own.
    for (const char *n : {"actCut", "actCopy", "actPaste", "actDelete", "actSelectAll"}) {
        // Each action stays added to the window as well. Its WidgetShortcut context together with
        // m_view->addAction ties its key to focus in the view.
        QAction *a = m_actions.value(QString::fromLatin1(n));
        a->setShortcutContext(Qt::WidgetShortcut);
        m_view->addAction(a);
    }

    // A QActionGroup is exclusive by default, so checking one tool unchecks the others.
    auto *toolGroup = new QActionGroup(this);
    QAction *pointer = makeAction(QStringLiteral("actPointer"), QStringLiteral("选择"));
    pointer->setCheckable(true);
    pointer->setChecked(true);
    toolGroup->addAction(pointer);
    // This uses triggered rather than toggled, so setChecked calls made from the toolChanged
    // handler do not feed back into setTool.
    connect(pointer, &QAction::triggered, this, [this] { m_scene->setTool(std::nullopt); });
    for (const ToolInfo &t : kTools) {
        QAction *a = makeAction(QString::fromLatin1(t.name), QString::fromUtf8(t.caption));
        a->setCheckable(true);
        a->setToolTip(QStringLiteral("插入%1：点击一个栏放置").arg(QString::fromUtf8(t.caption)));
        toolGroup->addAction(a);
        // The type is copied into a local so that each lambda captures its own value.
        const ObjectType type = t.type;
        connect(a, &QAction::triggered, this, [this, type] { m_scene->setTool(type); });
    }
    for (BandType type : kBandTypes)
        connect(makeAction(bandActionName(type), bandCaption(type)), &QAction::triggered, this,
                [this, type] { addBand(type); });
    // A direction of -1 moves the band up and 1 moves it down. moveSelectedBand passes the value
    // to bandSwapPartner.
    connect(makeAction(QStringLiteral("actBandUp"), QStringLiteral("栏上移")), &QAction::triggered, this,
            [this] { moveSelectedBand(-1); });
    connect(makeAction(QStringLiteral("actBandDown"), QStringLiteral("栏下移")), &QAction::triggered, this,
            [this] { moveSelectedBand(1); });
    connect(makeAction(QStringLiteral("actBandRemove"), QStringLiteral("删除栏")), &QAction::triggered, this,
            &ReportDesignerWindow::removeSelectedBand);

    struct AlignInfo {
        const char *name;
        const char *caption;
        Alignment how;
    };
    // The table is static, so it is built once.
    static const AlignInfo aligns[] = {{"actAlignLeft", "左对齐", Alignment::Left},
                                       {"actAlignRight", "右对齐", Alignment::Right},
                                       {"actAlignTop", "顶对齐", Alignment::Top},
                                       {"actAlignBottom", "底对齐", Alignment::Bottom},
                                       {"actAlignHCenter", "水平居中对齐", Alignment::HorizontalCenter},
                                       {"actAlignVCenter", "垂直居中对齐", Alignment::VerticalCenter}};
    for (const AlignInfo &a : aligns) {
        const Alignment how = a.how;
        connect(makeAction(QString::fromLatin1(a.name), QString::fromUtf8(a.caption)), &QAction::triggered, this,
                [this, how] { align(how); });
    }
    connect(makeAction(QStringLiteral("actSameWidth"), QStringLiteral("同宽")), &QAction::triggered, this,
            [this] { sameSize(SameSize::Width); });
    connect(makeAction(QStringLiteral("actSameHeight"), QStringLiteral("同高")), &QAction::triggered, this,
            [this] { sameSize(SameSize::Height); });
    connect(makeAction(QStringLiteral("actSameSize"), QStringLiteral("同大小")), &QAction::triggered, this,
            [this] { sameSize(SameSize::Both); });
    connect(makeAction(QStringLiteral("actToFront"), QStringLiteral("置于顶层")), &QAction::triggered, this,
            &ReportDesignerWindow::bringToFront);
    connect(makeAction(QStringLiteral("actToBack"), QStringLiteral("置于底层")), &QAction::triggered, this,
            &ReportDesignerWindow::sendToBack);
    connect(makeAction(QStringLiteral("actEditContent"), QStringLiteral("编辑内容…")), &QAction::triggered, this,
            [this] { editContent(); });
    connect(makeAction(QStringLiteral("actVariables"), QStringLiteral("变量…")), &QAction::triggered, this,
            [this] { editVariables(); });
    connect(makeAction(QStringLiteral("actPreview"), QStringLiteral("预览")), &QAction::triggered, this,
            &ReportDesignerWindow::showPreview);
    QAction *snap = makeAction(QStringLiteral("actSnap"), QStringLiteral("对齐网格"));
    snap->setCheckable(true);
    snap->setChecked(true);
    // The connection is made after setChecked(true), so that starting state does not call
    // setSnapToGrid.
    connect(snap, &QAction::toggled, this, [this](bool on) { m_scene->setSnapToGrid(on); });
    connect(makeAction(QStringLiteral("actZoomIn"), QStringLiteral("放大"), QKeySequence::ZoomIn), &QAction::triggered,
            this, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    connect(makeAction(QStringLiteral("actZoomOut"), QStringLiteral("缩小"), QKeySequence::ZoomOut), &QAction::triggered,
            this, [this] { m_view->setZoom(m_view->zoom() * 0.8); });
}

// Cut, copy, stacking and edit content need at least one selected object. Delete also works with
// only a band selected, because deleteSelection then removes that band. Align and same size need
// two or more objects.
void ReportDesignerWindow::updateActions()
{
    const auto selected = m_scene->selectedObjects();
    const int band = m_scene->selectedBand();
    // The scene's page index is used directly as a vector index, so it must be in range for the
    // template's pages.
    const ReportPage &page = m_doc->reportTemplate().pages[static_cast<std::size_t>(m_scene->page())];
    for (const char *n : {"actCut", "actCopy", "actToFront", "actToBack", "actEditContent"})
        m_actions.value(QString::fromLatin1(n))->setEnabled(!selected.empty());
    m_actions.value(QStringLiteral("actDelete"))->setEnabled(!selected.empty() || band >= 0);
    for (const char *n : {"actAlignLeft", "actAlignRight", "actAlignTop", "actAlignBottom", "actAlignHCenter",
                          "actAlignVCenter", "actSameWidth", "actSameHeight", "actSameSize"})
        m_actions.value(QString::fromLatin1(n))->setEnabled(selected.size() >= 2);
    for (BandType t : kBandTypes)
        m_actions.value(bandActionName(t))->setEnabled(canAddBand(page, t));
    m_actions.value(QStringLiteral("actBandRemove"))->setEnabled(band >= 0);
    // Moving up or down is enabled only when bandSwapPartner finds a band to swap with in that
    // direction.
    m_actions.value(QStringLiteral("actBandUp"))->setEnabled(band >= 0 && bandSwapPartner(page, band, -1).has_value());
    m_actions.value(QStringLiteral("actBandDown"))->setEnabled(band >= 0 && bandSwapPartner(page, band, 1).has_value());
}

void ReportDesignerWindow::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter are consumed here so that QDialog::keyPressEvent never accepts the dialog
    // on them. Escape and every other key still pass through to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportDesignerWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits the scroll to the first show, so hiding and showing the dialog again keeps
    // the user's scroll position.
    if (m_shown)
        return;
    m_shown = true;
    m_view->scrollToPageTop();
    // Again once the layout has given the view its size (a resize of the
    // view would otherwise keep the centred position).
    QTimer::singleShot(0, m_view, [view = m_view] { view->scrollToPageTop(); });
}

// Serializes the document's current template, including every change still on the undo stack.
QByteArray ReportDesignerWindow::templateBytes() const
{
    return report::writeTemplate(m_doc->reportTemplate());
}

// Returns the data packet's field names in field order, converted from std::string. They feed the
// expression and variable editors.
QStringList ReportDesignerWindow::fieldNames() const
{
    QStringList names;
    for (const FieldDef &f : m_data.fields)
        names << QString::fromStdString(f.name);
    return names;
}

// Returns only the names of the caller's variables; the values are ignored.
QStringList ReportDesignerWindow::callerVariableNames() const
{
    QStringList names;
    for (const auto &[name, value] : m_variables)
        names << name;
    return names;
}

// The band is added to a copy of the page, and the whole page is committed through changePage as
// one undoable step. The new band is at the end, so with 3 existing bands its index is 3. It is
// selected only after the commit, so the index refers to the page as committed.
void ReportDesignerWindow::addBand(BandType type)
{
    const int p = m_scene->page();
    ReportPage page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    if (!canAddBand(page, type))
        return;
    page.bands.push_back(makeBand(page, type));
    const int index = static_cast<int>(page.bands.size()) - 1;
    m_doc->changePage(QStringLiteral("添加%1").arg(bandCaption(type)), p, std::move(page));
    m_scene->selectBand(index);
}

void ReportDesignerWindow::removeSelectedBand()
{
    const int band = m_scene->selectedBand();
    if (band < 0)
        return;
    const int p = m_scene->page();
    ReportPage page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    // The caption is read before the erase, because afterwards this index points at a different
    // band or is past the end.
    const QString caption = bandCaption(page.bands[static_cast<std::size_t>(band)].type);
    page.bands.erase(page.bands.begin() + band);
    m_doc->changePage(QStringLiteral("删除%1").arg(caption), p, std::move(page));
}

// Swaps the selected band with its partner in the copied page. The selection then moves to the
// partner's index, which is where the moved band now is.
void ReportDesignerWindow::moveSelectedBand(int direction)
{
    const int band = m_scene->selectedBand();
    const int p = m_scene->page();
    ReportPage page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    const auto partner = bandSwapPartner(page, band, direction);
    if (!partner)
        return;
    std::swap(page.bands[static_cast<std::size_t>(band)], page.bands[static_cast<std::size_t>(*partner)]);
    m_doc->changePage(direction < 0 ? QStringLiteral("栏上移") : QStringLiteral("栏下移"), p, std::move(page));
    m_scene->selectBand(*partner);
}

void ReportDesignerWindow::deleteSelection()
{
    const auto selected = m_scene->selectedObjects();
    // With no objects selected, Delete falls back to removing the selected band, which matches the
    // enabled rule in updateActions.
    if (selected.empty()) {
        removeSelectedBand();
        return;
    }
    const int p = m_scene->page();
    ReportPage page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    // Erase from the back so earlier positions stay valid.
    std::set<ObjectRef, std::greater<>> refs(selected.begin(), selected.end());
    // For example, take objects 1 and 3 of band 0. Object 3 is erased first and then object 1. In
    // ascending order, erasing 1 first would shift object 3 down to index 2. The set also drops
    // any duplicate references. All erasures land in one page copy, so they make a single undo
    // step.
    for (const ObjectRef &ref : refs) {
        auto &objects = page.bands[static_cast<std::size_t>(ref.band)].objects;
        objects.erase(objects.begin() + ref.object);
    }
    m_doc->changePage(QStringLiteral("删除"), p, std::move(page));
}

void ReportDesignerWindow::copySelection()
{
    const auto selected = m_scene->selectedObjects();
    if (selected.empty())
        return;
    std::vector<ReportObject> objects;
    QStringList texts;
    for (const ObjectRef &ref : selected) {
        objects.push_back(m_doc->object(ref));
        texts << objects.back().text;
    }
    // The clipboard gets two forms: the private format carrying the whole objects, and plain text
    // with each object's text on its own line for other programs. QClipboard::setMimeData takes
    // ownership of the QMimeData.
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kClipboardMime), encodeClipboard(objects));
    mime->setText(texts.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void ReportDesignerWindow::cutSelection()
{
    copySelection();
    const auto selected = m_scene->selectedObjects();
    // The selection is checked again so that cut with nothing selected does not reach
    // deleteSelection, which would remove the selected band instead.
    if (selected.empty())
        return;
    deleteSelection();
}

void ReportDesignerWindow::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(QString::fromLatin1(kClipboardMime)))
        return; // plain text or anything else is not ours to paste
    std::vector<ReportObject> objects = decodeClipboard(mime->data(QString::fromLatin1(kClipboardMime)));
    // A decode that yields nothing ends the paste without touching the page or the undo stack.
    if (objects.empty())
        return;
    const int p = m_scene->page();
    ReportPage page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    if (page.bands.empty())
        return;
    // Into the band of the selection, else the selected band, else the
    // master data band, else the first one.
    int band = -1;
    const auto selected = m_scene->selectedObjects();
    if (!selected.empty())
        band = selected.front().band;
    else if (m_scene->selectedBand() >= 0)
        band = m_scene->selectedBand();
    else
        for (std::size_t i = 0; i < page.bands.size() && band < 0; ++i)
            if (page.bands[i].type == BandType::MasterData)
                band = static_cast<int>(i);
    if (band < 0)
        band = bandsInDesignOrder(page).front();
    Band &target = page.bands[static_cast<std::size_t>(band)];
    // preparePaste receives the whole template, the page and the target band, and its result
    // replaces the decoded objects before they are appended.
    objects = preparePaste(m_doc->reportTemplate(), page, target, std::move(objects));
    std::vector<ObjectRef> select;
    for (ReportObject &o : objects) {
        target.objects.push_back(std::move(o));
        // The pasted objects are appended at the back of the target band, so each one's index is
        // the band's size minus one at that moment. changePage then selects these references.
        select.push_back({p, band, static_cast<int>(target.objects.size()) - 1});
    }
    m_doc->changePage(QStringLiteral("粘贴"), p, std::move(page), select);
}

// Selects every object in every band of the current page only; bands on other pages are not
// included.
void ReportDesignerWindow::selectAllObjects()
{
    const int p = m_scene->page();
    const ReportPage &page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    std::vector<ObjectRef> refs;
    for (std::size_t b = 0; b < page.bands.size(); ++b)
        for (std::size_t o = 0; o < page.bands[b].objects.size(); ++o)
            refs.push_back({p, static_cast<int>(b), static_cast<int>(o)});
    m_scene->selectObjects(refs);
}

void ReportDesignerWindow::align(Alignment how)
{
    const auto selected = m_scene->selectedObjects();
    std::vector<ReportObject> objects;
    for (const ObjectRef &ref : selected)
        objects.push_back(m_doc->object(ref));
    // alignObjects works on copies in the same order as selected, so objects[i] always belongs to
    // selected[i] in the loop below.
    alignObjects(objects, how);
    std::vector<std::pair<ObjectRef, ReportObject>> changes;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        ReportObject &o = objects[i];
        const ReportPage &page = m_doc->reportTemplate().pages[static_cast<std::size_t>(selected[i].page)];
        // Each aligned object is clamped into its own band, whose size is the page's band width
        // and that band's height. One changeObjects call makes all of the moves a single undo
        // step.
        const QPointF at = clampToBand(QPointF(o.x, o.y), QSizeF(o.width, o.height),
                                       QSizeF(bandWidth(page), m_doc->band(selected[i].page, selected[i].band).height));
        o.x = at.x();
        o.y = at.y();
        changes.emplace_back(selected[i], o);
    }
    m_doc->changeObjects(QStringLiteral("对齐"), changes);
}

void ReportDesignerWindow::sameSize(SameSize how)
{
    const auto selected = m_scene->selectedObjects();
    std::vector<ReportObject> objects;
    for (const ObjectRef &ref : selected)
        objects.push_back(m_doc->object(ref));
    makeSameSize(objects, how);
    std::vector<std::pair<ObjectRef, ReportObject>> changes;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // A grown object is pushed back inside its band.
        ReportObject &o = objects[i];
        const ReportPage &page = m_doc->reportTemplate().pages[static_cast<std::size_t>(selected[i].page)];
        const QSizeF band(bandWidth(page), m_doc->band(selected[i].page, selected[i].band).height);
        // Only the width is capped. For example, a band 190 wide and an object made 200 wide gives
        // 190, so clampToBand can then fit it. The height is not capped here.
        o.width = std::min(o.width, band.width());
        const QPointF at = clampToBand(QPointF(o.x, o.y), QSizeF(o.width, o.height), band);
        o.x = at.x();
        o.y = at.y();
        changes.emplace_back(selected[i], o);
    }
    m_doc->changeObjects(QStringLiteral("同大小"), changes);
}

void ReportDesignerWindow::reorderSelected(bool toFront)
{
    const auto selected = m_scene->selectedObjects();
    if (selected.empty())
        return;
    const int p = m_scene->page();
    ReportPage page = m_doc->reportTemplate().pages[static_cast<std::size_t>(p)];
    std::vector<ObjectRef> select;
    // Splits each band's objects into chosen and rest while keeping each group's relative order.
    // To front puts the chosen ones at the end of the list and to back puts them at the start.
    for (std::size_t b = 0; b < page.bands.size(); ++b) {
        auto &objects = page.bands[b].objects;
        std::vector<ReportObject> chosen, rest;
        for (std::size_t o = 0; o < objects.size(); ++o) {
            const ObjectRef ref{p, static_cast<int>(b), static_cast<int>(o)};
            (std::find(selected.begin(), selected.end(), ref) != selected.end() ? chosen : rest).push_back(objects[o]);
        }
        if (chosen.empty())
            continue;
        // For example, 5 objects with 2 chosen: to front gives rest at 0–2 and chosen at 3 and 4,
        // so first is 3; to back gives chosen at 0 and 1, so first is 0.
        const std::size_t first = toFront ? rest.size() : 0;
        objects = toFront ? rest : chosen;
        objects.insert(objects.end(), toFront ? chosen.begin() : rest.begin(), toFront ? chosen.end() : rest.end());
        for (std::size_t i = 0; i < chosen.size(); ++i)
            select.push_back({p, static_cast<int>(b), static_cast<int>(first + i)});
    }
    m_doc->changePage(toFront ? QStringLiteral("置于顶层") : QStringLiteral("置于底层"), p, std::move(page), select);
}

void ReportDesignerWindow::bringToFront()
{
    reorderSelected(true);
}

void ReportDesignerWindow::sendToBack()
{
    reorderSelected(false);
}

bool ReportDesignerWindow::editContent()
{
    const auto selected = m_scene->selectedObjects();
    if (selected.empty())
        return false;
    // Only the first selected object is edited, even when several are selected.
    const ObjectRef ref = selected.front();
    ExpressionEditor editor(m_doc->object(ref).text, fieldNames(), m_doc->reportTemplate().variables,
                            callerVariableNames(), m_registry, this);
    if (editor.exec() != QDialog::Accepted)
        return false;
    ReportObject o = m_doc->object(ref);
    o.text = editor.content();
    // The return value is whether the undo stack's index moved. If changeObjects pushes no
    // command, the method reports false even after OK.
    const int before = m_doc->undoStack()->index();
    m_doc->changeObjects(QStringLiteral("修改内容"), {{ref, o}});
    return m_doc->undoStack()->index() != before;
}

bool ReportDesignerWindow::editVariables()
{
    VariableEditor editor(m_doc->reportTemplate().variables, fieldNames(), m_registry, this);
    if (editor.exec() != QDialog::Accepted)
        return false;
    // As in editContent, true means a command was actually pushed onto the undo stack.
    const int before = m_doc->undoStack()->index();
    m_doc->changeVariables(QStringLiteral("修改变量"), editor.variables());
    return m_doc->undoStack()->index() != before;
}

void ReportDesignerWindow::showPreview()
{
    // The preview is modal and renders the document's current template with the window's data,
    // variables and m_linkKey.
    DesignPreview preview(m_doc->reportTemplate(), m_data, m_variables, m_registry, m_linkKey, this);
    preview.exec();
}

} // namespace tallyon::designer

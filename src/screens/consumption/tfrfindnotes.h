// TfrFindNotes: the catalog tree of items (wxNotes) or member classes
// (wxVIPclass). A double-click on a leaf picks it; the tools panel adds,
// edits, deletes and moves entries and saves the tree in one change set.
#pragma once

#include "catalogtree.h"
#include "callback.h"
#include "tfrbase.h"
#include "tvti1.h"

#include <QModelIndex>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QWidget;

namespace tallyon {

class CatalogEditor;
class CatalogTreeModel;
class CatalogTreeView;
class DataService;
class ImageButton;
class ProgramContext;

/// What the picker does after a pick.
enum class PickMode {
    CloseAfterPick, ///< one pick, then the picker closes (member class)
    StayOpen,       ///< several picks in a row (items of a bill)
};

/// Receives a copy of the picked entry (a leaf; groups are not picked),
/// while its target lives.
using PickHandler = Callback<const TVTI1 &>;

class TfrFindNotes : public TfrBase {
    Q_OBJECT
public:
    /// Made by its host (the member editor or the bill editor) on the
    /// host's Panel0; host receives WM_KILLFRAME when the picker closes
    /// (close button, or a pick in CloseAfterPick mode). Reads the tree with
    /// a data service instance of its own; throws DataError when the
    /// catalog cannot be read. onPick may be empty; it is never called once
    /// the picker is being destroyed.
    TfrFindNotes(ProgramContext &context, QObject *host, PickMode mode, PickHandler onPick, Catalog catalog,
                 QWidget *parentPanel);
    ~TfrFindNotes() override;

    Catalog catalog() const { return m_catalog; }
    PickMode pickMode() const { return m_mode; }
    /// The tree holds changes that are not saved yet.
    bool isModified() const;

    /// "删除" confirmed (tag 1 only): deletes the selected entry unless it
    /// has children.
    Q_INVOKABLE void cbClick(QObject *button);
    /// Discarding unsaved changes confirmed (tag 1 only): the picker closes.
    Q_INVOKABLE void cbDiscard(QObject *button);

    /// Closes the picker (posts WM_KILLFRAME to the host). With unsaved
    /// changes the operator is asked first ("修改尚未保存,要放弃修改吗" on
    /// the main window's confirmation); without a main window to ask on it
    /// closes at once. A host that closes its inner frames by itself (a
    /// toggle button) calls this instead when isModified() is set.
    void requestClose();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void FrameConstrainedResize();
    void btnMenuClick();
    void btAddClick();
    void btAddChildClick();
    void btDeleClick();
    void btEditClick();
    void btSearchClick();
    void atSaveExecute();
    void TreeViewDblClick(const QModelIndex &index);
    /// Button states: by selection, unsaved changes and the edit panel.
    void ActionList1Update();
    void markModified();
    void closeNow();

    Catalog m_catalog;
    PickMode m_mode;
    PickHandler m_onPick;
    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    std::unique_ptr<CatalogEditor> m_editor;
    CatalogTreeModel *m_model = nullptr;
    CatalogTreeView *m_tree = nullptr;
    QWidget *m_separator = nullptr;
    ImageButton *m_btClose = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    ImageButton *m_btnMenu = nullptr;
    QWidget *m_panel1 = nullptr;
    ImageButton *m_btAdd = nullptr;
    ImageButton *m_btAddChild = nullptr;
    ImageButton *m_btDele = nullptr;
    ImageButton *m_btEdit = nullptr;
    ImageButton *m_btSave = nullptr;
    QWidget *m_transPnl1 = nullptr;
    QWidget *m_panel3 = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QLineEdit *m_edit2 = nullptr;
    QLineEdit *m_edit3 = nullptr;
    ImageButton *m_btSearch = nullptr;
    bool m_editChanged = false;
};

} // namespace tallyon

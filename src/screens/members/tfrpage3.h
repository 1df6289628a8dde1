// TfrPage3: the member page of the main window: the member search (by text
// or by scan), the member grid with its totals, and the way into the card
// editor, the statistics, self-registration and printing.
#pragma once

#include "startup.h"
#include "tfrflyframe.h"

#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;

namespace tallyon {

class ClientDataSet;
class DataGrid;
class DataService;
class ImageButton;
class MemberImportDialog;
class ProgramContext;
class TBox;
class TfrVipEdit;
class TfrVipUtils;

/// objectNames: Panel1 (title bar) with Label1 "会员管理" and Box1 holding
/// btView (scan search), EditBox (search box; its button EditBoxButton);
/// btnAdd "增加会员", btnMenu "自助注册", PNGButton2 "会员统计", btPrint
/// "打印输出", btnImport "批量导入", btnExport "导出会员", btOption "栅格设置"; DBGrid1 (hidden until a search finds rows); Panel0 (the
/// holder of the editor and the statistics).
class TfrPage3 : public TfrFlyFrame {
    Q_OBJECT
public:
    /// Made by the main window on its page panel. Loads the grid layout
    /// "vipinfo" (DataError when that fails).
    TfrPage3(ProgramContext &context, QWidget *mainWindow, QWidget *parentPanel);
    ~TfrPage3() override;

    /// The search result.
    ClientDataSet &dataSet() const { return *m_cds; }
    DataGrid *grid() const { return m_grid; }
    /// The open card editor and statistics screen, or null.
    TfrVipEdit *vipEdit() const;
    TfrVipUtils *vipUtils() const;

    /// The scan prompt's handler: searches for the scanned WeChat id.
    Q_INVOKABLE void cbWX(const QString &data);
    /// The self-registration screen's handler: shows the notice as a tip.
    Q_INVOKABLE void cbReg(const QString &data);

    /// The search for the text of EditBox (its button and Enter).
    Q_INVOKABLE void EditBoxButtonClick();
    /// Double-click in EditBox: hides the grid and empties the box.
    void EditBoxDblClick();
    /// Scan search: the scan prompt, raised by 30 px, calling cbWX.
    Q_INVOKABLE void btViewClick();
    /// "自助注册": the self-registration QR code.
    Q_INVOKABLE void btnInfoClick();
    /// "增加会员": the card editor for new members.
    Q_INVOKABLE void btnAddClick();
    /// The card editor for the member of the grid's row (a data row only).
    void openMember(int row);
    /// A member the editor stored: the grid shows it, selected.
    void showSavedMember();
    /// "会员统计".
    Q_INVOKABLE void btnMenuClick();
    /// "打印输出": the result on "会员汇总表.frf"; nothing without rows.
    Q_INVOKABLE void btPrintClick();
    /// "批量导入": asks for an .xlsx or .csv file and opens its preview.
    Q_INVOKABLE void btnImportClick();
    /// The preview of the sheet at path (window modal, deleted when closed), or
    /// null when the file cannot be read (its message shown as a tip).
    MemberImportDialog *openImportPreview(const QString &path);
    /// "导出会员": asks for a file and writes every member to it.
    Q_INVOKABLE void btnExportClick();
    void exportMembersTo(const QString &path);
    /// "栅格设置": the column chooser over the "vipinfo" layout; the grid
    /// takes a saved change at once.
    Q_INVOKABLE void btOptionClick();

protected:
    void killFrame(QWidget *frame) override;
    void RDMMSG(const NoticeEvent &notice) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void setUpGrid();
    /// Builds the grid's columns from the "vipinfo" layout.
    void loadGridLayout();
    void openEditor(int mode);
    void clearActiveControl();
    void selectCurrentMember();

    ProgramContext &m_context;
    OnDemandDataService m_service;
    std::unique_ptr<ClientDataSet> m_cds;
    QPointer<TfrVipEdit> m_vipEdit;
    QPointer<TfrVipUtils> m_vipUtils;
    bool m_selectAfterEdit = false; ///< a new member was saved in the open editor

    QWidget *m_panel1 = nullptr;
    QLabel *m_label1 = nullptr;
    TBox *m_box1 = nullptr;
    ImageButton *m_btView = nullptr;
    QLineEdit *m_editBox = nullptr;
    QWidget *m_side = nullptr;
    DataGrid *m_grid = nullptr;
    QWidget *m_panel0 = nullptr;
};

} // namespace tallyon

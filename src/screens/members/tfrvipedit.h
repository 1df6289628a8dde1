// TfrVipEdit: the member card editor on the member page: the card's fields,
// the scan that fills its WeChat id, the class picker, saving new and
// changed cards, the recharge overlay and the recharge history.
#pragma once

#include "savequestion.h"
#include "tfrbase.h"

#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace tallyon {

class ClientDataSet;
class DataService;
class ImageButton;
class ProgramContext;
class TransPanel;

enum class VipEditMode {
    NewMember,  ///< appends a record for a new member
    EditMember, ///< edits the record that is current in the dataset
};

/// The editor works directly on the member page's dataset (not owned, must
/// outlive the editor), so the page's grid shows every edit at once.
/// Destroying the editor drops every unsaved change of that dataset.
///
/// New members are stored with the ledger's add-member operation and the
/// stored row is read back into the record, so saving it again updates
/// it. Changed members are saved as a change set. A wxid held by another
/// card is refused. Recharges go through the ledger on the card's row_id;
/// 充值 is off while the card has unsaved changes.
///
/// objectNames: Label1, btnBack, btClose, DBEdit1 (wxid), PNGButton1 "获取",
/// DBEdit2 (cus_name), DBEdit3 (nickname), DBEdit4 (cus_tel), DBEdit5
/// (cus_addr), DBEdit6 (class_name), btnFind "选择类别", DBEdit7
/// (balances), PNGButton2 "充值", btnHissory "历史记录", DBText1 (regdate),
/// btnApp "增加", btnSave "保存", Label5, Panel0, TransPnl1.
class TfrVipEdit : public TfrBase, public UnsavedWork {
    Q_OBJECT
public:
    /// host: the member page (receives WM_KILLFRAME). In NewMember mode a
    /// closed dataset is first opened with the member columns and no row.
    /// Throws DataError when that query fails.
    TfrVipEdit(ProgramContext &context, QObject *host, ClientDataSet &dataSet, VipEditMode mode,
               QWidget *parentPanel);
    ~TfrVipEdit() override;

    /// Lets go of the dataset now: unsaved changes are dropped and the
    /// editor no longer follows it (the page calls this before it frees the
    /// editor later). Nothing happens a second time.
    void releaseDataSet();

    VipEditMode mode() const { return m_mode; }
    ClientDataSet &dataSet() const { return m_dataSet; }
    /// The open sub-screen (class picker or recharge history), or null.
    QWidget *subScreen() const { return m_subScreen; }

    /// The scan prompt's handler: the scanned WeChat id goes into wxid.
    Q_INVOKABLE void cbWX(const QString &data);
    /// The recharge overlay's handler by name: asks what the recharge will
    /// do to the balance ("为 <名称> 充值 <金额> 元，充值后余额 <新余额> 元?",
    /// from the stored balance); "确定" recharges (cbRechargeConfirmed).
    Q_INVOKABLE void cbRecharge(double amount);
    /// "确定" of the recharge question (tag 1 only): rechargeCard with the
    /// amount asked about.
    Q_INVOKABLE void cbRechargeConfirmed(QObject *sender);
    /// The amount the open recharge question is about, if any.
    std::optional<double> pendingRecharge() const { return m_pendingRecharge; }
    /// Recharges the current card by amount through the ledger and reads
    /// the stored card back (new balance and regdate, no change logged).
    /// On failure (or with unsaved changes) a tip tells why and false is
    /// returned; nothing is written then.
    bool rechargeCard(double amount);
    /// The class picker's handler: class_name := name (edit state).
    void pickClass(const QString &name);

    Q_INVOKABLE void btnSaveClick();
    /// btClose and btnBack: closes, asking 保存 / 不保存 / 取消 first when
    /// something typed is not stored.
    Q_INVOKABLE void closeClick();
    bool hasUnsavedWork() const override;
    bool saveUnsavedWork() override;
    Q_INVOKABLE void btnAppClick();
    /// "获取": the scan prompt calling cbWX.
    Q_INVOKABLE void PNGButton1Click();
    /// "选择类别": opens the class picker, or closes it when it is open.
    Q_INVOKABLE void btnFindClick();
    /// "历史记录": the recharge history of the member.
    Q_INVOKABLE void btnHissoryClick();
    /// "充值": the recharge overlay on the main window.
    Q_INVOKABLE void PNGButton2Click();

signals:
    /// A new member was stored (its row_id); the record holds the stored row.
    void memberSaved(long long rowId);

protected:
    void killFrame(QWidget *frame) override;
    QWidget *firstInputField() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    QLineEdit *addField(const char *name, const QString &label, const char *field, int row, bool readOnly);
    void showRecord();
    void fieldEdited(const char *field, const QString &text);
    void updateButtons();
    long long currentRowId() const;
    bool wxidHeldElsewhere(const QString &wxid, long long rowId);
    void saveNewMember();
    void saveChanges();

    ProgramContext &m_context;
    ClientDataSet &m_dataSet;
    VipEditMode m_mode;
    std::unique_ptr<DataService> m_service;
    QPointer<QWidget> m_subScreen;
    int m_stateObserver = 0;
    int m_dataObserver = 0;
    bool m_writing = false;
    bool m_released = false;
    std::optional<double> m_pendingRecharge;

    QLabel *m_title = nullptr;
    ImageButton *m_btnBack = nullptr;
    ImageButton *m_btClose = nullptr;
    QLineEdit *m_dbEdit1 = nullptr;
    QLineEdit *m_dbEdit2 = nullptr;
    QLineEdit *m_dbEdit3 = nullptr;
    QLineEdit *m_dbEdit4 = nullptr;
    QLineEdit *m_dbEdit5 = nullptr;
    QLineEdit *m_dbEdit6 = nullptr;
    QLineEdit *m_dbEdit7 = nullptr;
    QLabel *m_dbText1 = nullptr;
    ImageButton *m_pngButton1 = nullptr;
    ImageButton *m_btnFind = nullptr;
    ImageButton *m_pngButton2 = nullptr;
    ImageButton *m_btnHissory = nullptr;
    ImageButton *m_btnApp = nullptr;
    ImageButton *m_btnSave = nullptr;
    QLabel *m_label5 = nullptr;
    QWidget *m_panel0 = nullptr;
    TransPanel *m_transPnl1 = nullptr;
};

} // namespace tallyon

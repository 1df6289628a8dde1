// TfrConsumer: the bill editor: a new bill tied to a member by scan or by
// the member picker, items from the catalog, the amount computed from the
// description, saved through the ledger after a confirmation; a stored bill
// shown read-only; the receipt.
#pragma once

#include "clientdataset.h"
#include "savequestion.h"
#include "tfrbase.h"
#include "tfrfindnotes.h"
#include "tfrfindvip.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tallyon {

class DataService;
class ImageButton;
class ProgramContext;
class TransPanel;

enum class BillMode {
    NewBill,    ///< a new bill is appended to the dataset and entered
    StoredBill, ///< the dataset's current bill is shown read-only
};

/// The editor works on the current record of the page's bill dataset
/// (bills, not owned, which must outlive the editor). On destruction every
/// pending change of bills is cancelled, so an unsaved new bill disappears.
///
/// Money: a new bill is stored with ledger::saveBill, which writes the bill
/// and charges the card in one transaction; the card is the one whose row_id
/// the scan look-up or the member picker gave (none: a walk-in customer).
/// A stored bill's amount and member are never changed by this screen; it
/// is undone by 冲正 (ledger::reverseBill), which adds the reversing bill
/// to the dataset. Negative and zero bills are refused; an amount computed
/// from a description that changed since is not saved without computing
/// again; a bill larger than the card's balance says so in its question.
///
/// objectNames: Label1, btnBack, btClose, DBEdit1 (wxid), PNGButton1 "获取",
/// DBEdit2 (cus_name), btnFind "选择会员", DBEdit3 (nickname), DBText1
/// (class_name), DBEdit4 (amount), PNGButton2 (计算金额), Label5 "前余额",
/// DBText2 (presum), DBEdit5 (place), DBMemo1 (descript), PNGButton3 (items),
/// btnApp "增加", btnSave "保存", btnPrint "打印", btnReverse "冲正" (stored
/// bills), Panel0, TransPnl1.
class TfrConsumer : public TfrBase, public UnsavedWork {
    Q_OBJECT
public:
    TfrConsumer(ProgramContext &context, QObject *host, ClientDataSet &bills, BillMode mode, QWidget *parentPanel);
    ~TfrConsumer() override;

    /// The scanned WeChat identifier: the member card with that wxid fills
    /// the bill's member fields and presum; nothing when none matches or the
    /// bill is read-only.
    Q_INVOKABLE void cbWX(const QString &data);
    /// "确定" of the save question (tag 1 only): stores the bill.
    Q_INVOKABLE void cbClick(QObject *sender);
    /// "确定" of the stale-amount question (tag 1 only): 计算金额 again.
    Q_INVOKABLE void cbRecalc(QObject *sender);
    /// "确定" of the reversal question (tag 1 only): reverses the stored bill
    /// shown and shows its reversal.
    Q_INVOKABLE void cbReverse(QObject *sender);
    /// A picked catalog entry: its line is appended to the description.
    void cb(const TVTI1 &entry);

    /// 获取: the scan prompt (not on a read-only bill).
    Q_INVOKABLE void PNGButton1Click();
    /// 选择会员: the member picker (not on a read-only bill).
    Q_INVOKABLE void btnFindClick();
    /// 计算金额: the amount from the description's groups, or a tip.
    Q_INVOKABLE void PNGButton2Click();
    /// The item picker, toggled (not on a read-only bill).
    Q_INVOKABLE void PNGButton3Click();
    /// 保存: the checks, then the save question.
    Q_INVOKABLE void btnSaveClick();
    /// btClose and btnBack: closes, asking 保存 / 不保存 / 取消 first when a
    /// new bill holds something typed.
    Q_INVOKABLE void closeClick();
    bool hasUnsavedWork() const override;
    bool saveUnsavedWork() override;
    /// 增加: a fresh bill after a stored one.
    Q_INVOKABLE void btnAppClick();
    /// 打印: the receipt of the current bill.
    Q_INVOKABLE void btnPrintClick();
    /// 冲正 (on a stored bill): the reversal question, or a tip why not.
    Q_INVOKABLE void btnReverseClick();

    /// Whether the amount came from 计算金额 and the description has changed
    /// since (saving it asks to compute again).
    bool amountIsStale() const;

    /// The card the bill will be charged to (none: a walk-in customer).
    std::optional<long long> cardRowId() const { return m_cardRowId; }
    /// The terms the last 计算金额 summed (AmountTerms).
    const QString &amountTerms() const { return m_amountTerms; }
    TfrFindVip *memberPicker() const { return m_memberPicker; }
    TfrFindNotes *itemPicker() const { return m_itemPicker; }

protected:
    void killFrame(QWidget *frame) override;
    QWidget *firstInputField() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void tdsDataChange();
    void refreshFields();
    void writeField(QWidget *source, const char *field, const QString &text);
    void memberPicked(const PickedMember &member);
    void saveNewBill();
    void saveStoredBill();
    void setReadOnly(bool readOnly);
    void layoutControls();
    void raiseCornerButtons();
    void closeSubScreens();
    bool computeAmount();
    void updateReverseButton();

    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    ClientDataSet &m_bills;
    std::unique_ptr<ClientDataSet> m_cdItem;
    int m_stateObserver = 0;
    int m_dataObserver = 0;
    std::optional<long long> m_cardRowId;
    QString m_amountTerms;
    std::optional<double> m_termsAmount; ///< what the terms summed to
    /// The description the amount was computed from; none when the amount
    /// was typed (or nothing was computed).
    std::optional<QString> m_computedFrom;
    bool m_refreshing = false;
    QWidget *m_writing = nullptr; ///< the control whose typing is being stored

    QLabel *m_label1 = nullptr;
    ImageButton *m_btnBack = nullptr;
    ImageButton *m_btClose = nullptr;
    QLineEdit *m_dbEdit1 = nullptr;
    ImageButton *m_pngButton1 = nullptr;
    QLineEdit *m_dbEdit2 = nullptr;
    ImageButton *m_btnFind = nullptr;
    QLineEdit *m_dbEdit3 = nullptr;
    QLabel *m_dbText1 = nullptr;
    QLineEdit *m_dbEdit4 = nullptr;
    ImageButton *m_pngButton2 = nullptr;
    QLabel *m_label5 = nullptr;
    QLabel *m_dbText2 = nullptr;
    QLineEdit *m_dbEdit5 = nullptr;
    QPlainTextEdit *m_dbMemo1 = nullptr;
    ImageButton *m_pngButton3 = nullptr;
    ImageButton *m_btnApp = nullptr;
    ImageButton *m_btnSave = nullptr;
    ImageButton *m_btnPrint = nullptr;
    ImageButton *m_btnReverse = nullptr;
    QWidget *m_panel0 = nullptr;
    TransPanel *m_transPnl1 = nullptr;

    QPointer<TfrFindVip> m_memberPicker;
    QPointer<TfrFindNotes> m_itemPicker;
};

} // namespace tallyon

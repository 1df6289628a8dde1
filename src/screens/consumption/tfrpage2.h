// TfrPage2: the consumption page: bills searched by text or scan and by
// period, listed with a totals footer; the way to a new bill, a stored
// bill, the statistics and the printed list.
#pragma once

#include "clientdataset.h"
#include "consumptionrules.h"
#include "startup.h"
#include "tfrconsumer.h"
#include "tfrflyframe.h"

#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace tallyon {

class DataGrid;
class DataService;
class ImageButton;
class ProgramContext;
class TBox;
class TransPanel;

class TfrPage2 : public TfrFlyFrame {
    Q_OBJECT
public:
    /// The page of mainWindow on parentPanel. Makes its data service with
    /// the context's factory and loads the grid layout "consumer" through
    /// the shared instance (both must be set).
    TfrPage2(ProgramContext &context, QWidget *mainWindow, QWidget *parentPanel);
    ~TfrPage2() override;

    /// The scanned WeChat identifier: searched as text.
    Q_INVOKABLE void cbWX(const QString &data);

    /// 搜索 (also Enter in the search box): a range whose first day lies
    /// after its last is a tip; otherwise the bills are listed, or a tip says
    /// that none (or too many) were found.
    Q_INVOKABLE void btnSearchClick();
    /// 增加消费单: the bill editor for a new bill.
    Q_INVOKABLE void btnAddClick();
    /// 消费统计: the consumption statistics.
    Q_INVOKABLE void btnMenuClick();
    /// The print button: the listed bills on "消费明细表.frf".
    Q_INVOKABLE void btPrintClick();
    /// "栅格设置": the column chooser over the "consumer" layout; the grid
    /// takes a saved change at once.
    Q_INVOKABLE void btOptionClick();
    /// The search box's button: the scan prompt, calling back cbWX.
    Q_INVOKABLE void EditBoxButtonClick();
    /// A double-click on the bill at row of the grid: the editor shows it.
    void openBill(int row);
    /// 冲正: the reversal question for the bill current in the grid, or a tip
    /// why it cannot be reversed.
    Q_INVOKABLE void btnReverseClick();
    /// "确定" of the reversal question (tag 1 only): the bill is reversed and
    /// its reversal listed below it.
    Q_INVOKABLE void cbReverse(QObject *sender);

    /// The search the page's controls describe now.
    BillSearch currentSearch() const;
    ClientDataSet &dataSet() { return *m_cds; }
    /// The open bill editor, or null.
    TfrConsumer *consumer() const { return m_consumer; }
    /// The open statistics screen, or null.
    QWidget *conUtils() const { return m_conUtils; }

protected:
    void killFrame(QWidget *frame) override;
    void RDMMSG(const NoticeEvent &notice) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void CheckBox1MouseUp(QCheckBox *clicked);
    void showResult(bool shown);
    void layoutControls();
    void updateScrollBar();
    void openConsumer(bool storedBill);

    ProgramContext &m_context;
    OnDemandDataService m_service;
    std::unique_ptr<ClientDataSet> m_cds;

    QLabel *m_label1 = nullptr;
    ImageButton *m_btnAdd = nullptr;
    ImageButton *m_btnMenu = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    QCheckBox *m_checkBox2 = nullptr;
    QCheckBox *m_checkBox3 = nullptr;
    QWidget *m_panel1 = nullptr;
    QDateEdit *m_d1 = nullptr;
    QDateEdit *m_d2 = nullptr;
    QLineEdit *m_editBox = nullptr;
    QAction *m_editBoxButton = nullptr;
    TBox *m_box1 = nullptr;
    ImageButton *m_btnSearch = nullptr;
    ImageButton *m_btOption = nullptr;
    ImageButton *m_btPrint = nullptr;
    ImageButton *m_btnReverse = nullptr;
    long long m_reverseRowId = 0; ///< the bill the open reversal question is about
    QLabel *m_label0 = nullptr;
    DataGrid *m_grid = nullptr;
    QWidget *m_panel0 = nullptr;
    TransPanel *m_transPnl1 = nullptr;

    QPointer<TfrConsumer> m_consumer;
    /// Every editor made, also one closed but not yet deleted: they work on
    /// the page's dataset and go before it.
    QList<QPointer<TfrConsumer>> m_editors;
    QPointer<QWidget> m_conUtils;
};

} // namespace tallyon

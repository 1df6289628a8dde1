// TfrSysData: the purges: all members, or bills or recharges of a chosen
// period; each asks first (naming the period and the rows that will go),
// then needs an active operator's scan, and runs through the ledger.
#pragma once

#include "ledger.h"
#include "tfrbase.h"

#include <memory>
#include <optional>

class QCheckBox;
class QDateEdit;
class QFrame;

namespace tallyon {

class DataService;
class ImageButton;
class ProgramContext;

class TfrSysData : public TfrBase {
    Q_OBJECT
public:
    TfrSysData(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrSysData() override;

    /// "删除会员资料库", "删除消费记录", "删除充值记录": the question.
    Q_INVOKABLE void btnInfoClick();
    Q_INVOKABLE void PNGButton1Click();
    Q_INVOKABLE void PNGButton2Click();
    /// The confirmation's OK: the scan prompt, after the question's handler has returned.
    Q_INVOKABLE void cbClick(QObject *button);
    Q_INVOKABLE void cbClick2(QObject *button);
    Q_INVOKABLE void cbClick3(QObject *button);
    /// The scan: an active operator's purges; any other is refused and logged.
    Q_INVOKABLE void cbWX(const QString &wxid);
    Q_INVOKABLE void cbWX2(const QString &wxid);
    Q_INVOKABLE void cbWX3(const QString &wxid);

    /// The period the three boxes choose.
    ledger::PurgePeriod period() const;
    /// The purge asked about and waiting for its scan, if any.
    const std::optional<ledger::PurgeRequest> &pending() const { return m_pending; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The question's and the scan's handlers of a purge.
    struct Handlers {
        void (TfrSysData::*confirm)(QObject *button);
        void (TfrSysData::*scan)(const QString &wxid);
    };
    static Handlers handlers(ledger::PurgeTarget target);
    void ask(ledger::PurgeTarget target);
    void confirmed(ledger::PurgeTarget target, QObject *button);
    void scanned(ledger::PurgeTarget target, const QString &wxid);
    void choosePeriod(QCheckBox *box);
    void placeButtons();

    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    QCheckBox *m_checkBox1;
    QCheckBox *m_checkBox2;
    QCheckBox *m_checkBox3;
    QFrame *m_panel1;
    QDateEdit *m_d1;
    QDateEdit *m_d2;
    ImageButton *m_btnInfo;
    ImageButton *m_pngButton1;
    ImageButton *m_pngButton2;
    QFrame *m_separator;
    std::optional<ledger::PurgeRequest> m_pending;
};

} // namespace tallyon

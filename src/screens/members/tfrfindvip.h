// TfrFindVip: the member picker of the bill editor: a search over the member
// cards (at most 200); Enter or a double-click picks the current member,
// whose card key travels with the values the bill copies.
#pragma once

#include "callback.h"
#include "tfrbase.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace tallyon {

class ClientDataSet;
class DataGrid;
class DataService;
class ImageButton;
class ProgramContext;

/// The member a pick hands to the bill editor.
struct PickedMember {
    long long rowId = 0; ///< row_id of the card the bill is charged to
    QString wxid;
    QString cusName;
    QString nickname;
    QString className;
    double balances = 0; ///< the card's balance: the bill's presum
};

/// Receives the picked member; called once per pick, before the picker asks
/// its host to close, while its target lives.
using MemberPickHandler = Callback<const PickedMember &>;

/// Copies a picked member into the current record of a bill dataset (the
/// columns of wxconsumer): puts it into edit state and sets wxid, cus_name,
/// nickname, class_name, and presum := balances. The card key is not a bill
/// column: the bill editor keeps PickedMember::rowId itself. Throws
/// DataError when bill is closed or read-only (nothing is changed).
void copyPickedMember(ClientDataSet &bill, const PickedMember &member);

/// The picker. It makes its own data service instance with the context's
/// factory and keeps its last result while it lives, so a host that only
/// hides it on WM_KILLFRAME shows the same list when it shows it again.
///
/// Picking: Enter (or Return) in the grid, or a double-click on a data row
/// of the grid, picks the member that is current; the arrow and paging keys
/// only move the current row. A pick calls onPick and then posts
/// WM_KILLFRAME to host. Without a current member nothing happens.
///
/// objectNames: Label1 "选择会员", Label2 (the hint), edSearch (search box,
/// Enter searches), edSearchButton (its button), DBGrid1 (hidden until a
/// search finds rows), btClose.
class TfrFindVip : public TfrBase {
    Q_OBJECT
public:
    /// host: the bill editor (receives WM_KILLFRAME); onPick: see above;
    /// parentPanel: the panel the picker fills. Throws std::logic_error
    /// when the context has no data service factory.
    TfrFindVip(ProgramContext &context, QObject *host, MemberPickHandler onPick, QWidget *parentPanel);
    ~TfrFindVip() override;

    /// edSearchButtonClick: searches for the text of edSearch. Data service
    /// errors are thrown to the caller (the program's error box).
    Q_INVOKABLE void edSearchButtonClick();
    /// Picks the current member of the result (see the class comment).
    /// Returns false, doing nothing, when there is none.
    bool pickCurrent();

    /// The result of the last search.
    const ClientDataSet &dataSet() const { return *m_cds; }
    /// The member a pick would hand over now (rowId 0 when there is none).
    PickedMember currentMember() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QWidget *firstInputField() const override;

private:
    void layoutControls();

    std::unique_ptr<DataService> m_service;
    std::unique_ptr<ClientDataSet> m_cds;
    MemberPickHandler m_onPick;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_edSearch = nullptr;
    DataGrid *m_grid = nullptr;
    ImageButton *m_btClose = nullptr;
};

} // namespace tallyon

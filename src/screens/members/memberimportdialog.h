// MemberImportDialog: the preview of a member sheet before anything is
// written (批量导入): every row with its verdict and a tick box, the offer to
// create the member classes the sheet lacks, and 导入, which writes the
// ticked rows in one transaction.
#pragma once

#include "memberimport.h"

#include <QDialog>

#include <set>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tallyon {

class DataService;

/// objectNames: gridPreview (the rows: 导入 tick box, 行, 结果, 姓名, 电话,
/// 微信id, 会员类别, 余额, 积分, 说明), lbSummary, cbCreateClasses (shown
/// when classes are missing), btnImport "导入", btnCancel "取消".
class MemberImportDialog : public QDialog {
    Q_OBJECT
public:
    MemberImportDialog(DataService &service, QString fileName, memberimport::Sheet sheet, QWidget *parent = nullptr);

    const memberimport::Plan &plan() const { return m_plan; }
    /// The sheet rows ticked now.
    std::set<int> tickedRows() const;
    /// What the last import wrote.
    const memberimport::ImportResult &result() const { return m_result; }

    /// 导入: writes the ticked rows; closes the dialog when written, else
    /// shows why in lbSummary (nothing written).
    Q_INVOKABLE void btnImportClick();

private:
    void judgeAgain();
    void fillTable();
    void showSummary();

    DataService &m_service;
    QString m_fileName;
    memberimport::Sheet m_sheet;
    memberimport::Options m_options;
    memberimport::Plan m_plan;
    memberimport::ImportResult m_result;
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QCheckBox *m_createClasses = nullptr;
    QPushButton *m_btnImport = nullptr;
};

} // namespace tallyon

// TfrSysLog2: the event log (WXloginlog), newest first, read-only, loaded
// 20 rows at a time as the user scrolls to the end.
#pragma once

#include "adminrules.h"
#include "clientdataset.h"
#include "tfrbase.h"

#include <memory>

namespace tallyon {

class DataGrid;
class DataService;
class ProgramContext;

class TfrSysLog2 : public TfrBase {
    Q_OBJECT
public:
    TfrSysLog2(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrSysLog2() override;

    ClientDataSet &dataSet() { return m_cds; }
    DataGrid *grid() const { return m_grid; }
    /// Page queries sent so far.
    int pageQueries() const { return m_pager.queries(); }
    /// The Chinese title of a column of WXloginlog (the field name when unknown).
    static QString logColumnTitle(const QString &field);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void cdsAfterScroll();
    void showWhoScanned();

    std::unique_ptr<DataService> m_service;
    ClientDataSet m_cds;
    admin::LogPager m_pager;
    DataGrid *m_grid;
    bool m_scrollQueued = false;
};

} // namespace tallyon

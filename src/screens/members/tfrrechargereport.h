// TfrRechargeReport: the recharge history of one member, a sub-screen of the
// member editor.
#pragma once

#include "tfrbase.h"

#include <memory>

namespace tallyon {

class ClientDataSet;
class DataGrid;
class DataService;
class ImageButton;
class ProgramContext;

/// Loads once, when made: the member's recharges (by wxid when the member
/// has one, else by name; see rechargeHistorySql) on the grid layout
/// "recharge". The grid (DBGrid1) shows only when rows were found.
class TfrRechargeReport : public TfrBase {
    Q_OBJECT
public:
    /// host: the member editor. Throws DataError when the query fails.
    TfrRechargeReport(ProgramContext &context, QObject *host, long long cardRowId, const QString &wxid, const QString &name,
                      QWidget *parentPanel);
    ~TfrRechargeReport() override;

    const ClientDataSet &dataSet() const { return *m_cds; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    std::unique_ptr<ClientDataSet> m_cds;
    DataGrid *m_grid = nullptr;
    ImageButton *m_btClose = nullptr;
};

} // namespace tallyon

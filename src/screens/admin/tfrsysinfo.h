// TfrSysInfo: the shop settings: the dbSysvalue rows of '企业信息' and '微信'
// edited in a grid and saved as one change set; after a save the program's
// shop settings are read again.
#pragma once

#include "clientdataset.h"
#include "gridcolumn.h"
#include "tfrbase.h"

#include <memory>

class QLabel;

namespace tallyon {

class DataGrid;
class DataService;
class ImageButton;
class ProgramContext;

class TfrSysInfo : public TfrBase {
    Q_OBJECT
public:
    TfrSysInfo(ProgramContext &context, QObject *host, QWidget *parentPanel);
    ~TfrSysInfo() override;

    /// Posts a pending edit and saves the changes (UpdateDelta on
    /// "dbSysvalue"): "已保存" and the settings reloaded on success; a tip
    /// with the failures otherwise, the changes kept.
    Q_INVOKABLE void btSaveClick();

    ClientDataSet &dataSet() { return m_cds; }
    DataGrid *grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void cdsAfterScroll();
    void tdsStateChange(DataSetState state);
    void showSaveButtons(bool shown);

    ProgramContext &m_context;
    std::unique_ptr<DataService> m_service;
    ClientDataSet m_cds;
    DataGrid *m_grid;
    QLabel *m_label0;
    QLabel *m_label1;
    ImageButton *m_btSave;
    ImageButton *m_btFinger;
    int m_valueColumn = -1;
    GridColumn m_valueColumnDef; ///< ini_value as the layout made it

};

} // namespace tallyon

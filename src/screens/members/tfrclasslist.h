// TfrClassList: a plain list of the member classes (wxVIPclass) from which
// the member editor picks one; a double-click or Enter picks and closes.
#pragma once

#include "tfrbase.h"

#include <functional>

class QListWidget;

namespace tallyon {

class DataService;
class ImageButton;

class TfrClassList : public TfrBase {
    Q_OBJECT
public:
    /// Reads the classes with service (DataError when that fails); host
    /// receives WM_KILLFRAME after a pick or on 关闭.
    TfrClassList(DataService &service, QObject *host, std::function<void(const QString &name)> onPick,
                 QWidget *parentPanel);

    /// Picks the selected class; false when none is selected.
    bool pickSelected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void(const QString &name)> m_onPick;
    QListWidget *m_list = nullptr;
    ImageButton *m_btClose = nullptr;
};

/// The member classes to pick from: the leaves of the catalog (groups are
/// not classes), in catalog order.
std::string memberClassListSql();

} // namespace tallyon

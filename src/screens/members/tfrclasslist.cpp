// The plain member class list.
#include "tfrclasslist.h"

#include "dataservice.h"
#include "imagebutton.h"
#include "memberwidgets.h"
#include "shellfonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

namespace tallyon {

std::string memberClassListSql()
{
    // The OR keeps rows whose class_flag is null, because in SQL null<>'1' is not true and would
    // drop them; rows with flag '1' are left out, and rows are ordered by class_no, then row_id.
    return "SELECT class_name FROM wxVIPclass WHERE class_flag<>'1' OR class_flag is null ORDER BY class_no, row_id";
}

TfrClassList::TfrClassList(DataService &service, QObject *host, std::function<void(const QString &name)> onPick,
                           QWidget *parentPanel)
    : TfrBase(host, parentPanel), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("frClassList"));
    auto *title = members::makeTitle(this, QStringLiteral("选择类别"));
    title->setGeometry(34, 8, 200, 30);
    addDragHandle(title);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox1"));
    m_list->setToolTip(QStringLiteral("双击选择类别"));
    m_list->setFont(verdanaFont(16));
    setTextColor(m_list, QColor(40, 40, 40));
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 6px 4px; }"));
    // The query runs inside the constructor, so a failing read throws out of it and no frame is
    // made.
    const DataPacket classes = service.query(memberClassListSql());
    for (const Row &row : classes.rows) {
        const QString name = QString::fromStdString(valueToText(row.at(0)));
        // Empty names are skipped so the list has no blank entries; duplicate names are kept as
        // they come.
        if (!name.isEmpty())
            m_list->addItem(name);
    }
    // The filter makes Enter on the list pick, as a double-click does.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { pickSelected(); });

    m_btClose = members::makeIconButton(this, "btClose", QStringLiteral("关闭"), "close");
    m_btClose->move(0, -1);
    connect(m_btClose, &QAbstractButton::clicked, this, &TfrBase::btCloseClick);
    members::showMadeChildren(this);
}

// With no current item nothing happens and the frame stays open; otherwise onPick, when set, gets
// the item's text, and then the frame asks its host to close.
bool TfrClassList::pickSelected()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return false;
    if (m_onPick)
        m_onPick(item->text());
    btCloseClick();
    return true;
}

bool TfrClassList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickSelected();
            // Returning true consumes the key, so the list never handles Enter itself as well.
            return true;
        }
    }
    return TfrBase::eventFilter(watched, event);
}

void TfrClassList::resizeEvent(QResizeEvent *event)
{
    TfrBase::resizeEvent(event);
    // The null check covers a resize that arrives before the list exists; qMax keeps a small frame
    // from giving a negative size, e.g. width 15 gives 0, not -5.
    if (m_list)
        m_list->setGeometry(10, 48, qMax(0, width() - 20), qMax(0, height() - 58));
}

} // namespace tallyon

// The member screens' shared controls.
#include "memberwidgets.h"

#include "imagebutton.h"
#include "shellfonts.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

// Q_INIT_RESOURCE must be used outside any namespace, so it sits in this file-scope function and
// initMemberIcons calls it.
static void initMemberIconsResource()
{
    Q_INIT_RESOURCE(membericons);
}

namespace tallyon::members {

void initMemberIcons()
{
    // The static's initializer runs only on the first call, so the resource is registered once
    // however many controls are made; every maker below calls this before it uses an icon path.
    static const bool done = (initMemberIconsResource(), true);
    Q_UNUSED(done);
}

namespace {

QString iconPath(const char *icon)
{
    // For example, "close" gives ":/members/icons/close.svg".
    return QStringLiteral(":/members/icons/") + QString::fromLatin1(icon) + QStringLiteral(".svg");
}

} // namespace

ImageButton *makeActionButton(QWidget *parent, const char *name, const QString &caption, const char *icon)
{
    initMemberIcons();
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setFont(verdanaFont(15, true));
    // With a null icon the button shows only its caption.
    if (icon)
        b->setImage(iconPath(icon), QSize(18, 18));
    b->setTextColors(Qt::white, QColor(0, 255, 255));
    b->setFaceColors(QColor(0, 89, 132), QColor(0, 112, 166));
    b->resize(120, 34);
    return b;
}

QLabel *makeTitle(QWidget *parent, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QStringLiteral("Label1"));
    label->setFont(verdanaFont(19, true));
    setTextColor(label, QColor(255, 128, 0));
    return label;
}

ImageButton *makeIconButton(QWidget *parent, const char *name, const QString &hint, const char *icon)
{
    initMemberIcons();
    auto *b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setImage(iconPath(icon), QSize(18, 18));
    b->resize(26, 26);
    return b;
}

QAction *makeSearchBox(QWidget *parent, const char *name, const QString &hint, QLineEdit **box)
{
    initMemberIcons();
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setToolTip(hint);
    edit->setPlaceholderText(hint);
    edit->setProperty("tag", 255);
    auto *button = edit->addAction(QIcon(iconPath("search")), QLineEdit::TrailingPosition);
    button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    button->setToolTip(QStringLiteral("搜索"));
    // Enter in the box triggers the same action as its trailing button, so a caller connects one
    // slot to triggered() and gets both.
    QObject::connect(edit, &QLineEdit::returnPressed, button, &QAction::trigger);
    *box = edit;
    return button;
}

} // namespace tallyon::members

// Controls the member screens share: picture buttons, titles, close
// buttons and the search box with its built-in button.
#pragma once

#include <QColor>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QWidget;

namespace tallyon {

class ImageButton;

namespace members {

/// Registers the member screens' icons (":/members/icons/...") once.
void initMemberIcons();

/// A picture button with a caption on the screens' blue face.
ImageButton *makeActionButton(QWidget *parent, const char *name, const QString &caption, const char *icon);
/// The orange title label Label1 of a frame.
QLabel *makeTitle(QWidget *parent, const QString &caption);
/// A small grey icon button (btClose "关闭", btnBack "返回").
ImageButton *makeIconButton(QWidget *parent, const char *name, const QString &hint, const char *icon);
/// A search box: Enter and its built-in button (an action named
/// name + "Button") both raise the returned action's triggered().
QAction *makeSearchBox(QWidget *parent, const char *name, const QString &hint, QLineEdit **box);

} // namespace members
} // namespace tallyon

// Controls the bill screens share: their icons, picture buttons, titles and
// the corner buttons of a frame.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tallyon {

class ImageButton;

namespace bills {

/// Registers the bill screens' icons (":/bills/billicons/...") once.
void initBillIcons();

/// A picture button with a caption on the screens' blue-green face; icon is
/// a file name of the bill icons ("add.svg").
ImageButton *makeActionButton(QWidget *parent, const char *name, const QString &caption, const char *icon);
/// A flat picture button without a face (image only, or a small caption).
ImageButton *makeFlatButton(QWidget *parent, const char *name, const QString &hint, const char *icon);
/// The orange title label Label1 of a screen.
QLabel *makeTitle(QWidget *parent, const QString &caption);
/// A grey field caption ("顾客名称:") at geometry.
QLabel *makeCaption(QWidget *parent, const char *name, const QString &caption, int x, int y, int w);

} // namespace bills
} // namespace tallyon

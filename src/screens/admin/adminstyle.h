// The look the administration screens share: title labels, the hub's and
// the sub-screens' buttons, the close button and the administration icons.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace tallyon {

class ImageButton;

namespace admin {

/// Registers the administration icons (":/adminicons/...") once.
void initAdminIcons();

/// The orange title of a screen (Label1 / Label2 of the frames).
QLabel *makeTitle(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
/// A wrapped grey note.
QLabel *makeNote(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
/// A button with a dark face and white caption.
ImageButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
/// A flat icon button with a hint (btClose, btnBack).
ImageButton *makeIconButton(QWidget *parent, const char *name, const QString &icon, const QString &hint);

/// The orange of titles.
inline QColor titleColour() { return QColor(255, 128, 0); }

} // namespace admin
} // namespace tallyon

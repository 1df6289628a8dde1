// The screens' fonts: Verdana and 黑体 where the system has them, with a
// Chinese font behind each so every text renders on a Linux desktop.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace tallyon {

/// Verdana (falling back to DejaVu Sans, then a CJK font) at px pixels.
QFont verdanaFont(int px, bool bold = false);
/// 黑体 (SimHei, falling back to WenQuanYi Micro Hei) at px pixels.
QFont heiFont(int px, bool bold = false);

/// Sets the text colour of a widget's foreground roles.
void setTextColor(QWidget *w, const QColor &c);
/// Fills a widget's background with c.
void setBackground(QWidget *w, const QColor &c);

} // namespace tallyon

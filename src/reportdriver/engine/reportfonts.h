// The font family a report text is drawn with. A family without a bold face
// of its own (WenQuanYi Micro Hei has none) would get a bold made up by
// smearing the regular glyphs; bold text then takes a CJK family that has a
// real bold face. The renderer measures, and the designer, the preview, the
// printer and the PDF draw, with the same family.
#pragma once

#include "reporttemplate.h"

#include <QFont>
#include <QString>

namespace tallyon::report {

/// Families tried, in order, for bold text whose own family has no bold face.
inline constexpr const char *kBoldFamilies[] = {"Noto Sans CJK SC", "Noto Serif CJK SC"};

/// Whether family has a face of its own at bold weight (installed fonts).
bool hasRealBold(const QString &family);
/// spec's family, or for bold text in a family without a bold face the
/// first of kBoldFamilies that is installed with one (spec's family when
/// none is).
QString drawingFamily(const FontSpec &spec);
/// A QFont for spec (family as drawingFamily, bold, italic, underline,
/// strike-out, no hinting); the caller sets the size.
QFont reportFont(const FontSpec &spec);

} // namespace tallyon::report

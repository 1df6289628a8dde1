// Font families of report texts.
#include "reportfonts.h"

#include <QFontDatabase>
#include <QHash>

namespace tallyon::report {

bool hasRealBold(const QString &family)
{
    // Results are cached per family for the life of the process, so the font database is asked
    // once for each name; a family that is not installed is cached as false.
    static QHash<QString, bool> known;
    if (auto it = known.constFind(family); it != known.constEnd())
        return *it;
    bool bold = false;
    if (QFontDatabase::hasFamily(family)) {
        for (const QString &style : QFontDatabase::styles(family)) {
            // A style counts only at DemiBold weight or heavier and upright, so a family whose
            // only heavy face is bold italic is treated as having no bold.
            if (QFontDatabase::weight(family, style) >= QFont::DemiBold && !QFontDatabase::italic(family, style)) {
                bold = true;
                break;
            }
        }
    }
    known.insert(family, bold);
    return bold;
}

QString drawingFamily(const FontSpec &spec)
{
    // Non-bold text, and bold text in a family with its own bold, keeps the requested family;
    // otherwise kBoldFamilies are tried in order.
    if (!spec.bold || hasRealBold(spec.family))
        return spec.family;
    for (const char *candidate : kBoldFamilies) {
        const QString family = QString::fromLatin1(candidate);
        if (hasRealBold(family))
            return family;
    }
    return spec.family;
}

QFont reportFont(const FontSpec &spec)
{
    QFont font(drawingFamily(spec));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    // With hinting off, glyph advances are not adjusted to a device's pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace tallyon::report

// The report fixture folders and the reading of their expected-output files,
// shared by the tests that render them.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace tallyon::test {

inline const QString kReportFixtures = QStringLiteral(TALLYON_SOURCE_DIR "/tests/reportdriver/fixtures");

/// The file's text, or empty when it cannot be read.
inline QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

/// The lines with text, each trimmed: expected files may be indented freely.
inline QStringList nonBlankLines(const QString &text)
{
    QStringList out;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    }
    return out;
}

} // namespace tallyon::test

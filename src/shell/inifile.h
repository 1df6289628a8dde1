// IniFile: a plain UTF-8 ini file that keeps section and key names as they
// are written (Chinese ones included) and everything it does not touch.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tallyon {

/// Sections of key=value lines, read and written as UTF-8 text.
///
/// Names are compared without regard to ASCII case and surrounding blanks;
/// the first section and the first key of a name win, as with the usual
/// ini readers. Comments (';' or '#'), blank lines, unknown sections and
/// lines that are not entries are kept in place when the file is saved.
class IniFile {
public:
    IniFile() = default;

    /// Parses ini text (a leading byte order mark is skipped).
    static IniFile fromText(const QString &text);
    /// The whole file as text, lines ending in '\n'.
    QString toText() const;

    /// Reads path. Returns false (and leaves the object empty) when the file
    /// is missing or unreadable.
    bool load(const QString &path);
    /// Writes the file atomically (a temporary file renamed over it) when
    /// its text differs from what the file holds; a file that already says
    /// the same is left alone. An existing file keeps its permissions but
    /// those of other users (it may hold the relay's token); a new one is
    /// readable by its owner only. Returns false when it cannot be
    /// written; the old file then stays.
    bool save(const QString &path) const;

    /// The value, blanks trimmed and one pair of enclosing quotes removed;
    /// nullopt when the section or the key is absent.
    std::optional<QString> value(const QString &section, const QString &key) const;
    /// Replaces the key's value in place, or appends the key at the end of
    /// its section, or appends the section at the end of the file.
    /// Throws std::invalid_argument for a name or value that would break the
    /// line structure (line breaks, '=' in a key, ']' in a section name, an
    /// empty key).
    void setValue(const QString &section, const QString &key, const QString &value);
    /// Removes every line of that key in the section; false when absent.
    bool remove(const QString &section, const QString &key);

    /// Section names in file order (first spelling of each).
    QStringList sections() const;
    /// Key names of a section in file order.
    QStringList keys(const QString &section) const;

private:
    enum class LineKind { Other, Section, Entry };
    struct Line {
        LineKind kind = LineKind::Other;
        QString raw;   ///< the line as read (kept unless the entry changes)
        QString name;  ///< section name or key, trimmed
        QString value; ///< raw value text after '=' for entries
    };
    /// Index of the section header line, or -1.
    int findSection(const QString &section) const;
    /// Index of the entry line within the section that starts at header, or -1.
    int findKey(int header, const QString &key) const;
    /// One past the section's last line (the next header or the end).
    int sectionEnd(int header) const;

    std::vector<Line> m_lines;
};

} // namespace tallyon

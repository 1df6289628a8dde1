// Parsing and writing of the UTF-8 ini file.
#include "inifile.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace tallyon {

namespace {

bool sameIniName(const QString &a, const QString &b)
{
    // Blanks around either name and letter case are ignored, so " Main " matches "main".
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

IniFile IniFile::fromText(const QString &text)
{
    IniFile ini;
    QString body = text;
    // A leading byte order mark is dropped before the split, so it never becomes part of the first
    // line's name.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    // Accept files written on either platform.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = body.split(QLatin1Char('\n'));
    // A final line break leaves an empty last piece, which is removed so that toText does not add
    // a blank line. "a\n" reads as one line and writes back as "a\n"; text without a final break
    // gains one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &raw : lines) {
        Line line;
        line.raw = raw;
        const QString t = raw.trimmed();
        // A header needs '[' first and a ']' somewhere. The name is the text up to the first ']',
        // so "[a]x" is named "a", while the raw line keeps the "x".
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            line.kind = LineKind::Section;
            line.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))
                   && t.indexOf(QLatin1Char('=')) > 0) {
            const int eq = t.indexOf(QLatin1Char('='));
            line.kind = LineKind::Entry;
            line.name = t.left(eq).trimmed();
            // The value keeps its blanks; value() trims them when reading.
            line.value = t.mid(eq + 1);
        }
        // Every line is stored, whatever its kind, so toText reproduces the file apart from line
        // endings.
        ini.m_lines.push_back(std::move(line));
    }
    return ini;
}

QString IniFile::toText() const
{
    QString out;
    for (const Line &line : m_lines) {
        out += line.raw;
        out += QLatin1Char('\n');
    }
    return out;
}

bool IniFile::load(const QString &path)
{
    // Clearing first leaves the object empty when the open fails.
    m_lines.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *this = fromText(QString::fromUtf8(f.readAll()));
    return true;
}

bool IniFile::save(const QString &path) const
{
    const QByteArray bytes = toText().toUtf8();
    QFile old(path);
    const bool exists = old.exists();
    // Bytes identical to the file's present contents mean nothing is written, and the file is left
    // as it is.
    if (exists && old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    old.close();
    // The owner's choice of mode stays, except that other users never read
    // it: it may hold the relay's token. A new file is its owner's only.
    const QFileDevice::Permissions others =
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions mode =
        exists ? old.permissions() & ~others : QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(mode);
    if (f.write(bytes) != bytes.size()) {
        // Cancelling discards the temporary file, so a short write leaves the old file unchanged.
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

int IniFile::findSection(const QString &section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // The scan stops at the first matching header, so a later section of the same name is
        // never found.
        if (m_lines[i].kind == LineKind::Section && sameIniName(m_lines[i].name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    // The section runs to the next header or the end. A header at 2 and the next at 6 gives 6.
    int i = header + 1;
    while (i < static_cast<int>(m_lines.size()) && m_lines[static_cast<std::size_t>(i)].kind != LineKind::Section)
        ++i;
    return i;
}

int IniFile::findKey(int header, const QString &key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line &line = m_lines[static_cast<std::size_t>(i)];
        if (line.kind == LineKind::Entry && sameIniName(line.name, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int i = findKey(header, key);
    if (i < 0)
        return std::nullopt;
    QString v = m_lines[static_cast<std::size_t>(i)].value.trimmed();
    // Quotes are stripped only when the value has at least two characters and both ends hold the
    // same quote character: "abc" in double quotes gives abc, while 'a" or a lone quote stay as
    // they are.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = key.trimmed();
    const QString s = section.trimmed();
    // These names would read back as a different kind of line, or split into two lines.
    if (k.isEmpty() || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';'))
        || k.startsWith(QLatin1Char('#')) || hasLineBreak(k))
        throw std::invalid_argument("ini key not usable: " + key.toStdString());
    if (s.contains(QLatin1Char(']')) || hasLineBreak(s))
        throw std::invalid_argument("ini section not usable: " + section.toStdString());
    if (hasLineBreak(value))
        throw std::invalid_argument("ini value contains a line break");

    Line entry;
    entry.kind = LineKind::Entry;
    entry.name = k;
    entry.value = value;
    // A new entry is written with no blanks around '='.
    entry.raw = k + QLatin1Char('=') + value;

    int header = findSection(s);
    if (header < 0) {
        // A blank line separates the new section from the text before it, unless the file is empty
        // or already ends in a blank line.
        if (!m_lines.empty() && !m_lines.back().raw.trimmed().isEmpty())
            m_lines.push_back(Line{});
        Line head;
        head.kind = LineKind::Section;
        head.name = s;
        head.raw = QLatin1Char('[') + s + QLatin1Char(']');
        m_lines.push_back(std::move(head));
        m_lines.push_back(std::move(entry));
        return;
    }
    const int i = findKey(header, k);
    if (i >= 0) {
        // Keep the key's spelling as the file has it.
        Line &line = m_lines[static_cast<std::size_t>(i)];
        line.value = value;
        // The line is rebuilt from the trimmed name, so the blanks the old line had around '=' are
        // not kept.
        line.raw = line.name + QLatin1Char('=') + value;
        return;
    }
    // After the section's last non-blank line, so a blank line that
    // separates it from the next section stays where it is.
    int at = sectionEnd(header);
    // Blank lines at the section's end are stepped back over. With "[a]", "x=1", "" and "[b]",
    // sectionEnd gives 3 and the loop stops at 2, so the new key goes after x=1 and the blank line
    // stays before [b].
    while (at > header + 1 && m_lines[static_cast<std::size_t>(at - 1)].raw.trimmed().isEmpty())
        --at;
    m_lines.insert(m_lines.begin() + at, std::move(entry));
}

bool IniFile::remove(const QString &section, const QString &key)
{
    const int header = findSection(section);
    if (header < 0)
        return false;
    bool removed = false;
    // The key is searched again after each erase because the indices shift; this also removes
    // duplicate lines of the key.
    for (int i = findKey(header, key); i >= 0; i = findKey(header, key)) {
        m_lines.erase(m_lines.begin() + i);
        removed = true;
    }
    return removed;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &line : m_lines) {
        if (line.kind != LineKind::Section)
            continue;
        bool seen = false;
        for (const QString &s : out)
            seen = seen || sameIniName(s, line.name);
        if (!seen)
            out << line.name;
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int header = findSection(section);
    if (header < 0)
        return out;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line &line = m_lines[static_cast<std::size_t>(i)];
        // Keys come only from the first section of that name, and a key written twice is listed
        // twice.
        if (line.kind == LineKind::Entry)
            out << line.name;
    }
    return out;
}

} // namespace tallyon

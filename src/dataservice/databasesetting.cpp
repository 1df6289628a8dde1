// The rule of the database setting in tallyon.ini.
#include "databasesetting.h"

#include "asciicase.h"
#include "dataerror.h"
#include "pgconnection.h"

#include <algorithm>

namespace tallyon {
namespace {

// Strips only spaces and tabs from both ends, not other whitespace, so " \tSQLite " gives
// "SQLite"; an empty or all-blank text gives an empty string.
std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // find_last_not_of cannot fail here, because a non-blank character exists at first.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

/// The code points of a UTF-8 text (the section names are short).
std::u32string codePoints(const std::string &s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, else four. A lead of 0xE6 gives n = 3 and payload bits 0xE6 & 0x0F =
        // 6; each continuation byte then adds its low six bits.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        // The bound on i + k keeps a sequence cut off at the end of the text from reading past it;
        // i then steps beyond size and the outer loop ends.
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += cp;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

/// Edits (insert, delete, replace) between two texts, by code point.
std::size_t editDistance(const std::u32string &a, const std::u32string &b)
{
    // A single row of the edit table: row[j] is the distance between the first i code points of a
    // and the first j of b, and diagonal holds the previous row's row[j-1].
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // For "ab" against "ac" the row goes 0,1,2 then 1,0,1 then 2,1,1, so the result is 1,
            // one replacement.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Two keys match when they are equal after trimming and lowerAscii, so " 类型" matches
// kDatabaseKindKey.
bool sameKey(const std::string &a, const std::string &b)
{
    return lowerAscii(trimmed(a)) == lowerAscii(trimmed(b));
}

} // namespace

std::string misspeltDatabaseSection(const std::vector<IniSectionKeys> &sections)
{
    const std::u32string wanted = codePoints(kDatabaseSection);
    // Sections are checked in the given order, and only the first one that qualifies produces a
    // message.
    for (const auto &[name, keys] : sections) {
        bool namesDatabase = false;
        for (const std::string &key : keys)
            namesDatabase = namesDatabase || sameKey(key, kDatabaseKindKey) || sameKey(key, kDatabaseConnectionKey);
        const std::string section = trimmed(name);
        // A correctly named section is reported only when it has keys but neither of the two. An
        // empty one, or one with either key, is passed over.
        if (sameKey(section, kDatabaseSection)) {
            if (!namesDatabase && !keys.empty())
                return "tallyon.ini 的 [数据库] 一节没有 类型= 和 连接=，程序使用本机数据文件。请检查这一节的写法，"
                       "或者在“系统管理 › 网络版设置”中重新设置。";
            continue;
        }
        const std::u32string spelt = codePoints(lowerAscii(section));
        // kDatabaseSection has three code points, so a name one insertion, deletion or replacement
        // away (two or four code points, or one character different) counts as near. An empty name
        // never does.
        const bool near = !spelt.empty() && editDistance(spelt, wanted) <= 1;
        const bool english = lowerAscii(section) == "database" || lowerAscii(section) == "db";
        // Any one reason is enough: a near name, an English name, or a database key under another
        // section name.
        if (near || english || namesDatabase)
            return "tallyon.ini 中的 [" + section + "] 一节不是 [数据库]，所以程序没有读它，使用的是本机数据文件。"
                   "如果要连接服务器，请把节名改为 [数据库]，或者在“系统管理 › 网络版设置”中重新设置。";
    }
    // Empty when no section qualifies.
    return {};
}

DatabaseSetting databaseSetting(const std::optional<std::string> &kind, const std::optional<std::string> &connection)
{
    // A missing key and an empty value are treated alike through value_or("").
    const std::string k = lowerAscii(trimmed(kind.value_or("")));
    if (k.empty() || k == "sqlite")
        return {};
    // Any kind other than the two is rejected rather than falling back to the file.
    if (k != "postgresql")
        throw DataError("tallyon.ini, section [数据库]: 类型=" + trimmed(*kind)
                            + " is not a database kind; write SQLite or PostgreSQL.",
                        DataErrorKind::BadSetting);
    const std::string conninfo = trimmed(connection.value_or(""));
    if (conninfo.empty())
        throw DataError("tallyon.ini, section [数据库]: 类型=PostgreSQL needs 连接= followed by a connection string, "
                        "for example: host=server dbname=tallyon user=shop",
                        DataErrorKind::BadSetting);
    // The problem's kind and subject are kept; only its message gets the section prefix.
    if (const std::optional<DataError> problem = connInfoProblem(conninfo))
        throw DataError("tallyon.ini, section [数据库]: " + std::string(problem->what()), problem->kind(),
                        problem->subject());
    return {true, conninfo};
}

} // namespace tallyon

// Tokenizer-based translation of the Jet statements into SQLite SQL, and the
// SQLite functions standing in for Jet's date functions.
#include "jetsql.h"

#include "asciicase.h"
#include "dataerror.h"
#include "jetdate.h"
#include "sqltext.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tallyon {
namespace {

enum class Tok { Space, Word, Number, String, Punct };

struct Token {
    Tok kind;
    std::string text;
    std::string before; // text inserted in front of this token (a LIMIT clause)
    bool dropped = false;
};

bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '@' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '@' || c == '$' || c >= 0x80; }

[[noreturn]] void untranslatable(const std::string &why)
{
    throw DataError("Cannot translate the statement: " + why);
}

std::string dateLiteral(std::string_view content)
{
    const std::optional<JetDateTime> dt = parseJetDate(content);
    if (!dt)
        untranslatable("the date literal #" + std::string(content) + "# is not a date");
    return sqlTextLiteral(dt->hasTime() ? formatStorage(*dt) : formatDate(*dt));
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto push = [&](Tok k, std::size_t from, std::size_t to) {
        out.push_back({k, std::string(s.substr(from, to - from)), {}, false});
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t start = i;
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            push(Tok::Space, start, i);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            push(Tok::Word, start, i);
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-'))
                    ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                        ++i;
                }
            }
            push(Tok::Number, start, i);
        } else if (c == '\'' || c == '"') {
            // A literal; a doubled quote stands for one quote character.
            std::string content;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == static_cast<char>(c)) {
                    if (i + 1 < n && s[i + 1] == static_cast<char>(c)) {
                        content += s[i];
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                content += s[i++];
            }
            if (!closed)
                untranslatable("a text literal is not closed");
            out.push_back({Tok::String, sqlTextLiteral(content), {}, false});
        } else if (c == '#') {
            const std::size_t close = s.find('#', i + 1);
            if (close == std::string_view::npos)
                untranslatable("a date literal is not closed with #");
            out.push_back({Tok::String, dateLiteral(s.substr(i + 1, close - i - 1)), {}, false});
            i = close + 1;
        } else if (c == '[') {
            const std::size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                untranslatable("a bracketed name is not closed with ]");
            i = close + 1;
            push(Tok::Word, start, i);
        } else {
            static constexpr std::string_view twoChar[] = {"<>", "<=", ">=", "!=", "||", "==", "<<", ">>"};
            std::size_t len = 1;
            for (std::string_view op : twoChar)
                if (s.substr(i, 2) == op)
                    len = 2;
            i += len;
            push(Tok::Punct, start, i);
        }
    }
    return out;
}

class Translator {
public:
    Translator(std::string_view jet, SqlDialect dialect) : m_tokens(tokenize(jet)), m_pg(dialect == SqlDialect::PostgreSQL)
    {
        for (std::size_t i = 0; i < m_tokens.size(); ++i)
            if (m_tokens[i].kind != Tok::Space)
                m_sig.push_back(i);
    }

    std::string run()
    {
        rewriteWords();
        if (m_pg)
            rewriteOrderNulls();
        rewriteTop();
        if (isJoinUpdate())
            return rewriteJoinUpdate();
        return render(0, m_sig.size());
    }

private:
    Token &sig(std::size_t k) { return m_tokens[m_sig[k]]; }
    bool isWord(std::size_t k, std::string_view w)
    {
        return k < m_sig.size() && sig(k).kind == Tok::Word && !sig(k).dropped && lowerAscii(sig(k).text) == w;
    }
    bool isPunct(std::size_t k, std::string_view p)
    {
        return k < m_sig.size() && sig(k).kind == Tok::Punct && !sig(k).dropped && sig(k).text == p;
    }

    void rewriteWords()
    {
        for (std::size_t k = 0; k < m_sig.size(); ++k) {
            Token &t = sig(k);
            if (t.kind != Tok::Word || t.dropped)
                continue;
            const std::string w = lowerAscii(t.text);
            const bool afterDot = k > 0 && isPunct(k - 1, ".");
            const bool call = isPunct(k + 1, "(");
            if (afterDot)
                continue;
            if ((w == "true" || w == "false") && !call) {
                if (m_pg)
                    t.text = w == "true" ? "TRUE" : "FALSE";
                else
                    t.text = w == "true" ? "1" : "0";
            } else if (w == "@@identity") {
                // Both read the key made by this connection's last insert.
                t.text = m_pg ? "lastval()" : "last_insert_rowid()";
            } else if (m_pg && w == "iif" && call) {
                rewriteIif(k);
            } else if (m_pg && w == "like" && !call) {
                rewriteLike(k);
            } else if (m_pg && t.text.front() == '[') {
                // Names are folded to lower case unquoted, so a bracketed
                // name is quoted in the same case.
                t.text = sqlIdentifier(lowerAscii(t.text.substr(1, t.text.size() - 2)));
            } else if (w == "now" || w == "date") {
                const std::string fn = w == "now" ? "jet_now()" : "jet_date()";
                if (call && isPunct(k + 2, ")")) {
                    t.text = fn;
                    sig(k + 1).dropped = true;
                    sig(k + 2).dropped = true;
                } else if (!call && w == "now") {
                    t.text = fn;
                } else if (call) {
                    untranslatable(t.text + "() takes no arguments");
                }
            } else if (call && (w == "dateadd" || w == "datediff" || w == "format")) {
                t.text = "jet_" + w;
                if (m_pg && w != "format")
                    checkInterval(k + 2);
            } else if (w == "delete" && isPunct(k + 1, "*")) {
                sig(k + 1).dropped = true;
            } else if (w == "top" && !(k > 0 && (isWord(k - 1, "select") || isWord(k - 1, "distinct")))) {
                untranslatable("TOP is only understood right after SELECT");
            }
        }
        // Jet's & joins texts (a null counting as empty); SQLite's & is a
        // bitwise AND, so passing it through would give wrong values silently.
        for (std::size_t k = 0; k < m_sig.size(); ++k)
            if (isPunct(k, "&"))
                untranslatable("the text operator & is not supported");
        if (m_pg) {
            int number = 0;
            for (std::size_t k = 0; k < m_sig.size(); ++k)
                if (isPunct(k, "?"))
                    sig(k).text = "$" + std::to_string(++number);
        }
    }

    // SQLite sorts nulls before every value, PostgreSQL after: each ORDER BY
    // item gets the SQLite order spelt out. The row key is never null, and
    // left alone so that the server can still read it in index order.
    void rewriteOrderNulls()
    {
        for (std::size_t k = 0; k + 1 < m_sig.size(); ++k) {
            if (!isWord(k, "order") || !isWord(k + 1, "by"))
                continue;
            std::size_t itemStart = k + 2;
            int depth = 0;
            for (std::size_t j = itemStart; j <= m_sig.size(); ++j) {
                bool end = j == m_sig.size();
                bool itemEnd = end;
                if (!end) {
                    if (isPunct(j, "("))
                        ++depth;
                    else if (isPunct(j, ")"))
                        end = itemEnd = depth-- == 0;
                    else if (depth == 0 && isPunct(j, ","))
                        itemEnd = true;
                    else if (depth == 0
                             && (isPunct(j, ";") || isWord(j, "limit") || isWord(j, "offset") || isWord(j, "union")
                                 || isWord(j, "for")))
                        end = itemEnd = true;
                }
                if (itemEnd && j > itemStart) {
                    spellNullOrder(itemStart, j);
                    itemStart = j + 1;
                }
                if (end)
                    break;
            }
        }
    }

    void spellNullOrder(std::size_t from, std::size_t to)
    {
        std::size_t last = to - 1;
        const bool desc = isWord(last, "desc");
        const std::size_t exprEnd = desc || isWord(last, "asc") ? last : to;
        for (std::size_t j = from; j < to; ++j)
            if (isWord(j, "nulls"))
                return;
        const bool key = (exprEnd == from + 1 && isWord(from, "row_id"))
            || (exprEnd == from + 3 && isPunct(from + 1, ".") && isWord(from + 2, "row_id"));
        if (!key)
            sig(last).text += desc ? " NULLS LAST" : " NULLS FIRST";
    }

    // The server's date functions give null for an interval they do not
    // know (so that the planner can inline them); the SQLite functions
    // raise an error instead, so an unknown literal interval is refused here.
    void checkInterval(std::size_t k)
    {
        if (k >= m_sig.size() || sig(k).kind != Tok::String)
            return;
        static const char *known[] = {"'yyyy'", "'q'", "'m'", "'y'", "'d'", "'w'", "'ww'", "'h'", "'n'", "'s'"};
        const std::string iv = lowerAscii(sig(k).text);
        for (const char *name : known)
            if (iv == name)
                return;
        untranslatable("the date interval " + sig(k).text + " is not known");
    }

    // iif(c, a, b) becomes CASE WHEN c THEN a ELSE b END; a null condition
    // takes the else branch in both.
    void rewriteIif(std::size_t k)
    {
        std::vector<std::size_t> commas;
        int depth = 0;
        std::size_t close = m_sig.size();
        for (std::size_t j = k + 1; j < m_sig.size() && close == m_sig.size(); ++j) {
            if (isPunct(j, "("))
                ++depth;
            else if (isPunct(j, ")")) {
                if (--depth == 0)
                    close = j;
            } else if (depth == 1 && isPunct(j, ","))
                commas.push_back(j);
        }
        if (close == m_sig.size() || commas.size() != 2)
            untranslatable("iif needs three arguments");
        sig(k).text = "CASE WHEN ";
        sig(k + 1).dropped = true;
        sig(commas[0]).text = " THEN ";
        sig(commas[1]).text = " ELSE ";
        sig(close).text = " END ";
    }

    // Jet's LIKE has no escape character; PostgreSQL's takes a backslash as
    // one, so a literal pattern gets its backslashes doubled. ILIKE folds
    // the case of every value it reads, which makes a search several times
    // slower; a literal pattern without ASCII letters has no case to ignore
    // (SQLite folds ASCII letters only), so it stays a plain LIKE.
    void rewriteLike(std::size_t k)
    {
        sig(k).text = "ILIKE";
        if (k + 1 < m_sig.size() && sig(k + 1).kind == Tok::String) {
            std::string &pattern = sig(k + 1).text;
            if (std::none_of(pattern.begin(), pattern.end(), [](char c) {
                    return std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
                }))
                sig(k).text = "LIKE";
            std::string doubled;
            for (char c : pattern) {
                doubled += c;
                if (c == '\\')
                    doubled += c;
            }
            pattern = doubled;
        }
    }

    // SELECT [DISTINCT] TOP n ... becomes SELECT [DISTINCT] ... LIMIT n at the
    // end of that SELECT: its closing parenthesis, a ';' or the end of text.
    void rewriteTop()
    {
        for (std::size_t k = 0; k < m_sig.size(); ++k) {
            if (!isWord(k, "select"))
                continue;
            std::size_t t = k + 1;
            if (isWord(t, "distinct") || isWord(t, "all"))
                ++t;
            if (!isWord(t, "top"))
                continue;
            if (t + 1 >= m_sig.size() || sig(t + 1).kind != Tok::Number)
                untranslatable("TOP must be followed by a whole number");
            const std::string count = sig(t + 1).text;
            if (count.find_first_not_of("0123456789") != std::string::npos)
                untranslatable("TOP must be followed by a whole number");
            if (isWord(t + 2, "percent"))
                untranslatable("TOP ... PERCENT is not supported");
            sig(t).dropped = true;
            sig(t + 1).dropped = true;
            const std::size_t end = scopeEnd(t + 2);
            const std::string clause = " LIMIT " + count;
            if (end < m_sig.size())
                sig(end).before = clause + sig(end).before;
            else
                m_suffix = clause + m_suffix;
        }
    }

    std::size_t scopeEnd(std::size_t from)
    {
        int depth = 0;
        for (std::size_t k = from; k < m_sig.size(); ++k) {
            if (isPunct(k, "("))
                ++depth;
            else if (isPunct(k, ")")) {
                if (depth == 0)
                    return k;
                --depth;
            } else if (depth == 0 && isPunct(k, ";"))
                return k;
            else if (depth == 0 && (isWord(k, "union") || isWord(k, "intersect") || isWord(k, "except")))
                untranslatable("TOP in a compound SELECT is not supported");
            else if (depth == 0 && isWord(k, "limit"))
                untranslatable("TOP and LIMIT in one SELECT");
        }
        return m_sig.size();
    }

    bool isJoinUpdate()
    {
        if (!isWord(0, "update"))
            return false;
        for (std::size_t k = 1; k < m_sig.size() && !isWord(k, "set"); ++k)
            if (isWord(k, "join"))
                return true;
        return false;
    }

    // UPDATE a [AS] x INNER JOIN b [AS] y ON c SET x.f=e, ... [WHERE w]
    // becomes UPDATE a AS x SET f=e, ... FROM b AS y WHERE (c) [AND (w)].
    std::string rewriteJoinUpdate()
    {
        std::size_t k = 1;
        auto tableWithAlias = [&](std::string &table, std::string &alias) {
            if (k >= m_sig.size() || sig(k).kind != Tok::Word)
                untranslatable("UPDATE ... JOIN needs a table name");
            table = sig(k++).text;
            if (isWord(k, "as"))
                ++k;
            if (k < m_sig.size() && sig(k).kind == Tok::Word && !isWord(k, "inner") && !isWord(k, "on")
                && !isWord(k, "left") && !isWord(k, "right") && !isWord(k, "join"))
                alias = sig(k++).text;
        };
        std::string table1, alias1, table2, alias2;
        tableWithAlias(table1, alias1);
        if (!isWord(k, "inner") || !isWord(k + 1, "join"))
            untranslatable("only UPDATE ... INNER JOIN is supported");
        k += 2;
        tableWithAlias(table2, alias2);
        if (!isWord(k, "on"))
            untranslatable("UPDATE ... INNER JOIN needs ON");
        const std::size_t onFrom = ++k;
        std::size_t setAt = find(k, "set");
        if (setAt >= m_sig.size())
            untranslatable("UPDATE ... INNER JOIN needs SET");
        for (std::size_t j = onFrom; j < setAt; ++j)
            if (isWord(j, "join"))
                untranslatable("UPDATE over more than one join is not supported");
        const std::size_t whereAt = find(setAt + 1, "where");
        std::size_t stop = m_sig.size();
        while (stop > 0 && isPunct(stop - 1, ";"))
            --stop;

        // Assignment targets lose their table qualifier: SQLite names the
        // updated table's columns bare.
        int depth = 0;
        bool atTarget = true;
        for (std::size_t j = setAt + 1; j < std::min(whereAt, stop); ++j) {
            if (isPunct(j, "("))
                ++depth;
            else if (isPunct(j, ")"))
                --depth;
            if (atTarget && sig(j).kind == Tok::Word && isPunct(j + 1, ".")) {
                sig(j).dropped = true;
                sig(j + 1).dropped = true;
            }
            atTarget = depth == 0 && isPunct(j, ",");
        }

        std::string out = "UPDATE " + table1 + (alias1.empty() ? "" : " AS " + alias1) + " SET "
            + render(setAt + 1, std::min(whereAt, stop)) + " FROM " + table2
            + (alias2.empty() ? "" : " AS " + alias2) + " WHERE (" + render(onFrom, setAt) + ")";
        if (whereAt < stop)
            out += " AND (" + render(whereAt + 1, stop) + ")";
        return out + render(stop, m_sig.size());
    }

    std::size_t find(std::size_t from, std::string_view word)
    {
        int depth = 0;
        for (std::size_t k = from; k < m_sig.size(); ++k) {
            if (isPunct(k, "("))
                ++depth;
            else if (isPunct(k, ")"))
                --depth;
            else if (depth == 0 && isWord(k, word))
                return k;
        }
        return m_sig.size();
    }

    // Text of the significant tokens [from, to) with the blanks between them.
    std::string render(std::size_t from, std::size_t to)
    {
        std::string out;
        if (from >= to) {
            if (to == m_sig.size())
                out += m_suffix;
            return out;
        }
        const std::size_t first = m_sig[from];
        const std::size_t last = to < m_sig.size() ? m_sig[to] : m_tokens.size();
        for (std::size_t i = first; i < last; ++i) {
            const Token &t = m_tokens[i];
            out += t.before;
            if (!t.dropped)
                out += t.text;
        }
        if (to == m_sig.size())
            out += m_suffix;
        return out;
    }

    std::vector<Token> m_tokens;
    bool m_pg;
    std::vector<std::size_t> m_sig;
    std::string m_suffix;
};

// ---- SQLite functions with Jet semantics --------------------------------

std::optional<JetDateTime> argDate(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return fromSerial(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return parseJetDate(reinterpret_cast<const char *>(sqlite3_value_text(v)));
    default:
        return std::nullopt;
    }
}

std::string argText(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char *>(t) : std::string();
}

void resultText(sqlite3_context *ctx, const std::string &s)
{
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

/// Now by the clock the connection was registered with (its user data),
/// the local clock when there is none or it is empty.
JetDateTime clockNow(sqlite3_context *ctx)
{
    const auto *clock = static_cast<const std::function<JetDateTime()> *>(sqlite3_user_data(ctx));
    return clock && *clock ? (*clock)() : localNow();
}

void fnNow(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, formatStorage(clockNow(ctx))); }

void fnDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    JetDateTime d = clockNow(ctx);
    d.hour = d.minute = d.second = 0;
    resultText(ctx, formatStorage(d));
}

void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::optional<JetDateTime> d = argDate(argv[2]);
    if (!d) {
        sqlite3_result_error(ctx, "Data type mismatch in criteria expression (DateAdd).", -1);
        return;
    }
    const std::optional<JetDateTime> r = dateAdd(argText(argv[0]), std::llround(sqlite3_value_double(argv[1])), *d);
    if (!r) {
        sqlite3_result_error(ctx, "Invalid procedure call (DateAdd interval).", -1);
        return;
    }
    resultText(ctx, formatStorage(*r));
}

void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::optional<JetDateTime> a = argDate(argv[1]), b = argDate(argv[2]);
    if (!a || !b) {
        sqlite3_result_error(ctx, "Data type mismatch in criteria expression (DateDiff).", -1);
        return;
    }
    const std::optional<long long> r = dateDiff(argText(argv[0]), *a, *b);
    if (!r) {
        sqlite3_result_error(ctx, "Invalid procedure call (DateDiff interval).", -1);
        return;
    }
    sqlite3_result_int64(ctx, *r);
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string fmt = argc > 1 ? argText(argv[1]) : std::string();
    const std::optional<JetDateTime> d = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? argDate(argv[0]) : std::nullopt;
    if (!d || fmt.empty()) {
        resultText(ctx, argText(argv[0]));
        return;
    }
    resultText(ctx, formatJet(*d, fmt));
}

} // namespace

std::string JetSql::translateUncached(std::string_view jet)
{
    return translateUncached(jet, SqlDialect::SQLite);
}

std::string JetSql::translateUncached(std::string_view jet, SqlDialect dialect)
{
    return Translator(jet, dialect).run();
}

std::string JetSql::translate(std::string_view jet)
{
    return translate(jet, SqlDialect::SQLite);
}

std::string JetSql::translate(std::string_view jet, SqlDialect dialect)
{
    // The screens issue a few dozen distinct texts; values pasted into them
    // make the rest unique, so the cache is bounded and simply restarts.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> cache;
    constexpr std::size_t kMaxEntries = 2048;
    std::string key(jet);
    key += dialect == SqlDialect::PostgreSQL ? '\1' : '\0';
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end())
            return it->second;
    }
    std::string sql = translateUncached(jet, dialect);
    std::lock_guard lock(mutex);
    if (cache.size() >= kMaxEntries)
        cache.clear();
    cache.emplace(key, sql);
    return sql;
}

int JetSql::registerFunctions(sqlite3 *db, const std::function<JetDateTime()> *clock)
{
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    struct Fn {
        const char *name;
        int argc;
        int flags;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    const Fn fns[] = {
        {"jet_now", 0, SQLITE_UTF8, fnNow},
        {"jet_date", 0, SQLITE_UTF8, fnDate},
        {"jet_dateadd", 3, det, fnDateAdd},
        {"jet_datediff", 3, det, fnDateDiff},
        {"jet_format", 1, det, fnFormat},
        {"jet_format", 2, det, fnFormat},
    };
    for (const Fn &f : fns) {
        // Only the clock functions read the user data.
        void *data = const_cast<std::function<JetDateTime()> *>(clock);
        const int rc = sqlite3_create_function_v2(db, f.name, f.argc, f.flags, data, f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace tallyon

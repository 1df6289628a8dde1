// Tokenizer-based translation of the Jet statements into SQLite SQL, and the
// SQLite functions standing in for Jet's date functions.
#include "jetsql.h"

#include "asciicase.h"
#include "dataerror.h"
#include "jetdate.h"
#include "schema.h"
#include "sqltext.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tallyon {
namespace {

// Sql: text already written in the target dialect, left alone by later passes.
enum class Tok { Space, Word, Number, String, Punct, Sql };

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
        rewritePeriods();
        if (!m_pg && !m_byMonth)
            if (std::optional<std::string> keysFirst = periodListKeysFirst())
                return *keysFirst;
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

    // ---- Period conditions as ranges on the bare date column -------------
    //
    // datediff(iv, col, date()) compared with a whole number, and
    // format(col, "yyyy-mm-dd") compared with a day, hide the column inside
    // a function, so the database reads every row to evaluate them. Both
    // only ask which calendar period the column's day falls in, which is a
    // half-open range [start, next start) of the column itself: the same
    // rows, found through the column's index. The bounds of a datediff are
    // computed by the database from the service's clock when the statement
    // runs (jet_period_start on the file, date_trunc on the server), so a
    // cached translation stays right on the next day. Only columns that
    // every table of the schema declares as dates are rewritten: on other
    // columns the functions read texts that are not dates, which a range
    // would compare differently.

    /// One side of a period comparison: the column, and the bound that a
    /// shift of k periods from the reference gives (k = 0: the period
    /// itself, k = 1: the next one).
    struct PeriodTerm {
        std::size_t end = 0;       ///< significant token after the term
        std::string column;        ///< the column as written
        std::string interval;      ///< datediff: lower-case interval; format: empty
        JetDateTime day;           ///< format: the compared day
        bool columnFirst = true;   ///< datediff(iv, col, today) rather than (iv, today, col)
    };

    static bool isDateColumn(std::string_view name)
    {
        static const std::vector<std::string> dateColumns = [] {
            std::vector<std::string> dates, others;
            for (const schema::Table &t : schema::tables())
                for (const schema::Column &c : t.columns)
                    (c.kind == schema::ColumnKind::DateTime ? dates : others).push_back(lowerAscii(c.name));
            std::vector<std::string> out;
            for (const std::string &d : dates)
                if (std::find(others.begin(), others.end(), d) == others.end()
                    && std::find(out.begin(), out.end(), d) == out.end())
                    out.push_back(d);
            return out;
        }();
        const std::string n = lowerAscii(name);
        return std::find(dateColumns.begin(), dateColumns.end(), n) != dateColumns.end();
    }

    bool isPlainWord(std::size_t k)
    {
        return k < m_sig.size() && sig(k).kind == Tok::Word && !sig(k).dropped && sig(k).text.front() != '['
            && sig(k).text.front() != '@';
    }

    /// A date column, bare or qualified (t.col), at k: the index after it.
    std::optional<std::size_t> matchDateColumn(std::size_t k, std::string &column)
    {
        if (!isPlainWord(k))
            return std::nullopt;
        std::size_t nameAt = k;
        if (isPunct(k + 1, ".")) {
            if (!isPlainWord(k + 2))
                return std::nullopt;
            nameAt = k + 2;
        }
        if (!isDateColumn(sig(nameAt).text))
            return std::nullopt;
        column = nameAt == k ? sig(k).text : sig(k).text + "." + sig(nameAt).text;
        return nameAt + 1;
    }

    /// date(), now() or now at k: the index after it. Day-counting
    /// intervals look at the day only, so now counts as today.
    std::optional<std::size_t> matchToday(std::size_t k)
    {
        if ((isWord(k, "date") || isWord(k, "now")) && isPunct(k + 1, "(") && isPunct(k + 2, ")"))
            return k + 3;
        if (isWord(k, "now") && !isPunct(k + 1, "("))
            return k + 1;
        return std::nullopt;
    }

    static std::string literalContent(const Token &t)
    {
        // Tokens of literals hold the translated text: '...' with quotes doubled.
        std::string out;
        for (std::size_t i = 1; i + 1 < t.text.size(); ++i) {
            out += t.text[i];
            if (t.text[i] == '\'')
                ++i;
        }
        return out;
    }

    std::optional<PeriodTerm> matchDateDiff(std::size_t k)
    {
        if (!isWord(k, "datediff") || !isPunct(k + 1, "(") || k + 2 >= m_sig.size() || sig(k + 2).kind != Tok::String
            || !isPunct(k + 3, ","))
            return std::nullopt;
        PeriodTerm term;
        term.interval = lowerAscii(literalContent(sig(k + 2)));
        static const char *supported[] = {"d", "y", "ww", "m", "q", "yyyy"};
        if (std::none_of(std::begin(supported), std::end(supported), [&](const char *s) { return term.interval == s; }))
            return std::nullopt;
        std::optional<std::size_t> j = matchDateColumn(k + 4, term.column);
        if (j && isPunct(*j, ","))
            j = matchToday(*j + 1);
        else if ((j = matchToday(k + 4)) && isPunct(*j, ",")) {
            term.columnFirst = false;
            j = matchDateColumn(*j + 1, term.column);
        } else
            j.reset();
        if (!j || !isPunct(*j, ")"))
            return std::nullopt;
        term.end = *j + 1;
        return term;
    }

    std::optional<PeriodTerm> matchDayFormat(std::size_t k)
    {
        if (!isWord(k, "format") || !isPunct(k + 1, "("))
            return std::nullopt;
        PeriodTerm term;
        const std::optional<std::size_t> j = matchDateColumn(k + 2, term.column);
        if (!j || !isPunct(*j, ",") || *j + 1 >= m_sig.size() || sig(*j + 1).kind != Tok::String
            || lowerAscii(literalContent(sig(*j + 1))) != "yyyy-mm-dd" || !isPunct(*j + 2, ")"))
            return std::nullopt;
        term.end = *j + 3;
        return term;
    }

    /// A whole number (with an optional sign) at k, within limit.
    std::optional<long long> matchWholeNumber(std::size_t k, std::size_t &end, long long limit)
    {
        bool negative = false;
        if (isPunct(k, "-") || isPunct(k, "+")) {
            negative = isPunct(k, "-");
            ++k;
        }
        if (k >= m_sig.size() || sig(k).kind != Tok::Number || sig(k).text.size() > 9
            || sig(k).text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const long long v = std::stoll(sig(k).text);
        if (v > limit)
            return std::nullopt;
        end = k + 1;
        return negative ? -v : v;
    }

    /// A day literal as the day format writes it ('YYYY-MM-DD'), at k.
    std::optional<JetDateTime> matchDay(std::size_t k)
    {
        if (k >= m_sig.size() || sig(k).kind != Tok::String)
            return std::nullopt;
        const std::string text = literalContent(sig(k));
        const std::optional<JetDateTime> d = parseJetDate(text);
        if (!d || d->hasTime() || formatDate(*d) != text)
            return std::nullopt;
        return d;
    }

    std::optional<std::string> comparison(std::size_t k)
    {
        for (const char *op : {"=", "==", "<", "<=", ">", ">="})
            if (isPunct(k, op))
                return std::string(op == std::string_view("==") ? "=" : op);
        return std::nullopt;
    }

    static std::string mirrored(const std::string &op)
    {
        if (op == "<")
            return ">";
        if (op == ">")
            return "<";
        if (op == "<=")
            return ">=";
        if (op == ">=")
            return "<=";
        return op;
    }

    // A comparison binds tighter than NOT, AND and OR but looser than
    // arithmetic, so the rewrite is made only where the comparison stands
    // alone between such words, commas or parentheses.
    bool standsAloneBefore(std::size_t k)
    {
        if (k == 0)
            return true;
        if (isPunct(k - 1, "(") || isPunct(k - 1, ","))
            return true;
        for (const char *w : {"where", "and", "or", "not", "on", "having", "when", "then", "else", "select"})
            if (isWord(k - 1, w))
                return true;
        return false;
    }

    bool standsAloneAfter(std::size_t k)
    {
        if (k >= m_sig.size() || isPunct(k, ")") || isPunct(k, ",") || isPunct(k, ";"))
            return true;
        for (const char *w : {"and", "or", "order", "group", "having", "limit", "union", "then", "else", "end", "when"})
            if (isWord(k, w))
                return true;
        return false;
    }

    /// The bound where the period shifted by k periods from the reference
    /// starts, in the target's terms.
    std::string periodBound(const PeriodTerm &term, long long k)
    {
        if (term.interval.empty()) {
            const std::optional<JetDateTime> day = dateAdd("d", k, term.day);
            return sqlTextLiteral(formatDate(*day));
        }
        const std::string iv = sqlTextLiteral(term.interval);
        if (!m_pg)
            return "jet_period_start(" + iv + "," + std::to_string(k) + ")";
        const std::string shift = std::to_string(k);
        if (term.interval == "d" || term.interval == "y")
            return k == 0 ? "jet_date()" : "(jet_date() + make_interval(days => " + shift + "))";
        if (term.interval == "ww")
            return "(jet_date() - make_interval(days => extract(dow FROM jet_date())::int - (" + std::to_string(7 * k)
                + ")))";
        if (term.interval == "m")
            return "(date_trunc('month', jet_date()) + make_interval(months => " + shift + "))";
        if (term.interval == "q")
            return "(date_trunc('quarter', jet_date()) + make_interval(months => " + std::to_string(3 * k) + "))";
        return "(date_trunc('year', jet_date()) + make_interval(years => " + shift + "))";
    }

    /// The column's month equal to the month that starts at `start`: the
    /// key of the month index (wxconsumer_month), whose entries of one
    /// month come in row_id order.
    std::string sameMonth(const std::string &column, const std::string &start)
    {
        if (m_pg)
            return "date_trunc('month', " + column + ") = " + start;
        return "substr(" + column + ", 1, 7) = substr(" + start + ", 1, 7)";
    }

    /// The range for "the column's period <op> the period shifted by k".
    std::string periodRange(const PeriodTerm &term, const std::string &op, long long k)
    {
        const std::string &c = term.column;
        // A month's range also names the month, which the range implies for
        // every stored date: a list of the month then reads the month index
        // in row_id order and stops after its first rows. On the server the
        // column is a timestamp, whose month is the range exactly; there the
        // month alone leaves the planner no cheaper-looking date index.
        if (op == "=" && term.interval == "m" && m_pg)
            return "(" + sameMonth(c, periodBound(term, k)) + ")";
        if (op == "=" && term.interval == "m") {
            // The bounds are tested on each row the month index gives; as
            // subqueries they are computed once per run of the statement.
            m_byMonth = true;
            return "(" + c + " >= (SELECT " + periodBound(term, k) + ") AND " + c + " < (SELECT "
                + periodBound(term, k + 1) + ") AND " + sameMonth(c, periodBound(term, k)) + ")";
        }
        if (op == "=")
            return "(" + c + " >= " + periodBound(term, k) + " AND " + c + " < " + periodBound(term, k + 1) + ")";
        if (op == "<")
            return "(" + c + " < " + periodBound(term, k) + ")";
        if (op == "<=")
            return "(" + c + " < " + periodBound(term, k + 1) + ")";
        if (op == ">")
            return "(" + c + " >= " + periodBound(term, k + 1) + ")";
        return "(" + c + " >= " + periodBound(term, k) + ")";
    }

    /// The largest number of periods a datediff may be compared with: about
    /// a thousand years, inside both targets' date ranges.
    static long long shiftLimit(const std::string &interval)
    {
        if (interval == "yyyy")
            return 1000;
        if (interval == "q")
            return 4000;
        if (interval == "m")
            return 12000;
        if (interval == "ww")
            return 52000;
        return 365000;
    }

    void replaceSpan(std::size_t from, std::size_t to, std::string text)
    {
        for (std::size_t i = m_sig[from]; i < (to < m_sig.size() ? m_sig[to] : m_tokens.size()); ++i)
            m_tokens[i].dropped = true;
        // Blanks after the last token stay, so the statement keeps its spacing.
        for (std::size_t i = m_sig[to - 1] + 1; i < (to < m_sig.size() ? m_sig[to] : m_tokens.size()); ++i)
            m_tokens[i].dropped = false;
        Token &first = sig(from);
        first.kind = Tok::Sql;
        first.text = std::move(text);
        first.dropped = false;
    }

    void rewritePeriods()
    {
        // BETWEEN takes an AND of its own, which the rewrite's AND would confuse.
        for (std::size_t k = 0; k < m_sig.size(); ++k)
            if (isWord(k, "between"))
                return;
        for (std::size_t k = 0; k < m_sig.size(); ++k) {
            if (!standsAloneBefore(k))
                continue;
            std::optional<PeriodTerm> term = matchDateDiff(k);
            if (!term)
                term = matchDayFormat(k);
            std::string op;
            long long number = 0;
            std::size_t end = 0;
            if (term) {
                // term <op> constant
                const std::optional<std::string> o = comparison(term->end);
                if (!o)
                    continue;
                op = *o;
                if (term->interval.empty()) {
                    const std::optional<JetDateTime> day = matchDay(term->end + 1);
                    if (!day)
                        continue;
                    term->day = *day;
                    end = term->end + 2;
                } else {
                    const std::optional<long long> n =
                        matchWholeNumber(term->end + 1, end, shiftLimit(term->interval));
                    if (!n)
                        continue;
                    number = *n;
                }
            } else {
                // constant <op> term
                std::size_t afterConstant = 0;
                std::optional<JetDateTime> day = matchDay(k);
                std::optional<long long> n;
                if (day)
                    afterConstant = k + 1;
                else if (!(n = matchWholeNumber(k, afterConstant, 365000)))
                    continue;
                const std::optional<std::string> o = comparison(afterConstant);
                if (!o)
                    continue;
                term = matchDateDiff(afterConstant + 1);
                if (!term)
                    term = matchDayFormat(afterConstant + 1);
                if (!term || term->interval.empty() != day.has_value()
                    || (n && std::llabs(*n) > shiftLimit(term->interval)))
                    continue;
                if (day)
                    term->day = *day;
                else
                    number = *n;
                op = mirrored(*o);
                end = term->end;
            }
            if (!standsAloneAfter(end))
                continue;
            std::string range;
            if (term->interval.empty()) {
                // A day of the last year has no next day in the stored form.
                if (term->day.year >= 9999 && term->day.month == 12 && term->day.day == 31)
                    continue;
                range = periodRange(*term, op, 0);
            } else if (term->columnFirst) {
                // datediff(col, today) = K(today) - K(col): K(col) <mirrored op> K(today) - n.
                range = periodRange(*term, mirrored(op), -number);
            } else {
                // datediff(today, col) = K(col) - K(today): K(col) <op> K(today) + n.
                range = periodRange(*term, op, number);
            }
            if (term->interval.empty() && op != "=")
                m_dayBounds.push_back({k, end, term->column, op, term->day});
            replaceSpan(k, end, std::move(range));
            k = end - 1;
        }
        addMonthOfDayPairs();
    }

    /// A day condition rewritten as one bound of the column.
    struct DayBound {
        std::size_t at = 0, end = 0; ///< the range's token; the significant token after it
        std::string column;          ///< as written
        std::string op;
        JetDateTime day;
    };
    std::vector<DayBound> m_dayBounds;
    /// A month condition was written: the month index gives the rows in
    /// row_id order, so a list needs no keys-first form.
    bool m_byMonth = false;

    // A custom period, day >= D1 AND day <= D2, that starts on the 1st and
    // ends in the same month is a range inside that month: the month is
    // added as for a month's range, so the list reads the month index.
    // Only two bounds joined by AND (and not under a NOT) bound together.
    void addMonthOfDayPairs()
    {
        for (std::size_t i = 0; i + 1 < m_dayBounds.size(); ++i) {
            const DayBound &a = m_dayBounds[i], &b = m_dayBounds[i + 1];
            if (lowerAscii(a.column) != lowerAscii(b.column) || !isWord(a.end, "and") || b.at != a.end + 1
                || (a.at > 0 && isWord(a.at - 1, "not")))
                continue;
            const bool aLower = a.op[0] == '>', bLower = b.op[0] == '>';
            if (aLower == bLower)
                continue;
            const DayBound &lower = aLower ? a : b, &upper = aLower ? b : a;
            // First day in, first day out: [from, to).
            const std::optional<JetDateTime> from = lower.op == ">=" ? lower.day : dateAdd("d", 1, lower.day);
            const std::optional<JetDateTime> to = upper.op == "<=" ? dateAdd("d", 1, upper.day) : upper.day;
            if (!from || !to || from->day != 1 || !(formatDate(*from) < formatDate(*to)))
                continue;
            // Inside one month, or up to the next month's first day (the
            // month's own range).
            const std::optional<JetDateTime> next = dateAdd("m", 1, *from);
            if (!next || formatDate(*to) > formatDate(*next))
                continue;
            const std::string month = sameMonth(b.column, sqlTextLiteral(formatDate(*from)));
            if (m_pg) {
                // A timestamp in the month is at or after its first day: the
                // month replaces the lower bound, whose estimate, taken as
                // independent of the month's, would hide that the month's
                // first rows in row_id order are the rows sought.
                sig(lower.at).text = "(" + month + ")";
            } else {
                Token &t = sig(b.at);
                t.text = "(" + t.text + " AND " + month + ")";
                m_byMonth = true;
            }
            ++i;
        }
    }

    // A list of one period, SELECT TOP n * FROM t WHERE <ranges> ORDER BY
    // row_id, asks for the first n keys of the period. The date index holds
    // the period's keys (every SQLite index ends with the row key), so they
    // are read and sorted from the index alone and only the n rows shown are
    // read from the table; otherwise every row of the period would be read
    // before the sort. Same rows in the same order: the keys are unique.
    std::optional<std::string> periodListKeysFirst()
    {
        // The significant tokens still in the statement (the rewrite of a
        // period drops the tokens it replaced).
        std::vector<std::size_t> live;
        for (std::size_t k = 0; k < m_sig.size(); ++k)
            if (!sig(k).dropped)
                live.push_back(k);
        auto word = [&](std::size_t i, std::string_view w) { return i < live.size() && isWord(live[i], w); };
        auto kind = [&](std::size_t i, Tok t) { return i < live.size() && sig(live[i]).kind == t; };
        if (!word(0, "select") || !word(1, "top") || !kind(2, Tok::Number)
            || sig(live[2]).text.find_first_not_of("0123456789") != std::string::npos || !kind(3, Tok::Punct)
            || sig(live[3]).text != "*" || !word(4, "from") || live.size() < 6 || !isPlainWord(live[5])
            || !word(6, "where"))
            return std::nullopt;
        std::size_t i = 7;
        std::string ranges;
        while (kind(i, Tok::Sql)) {
            ranges += (ranges.empty() ? "" : " AND ") + sig(live[i]).text;
            if (!word(i + 1, "and"))
                break;
            i += 2;
        }
        if (ranges.empty() || !word(i + 1, "order") || !word(i + 2, "by") || !word(i + 3, "row_id"))
            return std::nullopt;
        std::size_t end = i + 4;
        std::string direction;
        if (word(end, "asc") || word(end, "desc"))
            direction = " " + sig(live[end++]).text;
        while (end < live.size() && isPunct(live[end], ";"))
            ++end;
        if (end != live.size())
            return std::nullopt;
        const std::string &table = sig(live[5]).text;
        return "SELECT * FROM " + table + " WHERE row_id IN (SELECT row_id FROM " + table + " WHERE " + ranges
            + " ORDER BY row_id" + direction + " LIMIT " + sig(live[2]).text + ") ORDER BY row_id" + direction;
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

/// jet_period_start(interval, shift): the first day of the period of the
/// clock's today moved by shift periods, as 'YYYY-MM-DD', the bound of the
/// translator's period ranges. Stored dates compare as texts in date order
/// only within four-digit years, so a day before year 0 gives '' (before
/// every stored date) and one after 9999 gives ':' (after every one).
void fnPeriodStart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const std::optional<JetDateTime> start =
        periodStart(argText(argv[0]), clockNow(ctx), sqlite3_value_int64(argv[1]));
    if (!start) {
        sqlite3_result_error(ctx, "Invalid procedure call (period interval).", -1);
        return;
    }
    if (start->year < 0)
        resultText(ctx, "");
    else if (start->year > 9999)
        resultText(ctx, ":");
    else
        resultText(ctx, formatDate(*start));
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
        {"jet_period_start", 2, SQLITE_UTF8, fnPeriodStart},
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

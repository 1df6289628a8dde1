/*
 * Turns a read sheet into one verdict per row against the member cards, and writes the accepted
 * rows. readStored loads every card into memory, indexed by trimmed WeChat id and by telephone,
 * along with the known class names. judgeWith walks the data rows in order, runs a fixed series of
 * checks and passes each RowVerdict to a sink. judge collects the verdicts into a Plan and writes
 * nothing. importRows reloads the cards and judges again inside one transaction, writing each
 * verdict as it arrives through addClasses, addCard or updateCard, then logs the counts. Headings
 * map to fields through normalised aliases in kFields, whose order must follow Field.
 */
#include "memberimport.h"

#include "amount.h"
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "ledger.h"
#include "statement.h"

#include <QFileInfo>
#include <QHash>

#include <map>

namespace tallyon::memberimport {

namespace {

// One entry of kFields: the field, its export heading, its database column, its length limit and
// the heading aliases it accepts.
struct FieldInfo {
    Field field;
    const char16_t *title;
    const char *column; ///< the wxVIPcard column
    // Zero (balance and score) means judgeWith checks no length. The width is compared with
    // QString::size(), which counts UTF-16 units.
    int width;          ///< the most characters it stores
    std::initializer_list<const char16_t *> aliases;
};

// Headings are compared without blanks and case; the first alias is the
// column's own name.
const FieldInfo kFields[] = {
    {Field::Wxid, u"微信id", "wxid", 64, {u"wxid", u"微信id", u"微信号", u"openid"}},
    {Field::Name, u"姓名", "cus_name", 50, {u"cus_name", u"姓名", u"会员姓名", u"会员名称", u"会员名", u"名称", u"客户姓名"}},
    {Field::Nickname, u"昵称", "nickname", 100, {u"nickname", u"昵称", u"微信昵称"}},
    {Field::Tel, u"电话", "cus_tel", 30, {u"cus_tel", u"电话", u"手机", u"手机号", u"手机号码", u"联系电话", u"电话号码"}},
    {Field::Addr, u"地址", "cus_addr", 200, {u"cus_addr", u"地址", u"会员地址", u"联系地址"}},
    {Field::Short, u"简称", "cus_short", 50, {u"cus_short", u"简称", u"会员简称"}},
    {Field::Class, u"会员类别", "class_name", 50, {u"class_name", u"会员类别", u"类别", u"会员等级", u"卡类别"}},
    {Field::Balance, u"余额", "balances", 0, {u"balances", u"余额", u"卡余额", u"储值余额", u"会员余额"}},
    {Field::Score, u"积分", "score", 0, {u"score", u"积分", u"会员积分"}},
};

// Indexes kFields by the enum value, which works only because kFields lists the fields in Field
// order.
const FieldInfo &info(Field f)
{
    return kFields[static_cast<int>(f)];
}

// Builds the comparison key for a heading. It drops whitespace, the byte order mark, both kinds of
// colon and asterisks, turns full-width ASCII into narrow by subtracting 0xFEE0, and lowercases.
// So "Cus_Name *" and "cus_name" give the same key.
QString normalHeading(const QString &h)
{
    QString s;
    for (QChar c : h) {
        if (c.isSpace() || c == QChar(0xFEFF) || c == u'：' || c == u':' || c == u'*')
            continue;
        // Full-width letters as the narrow ones.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFEE0);
        s += c.toLower();
    }
    return s;
}

// A column of -1 (field absent), or one past the end of a short row, gives an empty string.
QString cell(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column).trimmed() : QString();
}

// A row with no cells at all also counts as blank.
bool blankRow(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

std::string text(const QString &s)
{
    return s.toStdString();
}

QString qtext(const Value &v)
{
    return isNull(v) ? QString() : QString::fromStdString(valueToText(v));
}

/// A stored card as the judgement needs it.
struct Card {
    long long rowId = 0;
    // Indexed like Field. Index 0 is the WeChat id and index 1 the name, which the refusal
    // messages quote.
    std::array<QString, kFieldCount> values; ///< texts; balance and score as Amount text
};

// The cards, plus maps from a trimmed WeChat id or telephone to positions in cards. A vector holds
// more than one position when the database has duplicates; judgeWith refuses to choose between
// them.
struct Stored {
    std::vector<Card> cards;
    QHash<QString, std::vector<std::size_t>> byWxid;
    QHash<QString, std::vector<std::size_t>> byTel;
    std::set<QString> classes;
};

constexpr std::string_view kCardsSql = "SELECT row_id, wxid, cus_name, nickname, cus_tel, cus_addr, cus_short,"
                                       " class_name, balances, score FROM wxVIPcard ORDER BY row_id";
constexpr std::string_view kClassesSql = "SELECT class_name FROM wxVIPclass";

// Normalises a stored amount to Amount's text, with NULL as "0". judgeWith normalises the sheet's
// amounts the same way, so the two can be compared as text.
QString amountText(const Value &v)
{
    if (isNull(v))
        return QStringLiteral("0");
    return QString::fromStdString(Amount::fromDouble(valueToDouble(v)).text());
}

Stored readStored(DataService &service)
{
    Stored s;
    Statement st = DataServiceInternals::statement(service, kCardsSql);
    while (st.step()) {
        Card c;
        c.rowId = valueToInt(st.column(0));
        // Column 0 is row_id, so text field f sits at column f + 1, and balance and score sit at
        // columns 8 and 9.
        for (int f = 0; f <= static_cast<int>(Field::Class); ++f)
            c.values[f] = qtext(st.column(f + 1)).trimmed();
        c.values[static_cast<int>(Field::Balance)] = amountText(st.column(8));
        c.values[static_cast<int>(Field::Score)] = amountText(st.column(9));
        // The position the card is about to take in cards, recorded in the maps before the push.
        const std::size_t i = s.cards.size();
        if (!c.values[0].isEmpty())
            s.byWxid[c.values[0]].push_back(i);
        const QString &tel = c.values[static_cast<int>(Field::Tel)];
        if (!tel.isEmpty())
            s.byTel[tel].push_back(i);
        s.cards.push_back(std::move(c));
    }
    Statement classes = DataServiceInternals::statement(service, kClassesSql);
    // Class names are trimmed so they compare equal with the trimmed cells of the sheet.
    while (classes.step())
        s.classes.insert(qtext(classes.column(0)).trimmed());
    return s;
}

QString sheetRowText(int row)
{
    return QStringLiteral("第%1行").arg(row);
}

using RowSink = std::function<void(RowVerdict &&)>;

/// Judges the rows in order, handing each verdict to sink as it is made (the
/// import writes it at once instead of keeping a second plan).
Columns judgeWith(const Stored &stored, const Sheet &sheet, const Options &options, const RowSink &sink)
{
    // Throws SheetError for bad headings before any row is judged.
    const Columns cols = readHeadings(sheet);
    // A value right of the last heading belongs to no column: in a CSV it is
    // most often a number written with a thousands comma ("3,000") that
    // split into two fields, so the row is refused rather than read as 3.
    int headed = 0;
    // headed is one past the last non-blank heading. Headings in A to C give 3, so a value in E
    // (index 4) is stray and is reported as column 5.
    if (!sheet.rows.empty())
        for (int c = 0; c < static_cast<int>(sheet.rows[0].size()); ++c)
            if (!sheet.rows[0][c].trimmed().isEmpty())
                headed = c + 1;
    QHash<QString, int> wxidRows, telRows; // earlier accepted rows of the sheet
    for (std::size_t r = 1; r < sheet.rows.size(); ++r) {
        const QStringList &row = sheet.rows[r];
        if (blankRow(row))
            continue;
        RowVerdict v;
        // r counts from 0 with the heading at 0, so the shop's row number is r + 1.
        v.sheetRow = static_cast<int>(r) + 1;
        for (int f = 0; f < kFieldCount; ++f) {
            v.values[f] = cell(row, cols.index[f]);
            v.given[f] = cols.index[f] >= 0 && !v.values[f].isEmpty();
        }
        // Fills in the refusal and hands v on. v is moved from, so every call is followed at once
        // by continue.
        auto refuse = [&](const QString &why) {
            v.verdict = Verdict::Refused;
            v.reason = why;
            sink(std::move(v));
        };
        const QString &wxid = v.values[static_cast<int>(Field::Wxid)];
        const QString &tel = v.values[static_cast<int>(Field::Tel)];
        const QString &cls = v.values[static_cast<int>(Field::Class)];
        int stray = -1;
        // The checks run in a fixed order and the first to fail gives the reason: stray cell,
        // missing name, overlong text, bad amount, repeat within the sheet, ambiguous card,
        // unknown class.
        for (int c = headed; c < static_cast<int>(row.size()) && stray < 0; ++c)
            if (!row[c].trimmed().isEmpty())
                stray = c;
        if (stray >= 0) {
            refuse(QStringLiteral("第%1栏“%2”没有表头（数字里的逗号会把一栏分成两栏）").arg(stray + 1).arg(row[stray].trimmed()));
            continue;
        }
        if (!v.given[static_cast<int>(Field::Name)]) {
            refuse(QStringLiteral("没有姓名"));
            continue;
        }
        // Only the first overlong field, in kFields order, is reported.
        QString tooLong;
        for (const FieldInfo &fi : kFields)
            if (fi.width > 0 && v.values[static_cast<int>(fi.field)].size() > fi.width && tooLong.isEmpty())
                tooLong = QStringLiteral("%1超过%2个字符").arg(QString::fromUtf16(fi.title)).arg(fi.width);
        if (!tooLong.isEmpty()) {
            refuse(tooLong);
            continue;
        }
        QString badAmount;
        for (Field f : {Field::Balance, Field::Score}) {
            if (!v.given[static_cast<int>(f)] || !badAmount.isEmpty())
                continue;
            std::string error;
            const std::string t = text(v.values[static_cast<int>(f)]);
            // On success the cell is replaced by Amount's normalised text. The later comparison
            // with the card, and addCard's Amount::read, then see the same form.
            const std::optional<Amount> a = Amount::tryRead(t, text(QString::fromUtf16(info(f).title)), &error);
            if (!a)
                badAmount = QString::fromStdString(error);
            else
                v.values[static_cast<int>(f)] = QString::fromStdString(a->text());
        }
        if (!badAmount.isEmpty()) {
            refuse(badAmount);
            continue;
        }
        // wxidRows and telRows hold only rows that passed every check, so a row that repeats a
        // refused row is judged on its own.
        if (!wxid.isEmpty() && wxidRows.contains(wxid)) {
            refuse(QStringLiteral("与%1重复（微信id相同）").arg(sheetRowText(wxidRows.value(wxid))));
            continue;
        }
        if (!tel.isEmpty() && telRows.contains(tel)) {
            refuse(QStringLiteral("与%1重复（电话相同）").arg(sheetRowText(telRows.value(tel))));
            continue;
        }
        // The card: by WeChat id, else by telephone.
        const Card *card = nullptr;
        // The WeChat id decides first, and it must match a single card.
        if (!wxid.isEmpty() && stored.byWxid.contains(wxid)) {
            const auto &found = stored.byWxid.value(wxid);
            if (found.size() > 1) {
                refuse(QStringLiteral("系统中有%1位会员使用此微信id，无法确定更新哪一位").arg(found.size()));
                continue;
            }
            card = &stored.cards[found.front()];
        }
        if (!tel.isEmpty() && stored.byTel.contains(tel)) {
            const auto &found = stored.byTel.value(tel);
            const Card *owner = found.size() == 1 ? &stored.cards[found.front()] : nullptr;
            // With a card found by WeChat id, the telephone must belong to that card alone. A
            // telephone shared by two cards is refused even when one of them is that card.
            if (card && (found.size() > 1 || owner != card)) {
                refuse(QStringLiteral("电话%1属于另一位会员（%2）").arg(tel, stored.cards[found.front()].values[1]));
                continue;
            }
            if (!card) {
                if (found.size() > 1) {
                    refuse(QStringLiteral("系统中有%1位会员使用此电话，无法确定更新哪一位").arg(found.size()));
                    continue;
                }
                // Here the match is by telephone only. If both the row and that card carry a
                // WeChat id, the ids differ (the row's id matched no card), so the row is refused
                // instead of overwriting the id. A card with no id takes the row's id through the
                // update.
                const QString &ownerWxid = owner->values[0];
                if (!wxid.isEmpty() && !ownerWxid.isEmpty()) {
                    refuse(QStringLiteral("电话%1属于另一位会员（%2）").arg(tel, owner->values[1]));
                    continue;
                }
                card = owner;
            }
        }
        // Classes the shop agreed to create count as known here; importRows creates them when it
        // writes the row.
        if (!cls.isEmpty() && !stored.classes.count(cls) && !options.createClasses.count(cls)) {
            v.missingClass = cls;
            refuse(QStringLiteral("会员类别“%1”不存在（可以创建）").arg(cls));
            continue;
        }
        // No card matched, so the row adds a member; its reason lists the opening balance and
        // points given.
        if (!card) {
            v.verdict = Verdict::New;
            QStringList money;
            if (v.given[static_cast<int>(Field::Balance)])
                money << QStringLiteral("余额%1").arg(v.values[static_cast<int>(Field::Balance)]);
            if (v.given[static_cast<int>(Field::Score)])
                money << QStringLiteral("积分%1").arg(v.values[static_cast<int>(Field::Score)]);
            v.reason = money.join(QStringLiteral("，"));
        } else {
            v.memberRowId = card->rowId;
            QStringList changes, notes;
            // Only the text fields the sheet gives are compared, so an empty cell never clears a
            // stored value.
            for (int f = 0; f <= static_cast<int>(Field::Class); ++f)
                if (v.given[f] && v.values[f] != card->values[f])
                    changes << QString::fromUtf16(kFields[f].title);
            // A card's money changes by recharges and bills only: a sheet
            // made before the last sale must not set it back.
            for (Field f : {Field::Balance, Field::Score}) {
                const int i = static_cast<int>(f);
                if (v.given[i] && v.values[i] != card->values[i])
                    notes << QStringLiteral("%1与系统不同（系统%2），不更改").arg(QString::fromUtf16(kFields[i].title),
                                                                            card->values[i]);
            }
            // An update whose only differences are balance or score is Unchanged, with the notes
            // kept as its reason, so importRows skips it.
            v.verdict = changes.isEmpty() ? Verdict::Unchanged : Verdict::Update;
            QStringList parts;
            if (!changes.isEmpty())
                parts << QStringLiteral("更改") + changes.join(QStringLiteral("、"));
            parts << notes;
            v.reason = parts.join(QStringLiteral("；"));
        }
        // The row is recorded only now, after every refusal has been ruled out.
        if (!wxid.isEmpty())
            wxidRows.insert(wxid, v.sheetRow);
        if (!tel.isEmpty())
            telRows.insert(tel, v.sheetRow);
        sink(std::move(v));
    }
    return cols;
}

constexpr std::string_view kNewClassNoSql = "SELECT class_no FROM wxVIPclass";
constexpr std::string_view kAddClassSql =
    "INSERT INTO wxVIPclass(class_no, class_name, price, unit, class_flag) VALUES(?, ?, 0, '', '0')";
constexpr std::string_view kShortSql = "UPDATE wxVIPcard SET cus_short = ? WHERE row_id = ?";
constexpr std::string_view kEventSql = "INSERT INTO WXloginlog(eventmsg, wxid, eventtype) VALUES(?, ?, ' ')";

// Class numbers continue from the largest numeric class_no, skipping non-numeric ones, and are
// zero-padded to three digits. For example, existing "007", "12" and "A1" make the next one "013".
void addClasses(DataService &service, const QStringList &names)
{
    if (names.isEmpty())
        return;
    int next = 0;
    Statement nos = DataServiceInternals::statement(service, kNewClassNoSql);
    while (nos.step()) {
        bool ok = false;
        const int n = qtext(nos.column(0)).trimmed().toInt(&ok);
        if (ok)
            next = std::max(next, n);
    }
    for (const QString &name : names) {
        Statement add = DataServiceInternals::prepared(service, kAddClassSql);
        add.bind(1, Value{text(QStringLiteral("%1").arg(++next, 3, 10, QChar(u'0')))});
        add.bind(2, Value{text(name)});
        add.run();
    }
}

// The name column is always set, because a row without a name is refused, so the SET list is never
// empty.
void updateCard(DataService &service, const RowVerdict &v)
{
    // Only the texts the sheet gives; the column names come from kFields.
    std::string sql = "UPDATE wxVIPcard SET ";
    std::vector<std::string> values;
    for (int f = 0; f <= static_cast<int>(Field::Class); ++f) {
        if (!v.given[f])
            continue;
        if (!values.empty())
            sql += ", ";
        // Column names come from the fixed kFields table; the cell texts are bound as parameters
        // rather than placed in the SQL.
        sql += std::string(kFields[f].column) + " = ?";
        values.push_back(text(v.values[f]));
    }
    sql += " WHERE row_id = ?";
    Statement st = DataServiceInternals::statement(service, sql);
    int i = 1;
    for (const std::string &s : values)
        st.bind(i++, Value{s});
    // row_id is the last parameter, after one parameter per given field.
    st.bind(i, Value{std::int64_t{v.memberRowId}});
    // Any count other than one, such as for a card deleted since it was read, throws and so ends
    // the transaction body.
    if (st.run() != 1)
        throw DataError("会员（" + std::to_string(v.memberRowId) + "）没有更新。");
}

// Returns the new card's key from ledger::addMember.
long long addCard(DataService &service, const RowVerdict &v)
{
    auto value = [&](Field f) { return text(v.values[static_cast<int>(f)]); };
    ledger::MemberInput m;
    m.wxid = value(Field::Wxid);
    m.cusName = value(Field::Name);
    m.nickname = value(Field::Nickname);
    m.cusTel = value(Field::Tel);
    m.cusAddr = value(Field::Addr);
    m.className = value(Field::Class);
    const long long key = ledger::addMember(service, m);
    // MemberInput is filled without the short name, so a given short name is written to the new
    // card by its own UPDATE.
    if (v.given[static_cast<int>(Field::Short)]) {
        Statement st = DataServiceInternals::prepared(service, kShortSql);
        st.bind(1, Value{value(Field::Short)});
        st.bind(2, Value{std::int64_t{key}});
        st.run();
    }
    // The opening balance is a recharge, so the balance stays the sum of
    // the card's recharges less its bills.
    if (v.given[static_cast<int>(Field::Balance)]) {
        // The text has already passed Amount::tryRead in judgeWith. A zero balance adds no
        // recharge.
        const Amount balance = Amount::read(value(Field::Balance), "余额");
        if (balance.units() != 0)
            ledger::recharge(service, key, balance.toDouble());
    }
    if (v.given[static_cast<int>(Field::Score)]) {
        // Points go through ledger::setOpeningScore rather than a column write; zero points add
        // nothing.
        const Amount score = Amount::read(value(Field::Score), "积分");
        if (score.units() != 0)
            ledger::setOpeningScore(service, key, score.toDouble());
    }
    return key;
}

} // namespace

QString fieldTitle(Field f)
{
    return QString::fromUtf16(info(f).title);
}

// Both sides are normalised, and the first field in kFields order with a matching alias wins.
std::optional<Field> fieldOfHeading(const QString &heading)
{
    const QString h = normalHeading(heading);
    for (const FieldInfo &fi : kFields)
        for (const char16_t *alias : fi.aliases)
            if (h == normalHeading(QString::fromUtf16(alias)))
                return fi.field;
    return std::nullopt;
}

Columns readHeadings(const Sheet &sheet)
{
    if (sheet.rows.empty() || blankRow(sheet.rows.front()))
        throw SheetError(QStringLiteral("表格是空的，或第一行没有列名（第一行应写“姓名”“电话”等列名）。").toStdString());
    Columns c;
    // -1 marks a field with no column.
    c.index.fill(-1);
    const QStringList &head = sheet.rows.front();
    for (int i = 0; i < head.size(); ++i) {
        const QString h = head.at(i).trimmed();
        if (h.isEmpty())
            continue;
        const std::optional<Field> f = fieldOfHeading(h);
        if (!f) {
            // Unknown headings are kept so they can be shown, and their columns are not read.
            c.ignored << h;
            continue;
        }
        int &slot = c.index[static_cast<int>(*f)];
        // A second column naming the same field stops the import, reporting both 1-based column
        // numbers, rather than guessing which column to use.
        if (slot >= 0)
            throw SheetError(QStringLiteral("列“%1”重复（第%2列和第%3列都是%4），请只保留一列。")
                                 .arg(h)
                                 .arg(slot + 1)
                                 .arg(i + 1)
                                 .arg(fieldTitle(*f))
                                 .toStdString());
        slot = i;
    }
    // The name is the one column every sheet must have.
    if (c.at(Field::Name) < 0)
        throw SheetError(QStringLiteral("第一行找不到“姓名”列（可写作 姓名、会员姓名 或 cus_name）。").toStdString());
    return c;
}

QString verdictText(Verdict v)
{
    switch (v) {
    case Verdict::New: return QStringLiteral("新会员");
    case Verdict::Update: return QStringLiteral("更新");
    case Verdict::Unchanged: return QStringLiteral("无变化");
    case Verdict::Refused: return QStringLiteral("拒绝");
    }
    // Reached only for a value outside the enum, which gives an empty text.
    return {};
}

int Plan::count(Verdict v) const
{
    int n = 0;
    // Each matching row adds 1 to the count.
    for (const RowVerdict &r : rows)
        n += r.verdict == v;
    return n;
}

// Names appear in order of first appearance, each once.
QStringList Plan::missingClasses() const
{
    QStringList out;
    for (const RowVerdict &r : rows)
        if (!r.missingClass.isEmpty() && !out.contains(r.missingClass))
            out << r.missingClass;
    return out;
}

Plan judge(DataService &service, const Sheet &sheet, const Options &options)
{
    const Stored stored = readStored(service);
    Plan plan;
    // The sink keeps every verdict, so the Plan holds one entry per non-blank data row.
    plan.columns = judgeWith(stored, sheet, options, [&](RowVerdict &&v) { plan.rows.push_back(std::move(v)); });
    return plan;
}

QString importLogText(const QString &fileName, const ImportResult &r)
{
    QString name = QFileInfo(fileName).fileName();
    const QString counts = QStringLiteral("：新增%1，更新%2，跳过%3").arg(r.added).arg(r.updated).arg(r.skipped);
    // The log's text holds 255 characters; a long file name gives way.
    const int room = 255 - 4 - static_cast<int>(counts.size());
    if (name.size() > room)
        name = name.left(room - 1) + QChar(0x2026);
    return QStringLiteral("导入会员") + name + counts;
}

ImportResult importRows(DataService &service, const Sheet &sheet, const std::set<int> &ticked,
                        const QString &fileName, const Options &options, const AfterRow &afterRow)
{
    ImportResult result;
    service.transaction([&] {
        // Reset at the start of the body, so the counts start from zero each time the body runs.
        result = {};
        // Cards are read again inside the transaction, so rows are judged against the data being
        // written, not against the earlier Plan.
        const Stored stored = readStored(service);
        QStringList created;
        judgeWith(stored, sheet, options, [&](RowVerdict &&v) {
            // An empty ticked set means every row; otherwise rows are chosen by the shop's row
            // numbers.
            const bool chosen = ticked.empty() || ticked.count(v.sheetRow);
            // Unticked rows, Unchanged rows and, when nothing was ticked, refused rows are counted
            // as skipped.
            if (!chosen || v.verdict == Verdict::Unchanged || (ticked.empty() && v.verdict == Verdict::Refused)) {
                ++result.skipped;
                return;
            }
            // A ticked row that is refused now, for example because the cards changed since the
            // Plan was made, throws and so abandons the whole import.
            if (v.verdict == Verdict::Refused)
                throw DataError(text(sheetRowText(v.sheetRow) + QStringLiteral("不能导入：") + v.reason));
            const QString &cls = v.values[static_cast<int>(Field::Class)];
            // A class is created the first time a row uses it. created prevents a second insert
            // for later rows, because stored.classes is not updated.
            if (!cls.isEmpty() && !stored.classes.count(cls) && !created.contains(cls)) {
                addClasses(service, {cls});
                created << cls;
            }
            if (v.verdict == Verdict::New) {
                addCard(service, v);
                ++result.added;
            } else {
                updateCard(service, v);
                ++result.updated;
            }
            if (afterRow)
                afterRow(v.sheetRow);
        });
        // After all rows are written, the log row records the file name and the counts together
        // with the current user's id.
        Statement log = DataServiceInternals::prepared(service, kEventSql);
        log.bind(1, Value{text(importLogText(fileName, result))});
        log.bind(2, Value{service.userID()});
        log.run();
    });
    return result;
}

} // namespace tallyon::memberimport

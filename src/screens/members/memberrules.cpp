// The member screens' rules.
#include "memberrules.h"

#include "amount.h"
#include "datasethelpers.h"
#include "schema.h"

#include <map>

namespace tallyon::members {

namespace {

/// The search terms shared by the member list and the picker, with their
/// values: the text bound to each term, never part of the statement.
std::string searchTerms(const QString &text, std::vector<Value> &values)
{
    // Each like term wraps the text in % so that it matches anywhere; wxid and class_name are
    // compared exactly. The seven values are appended, after any already in the vector, in the
    // order of the seven ? markers below. E.g. text "13" binds "%13%" four times, "13" twice, then
    // "%13%".
    const Value like{"%" + text.toStdString() + "%"};
    const Value exact{text.toStdString()};
    values.insert(values.end(), {like, like, like, like, exact, exact, like});
    return "cus_name like ? or cus_tel like ? or cus_addr like ? or cus_short like ? or wxid = ? or class_name = ?"
           " or nickname like ?";
}

// Amounts in captions, footers and questions use formatGeneral's text form.
QString general(double v)
{
    return QString::fromStdString(formatGeneral(v));
}

} // namespace

// --- statements -------------------------------------------------------------------

BoundSql memberSearchSql(const QString &text)
{
    BoundSql bound;
    // The wxid<>'0000' test keeps the test member out of the list. The search terms are put in
    // parentheses after AND, so their ORs cannot widen that condition.
    bound.text = " SELECT top " + std::to_string(kMemberListLimit) + " * FROM wxVIPcard  WHERE wxid<>'0000'";
    if (!text.isEmpty())
        bound.text += " AND( " + searchTerms(text, bound.values) + ")";
    // Ordering by row_id fixes which cards fall inside the top-N cut and keeps the order the same
    // between searches.
    bound.text += " ORDER BY row_id";
    return bound;
}

BoundSql pickerSearchSql(const QString &text)
{
    // row_id travels with the pick so that the bill charges this very card.
    BoundSql bound;
    // This statement has no ORDER BY and no test-member condition. With empty text it takes up to
    // kPickerLimit rows from the whole table.
    bound.text = " SELECT top " + std::to_string(kPickerLimit)
                 + " row_id,wxid,cus_name,nickname,class_name,balances  FROM wxVIPcard ";
    if (!text.isEmpty())
        bound.text += " WHERE " + searchTerms(text, bound.values);
    return bound;
}

std::string emptyMemberSql()
{
    // 1<>1 matches no row, so the result has the table's columns and zero records.
    return " SELECT * FROM wxVIPcard where 1<>1  ";
}

BoundSql wxidHoldersSql(const QString &wxid, long long rowId)
{
    // Other cards that hold the same wxid; the row_id<>? test leaves out the card with the given
    // rowId itself.
    return {"SELECT row_id, cus_name FROM wxVIPcard WHERE wxid=? AND row_id<>?",
            {Value{wxid.toStdString()}, Value{static_cast<std::int64_t>(rowId)}}};
}

BoundSql rechargeHistorySql(long long cardRowId, const QString &wxid, const QString &name)
{
    // Recharges tied to the card by card_id, plus rows without a card_id that match the card's
    // wxid, or its name when it has no wxid. E.g. card 12 with an empty wxid gives card_id=12 OR
    // (card_id IS NULL AND cus_name=?) with the name bound.
    const bool byWxid = !wxid.isEmpty();
    return {std::string("SELECT * FROM wxrecharge  WHERE card_id=? OR (card_id IS NULL AND ")
                + (byWxid ? "wxid=?" : "cus_name=?") + ") order by row_id ",
            {Value{static_cast<std::int64_t>(cardRowId)}, Value{(byWxid ? wxid : name).toStdString()}}};
}

// The test member (wxid '0000') is no customer: statistics leave it out.
// A card without a wxid is a customer (the comparison alone would drop it).
static const std::string kCustomersOnly = " WHERE (wxid IS NULL OR wxid<>'0000')";

std::string classBalancesSql()
{
    // One row per customer card; classChart groups the balances by class.
    return "SELECT class_name, balances FROM wxVIPcard" + kCustomersOnly;
}

std::string topBalancesSql()
{
    // Ties on balance are broken by row_id, so the same cards make the top list each time.
    return "SELECT top " + std::to_string(kTopBalances) + " row_id, cus_name, balances FROM wxVIPcard"
           + kCustomersOnly + " ORDER BY balances DESC, row_id";
}

std::string negativeBalancesSql()
{
    // The deepest debt comes first: balances -50 and -5 give -50 then -5, and ties are again
    // broken by row_id.
    return "SELECT top " + std::to_string(kNegativeBalances) + " row_id, cus_name, balances FROM wxVIPcard"
           + kCustomersOnly + " AND balances<0 ORDER BY balances, row_id";
}

// --- list rules -----------------------------------------------------------------------

bool showsVerticalScrollBar(int records)
{
    // A scroll bar needs strictly more records: exactly kRowsWithoutScrollBar records show none.
    return records > kRowsWithoutScrollBar;
}

bool isShadedRecord(int recNo)
{
    // Shades records 5, 10, 15 and so on; record 0 is never shaded.
    return recNo > 0 && recNo % 5 == 0;
}

std::optional<QString> rowLimitTip(int records, int limit)
{
    // A count equal to the limit counts as cut off, because the query asks for at most that many
    // rows. E.g. limit 100 with 100 rows gives the tip, while 99 rows give none.
    if (records < limit)
        return std::nullopt;
    return QStringLiteral("只显示了前%1行，合计也只含这些行。请输入更多内容缩小范围。").arg(limit);
}

MemberTotals memberTotals(const ClientDataSet &cds)
{
    MemberTotals t;
    // An inactive dataset gives a zero count and zero sums.
    if (!cds.isActive())
        return t;
    t.count = cds.recordCount();
    // A missing column (index -1) adds nothing to its sum, and NULL cells are skipped, so they
    // count neither as zero nor as values.
    const int balances = cds.fieldIndex("balances");
    const int score = cds.fieldIndex("score");
    amount::Sum sumBalances;
    amount::Sum sumScore;
    for (int row = 0; row < cds.recordCount(); ++row) {
        if (balances >= 0) {
            const Value v = cds.valueAt(row, balances);
            if (!isNull(v))
                sumBalances.add(valueToDouble(v));
        }
        if (score >= 0) {
            const Value v = cds.valueAt(row, score);
            if (!isNull(v))
                sumScore.add(valueToDouble(v));
        }
    }
    t.balances = sumBalances.value();
    t.score = sumScore.value();
    return t;
}

QString memberFooterText(const MemberTotals &totals, const QString &field, bool firstVisibleColumn)
{
    QString text;
    // The first visible column gets the row count. A balances or score column replaces it with its
    // sum, so a first column that is balances shows the sum and no count. Any other column stays
    // empty.
    if (firstVisibleColumn)
        text = QStringLiteral("合计%1行").arg(totals.count);
    if (field.compare(QLatin1String("balances"), Qt::CaseInsensitive) == 0)
        text = general(totals.balances);
    else if (field.compare(QLatin1String("score"), Qt::CaseInsensitive) == 0)
        text = general(totals.score);
    return text;
}

std::optional<PrintRequest> memberListPrintRequest(const ClientDataSet &cds, QObject *requester)
{
    // No request for an inactive or empty list, so the caller gets nullopt and prints nothing.
    if (!cds.isActive() || cds.isEmpty())
        return std::nullopt;
    PrintRequest r;
    r.templateName = QStringLiteral("会员汇总表.frf");
    // The request points at the caller's dataset, which must stay alive while the print uses it.
    r.data = &cds;
    r.requester = requester;
    return r;
}

// --- member editor ----------------------------------------------------------------------

EditorButtons editorButtons(const EditorSnapshot &s)
{
    // While editing, only the second flag is set. Otherwise the first follows appEnabled, the
    // second unsaved changes, the third a stored card with nothing unsaved, and the fourth a
    // stored card.
    if (s.editing)
        return {false, true, false, false};
    return {s.appEnabled, s.unsavedChanges, s.stored && !s.unsavedChanges, s.stored};
}

bool hasUnsavedChanges(const ClientDataSet &cds)
{
    // No active dataset or no current row means nothing to save; a record still in edit counts as
    // changed even before it is posted.
    if (!cds.isActive() || cds.currentRow() < 0)
        return false;
    if (cds.isEditing())
        return true;
    // Otherwise any cached status other than Unchanged (an inserted or modified record) counts as
    // a change.
    return cds.statusAt(cds.currentRow()) != RecordStatus::Unchanged;
}

bool needsSaveQuestion(const ClientDataSet &cds)
{
    if (!hasUnsavedChanges(cds))
        return false;
    // A stored card (row_id above 0) with changes always asks.
    if (!cds.isNull("row_id") && cds.asInt("row_id") > 0)
        return true;
    // A new card asks only once something was typed into it.
    for (const char *field : {"wxid", "cus_name", "nickname", "cus_tel", "cus_addr", "class_name"})
        if (cds.fieldIndex(field) >= 0 && !QString::fromStdString(cds.asText(field)).trimmed().isEmpty())
            return true;
    return false;
}

std::optional<QString> nameMissingTip(const QString &name)
{
    // A name of blanks only counts as missing.
    if (!name.trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("必须填写实名");
}

std::optional<QString> fieldTooLongTip(const QString &text, std::string_view field, const QString &label)
{
    // The limits come from the schema's wxVIPcard table. An unknown table, a field that is not
    // there or a field that is not text gives no tip.
    const schema::Table *table = schema::findTable("wxVIPcard");
    if (!table)
        return std::nullopt;
    for (const schema::Column &c : table->columns) {
        if (c.name != field || c.kind != schema::ColumnKind::Text)
            continue;
        // Length is counted in code points through toUcs4, so a character outside the BMP counts
        // once. E.g. size 20 and 21 characters give "…最长20个字，现在有21个字".
        const qsizetype length = text.toUcs4().size();
        if (length <= c.size)
            return std::nullopt;
        return QStringLiteral("%1最长%2个字，现在有%3个字").arg(label).arg(c.size).arg(length);
    }
    return std::nullopt;
}

// --- recharge -----------------------------------------------------------------------------

bool acceptsAmountKey(QChar key, int caretPosition)
{
    // Backspace (0x08) and digits always pass; '-' only at caret 0, and '.' only at any other
    // caret position. E.g. '.' at 0 and '-' at 3 are both refused.
    if (key == QChar(0x08) || (key >= QLatin1Char('0') && key <= QLatin1Char('9')))
        return true;
    return caretPosition == 0 ? key == QLatin1Char('-') : key == QLatin1Char('.');
}

std::optional<double> rechargeAmount(const QString &text, QString *tip)
{
    std::string why;
    // tryRead's own reason becomes the tip when the text cannot be read as an amount.
    const std::optional<Amount> v = Amount::tryRead(text.toStdString(), "充值金额", &why);
    if (!v) {
        if (tip)
            *tip = QString::fromStdString(why);
        return std::nullopt;
    }
    // A zero amount is refused by its units, whatever its written form; negative amounts pass and
    // become deductions in rechargeQuestion.
    if (v->units() == 0) {
        if (tip)
            *tip = QStringLiteral("充值金额不能为0");
        return std::nullopt;
    }
    return v->toDouble();
}

QString rechargeQuestion(const QString &name, double amount, double balanceAfter)
{
    // A negative amount becomes 扣减 and is shown without its sign, with %2 used twice: -20 leaving
    // 80 reads "为 … 扣减 20 元，扣减后余额 80 元?".
    const bool lower = amount < 0;
    const QString verb = lower ? QStringLiteral("扣减") : QStringLiteral("充值");
    return QStringLiteral("为 %1 %2 %3 元，%2后余额 %4 元?")
        .arg(name, verb, general(lower ? -amount : amount), general(balanceAfter));
}

QString rechargeBalanceCaption(double balance)
{
    return QStringLiteral("当前会员帐号余额：") + general(balance) + QStringLiteral("元");
}

// --- charts -------------------------------------------------------------------------------

QString unspecifiedLabel()
{
    return QStringLiteral("未指定");
}

namespace {

int columnOf(const DataPacket &p, std::string_view name)
{
    // Field names match without regard to ASCII case; -1 means the packet has no such field.
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
        const std::string &f = p.fields[i].name;
        if (f.size() == name.size()
            && std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

Value cell(const Row &row, int column)
{
    // A negative column or a row too short for it gives a default Value, so a missing column reads
    // as an empty cell.
    return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[static_cast<std::size_t>(column)] : Value{};
}

} // namespace

ClassChart classChart(const DataPacket &rows)
{
    const int classColumn = columnOf(rows, "class_name");
    const int balanceColumn = columnOf(rows, "balances");
    std::map<QString, amount::Sum> sums;
    amount::Sum unspecified;
    bool anyUnspecified = false;
    for (const Row &row : rows.rows) {
        // Class names are trimmed; a blank one goes to the single 未指定 sum.
        const QString name = QString::fromStdString(std::string(trimBlanks(valueToText(cell(row, classColumn)))));
        const Value balance = cell(row, balanceColumn);
        // A NULL balance adds 0.
        const double v = isNull(balance) ? 0 : valueToDouble(balance);
        if (name.isEmpty()) {
            unspecified.add(v);
            anyUnspecified = true;
        } else {
            sums[name].add(v);
        }
    }
    std::vector<ChartPoint> all;
    // std::map keeps the names in QString order, so the points follow name order with 未指定 appended
    // last.
    for (const auto &[name, sum] : sums)
        all.push_back({name, sum.value()});
    if (anyUnspecified)
        all.push_back({unspecifiedLabel(), unspecified.value()});
    ClassChart chart;
    for (const ChartPoint &p : all)
        (amount::compare(p.value, 0) > 0 ? chart.slices : chart.leftOut).push_back(p);
    return chart;
}

std::vector<ChartPoint> balanceBars(const DataPacket &top, const DataPacket &negatives)
{
    // The top cards come first, then the debtors not already among them, in the order of
    // negatives.
    std::vector<ChartPoint> bars = balanceBars(top);
    const int topKey = columnOf(top, "row_id");
    const int key = columnOf(negatives, "row_id");
    // A card in debt that is among the largest balances (few cards) is there already.
    std::vector<Row> extra;
    for (const Row &row : negatives.rows) {
        bool shown = false;
        // Cards are matched by row_id; both lists are capped by their queries, so the nested scan
        // stays small.
        for (const Row &t : top.rows)
            shown = shown || valueToInt(cell(t, topKey)) == valueToInt(cell(row, key));
        if (!shown)
            extra.push_back(row);
    }
    // The copy keeps the field list, so balanceBars finds cus_name and balances in rest.
    DataPacket rest = negatives;
    rest.rows = extra;
    for (ChartPoint &p : balanceBars(rest))
        bars.push_back(std::move(p));
    return bars;
}

std::vector<ChartPoint> balanceBars(const DataPacket &rows)
{
    const int nameColumn = columnOf(rows, "cus_name");
    const int balanceColumn = columnOf(rows, "balances");
    std::vector<ChartPoint> bars;
    for (const Row &row : rows.rows) {
        const QString name = QString::fromStdString(std::string(trimBlanks(valueToText(cell(row, nameColumn)))));
        const Value balance = cell(row, balanceColumn);
        // A blank name is labelled 未指定, and a NULL balance is drawn as 0; other balances go
        // through amount::round.
        bars.push_back({name.isEmpty() ? unspecifiedLabel() : name, isNull(balance) ? 0 : amount::round(valueToDouble(balance))});
    }
    return bars;
}

QString balanceChartTitle(bool withDebts)
{
    // The count in the title comes from kTopBalances, the same constant that caps topBalancesSql.
    return withDebts ? QStringLiteral("余额最多的%1位会员及欠款会员").arg(kTopBalances)
                     : QStringLiteral("余额最多的%1位会员").arg(kTopBalances);
}

QString classChartTitle()
{
    return QStringLiteral("各会员类别的余额合计");
}

QString leftOutCaption(const std::vector<ChartPoint> &leftOut)
{
    // Empty when nothing was left out. Otherwise, e.g., "余额合计不大于0，未画入饼图：未指定 -30".
    if (leftOut.empty())
        return {};
    QStringList parts;
    for (const ChartPoint &p : leftOut)
        parts << p.label + QStringLiteral(" ") + general(p.value);
    return QStringLiteral("余额合计不大于0，未画入饼图：") + parts.join(QStringLiteral("，"));
}

} // namespace tallyon::members

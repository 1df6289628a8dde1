// Bill editor rules.
#include "billrules.h"

#include "amount.h"
#include "consumptionrules.h"
#include "dataerror.h"
#include "datasethelpers.h"
#include "expressioneval.h"
#include "generalformat.h"
#include "value.h"

#include <cmath>
#include <string>
#include <stdexcept>

namespace tallyon {

namespace {

// True for the punctuation a term may keep: the decimal point, the comma, the four arithmetic
// operators and both brackets.
bool isKeptOperator(char32_t c)
{
    switch (c) {
    case U'.':
    case U',':
    case U'+':
    case U'-':
    case U'*':
    case U'/':
    case U'(':
    case U')':
        return true;
    default:
        return false;
    }
}

// Accepts "." and any character Qt classes as a decimal digit, so a full-width "２" or another
// script's digit passes here and is mapped to ASCII by readGroup.
bool isAsciiDigitOrPoint(char32_t c)
{
    return c == U'.' || QChar::isDigit(c);
}

/// The group's text for a message: short, on one line.
QString groupText(const QList<uint> &text, qsizetype from, qsizetype to)
{
    // Built one code point at a time because text holds UCS-4 values. Line breaks become spaces
    // and the result is cut to 24 characters from the start, so a message naming the group stays
    // on one line.
    QString t;
    for (qsizetype i = from; i <= to; ++i)
        t += QString::fromUcs4(reinterpret_cast<const char32_t *>(&text[i]), 1);
    t.replace(u'\n', u' ');
    return excerptAround(t, 0, 24);
}

/// The strict reading of one group (its brackets included): its term, or
/// why it is refused. Digits (any script's, read as ASCII), ".", the
/// operators and brackets are kept; unit words and other letters are
/// dropped, but not between two digits ("1e400", "2次30"), and a comma is
/// never a decimal point or a thousands separator. Each number is read as
/// an amount (at most 4 decimals, within the entry limit).
struct GroupReading {
    QString term;
    QString problem;
};
// Walks the group from its "(" to its ")" inclusive. digits gathers the current number, and
// unitAfterDigit is armed by a dropped character after a number and cleared by a kept operator.
// Example "(1次*30元)": "(" is kept, "1" is gathered, "次" flushes "1" and arms the flag, "*" is kept
// and disarms it, "30" is gathered, "元" flushes it and ")" is kept, giving "(1*30)". In "(2次30)"
// the flag is still armed when "3" arrives, so the group is refused.
GroupReading readGroup(const QList<uint> &text, qsizetype from, qsizetype to, int number)
{
    GroupReading r;
    // Every problem of this group starts with this head, which names its 1-based number and a
    // short excerpt.
    const QString head = QStringLiteral("摘要第%1个括号“%2”：").arg(number).arg(groupText(text, from, to));
    bool hasDigit = false;
    int open = 0;
    QString digits;         // the number being read
    bool unitAfterDigit = false; // a dropped character follows a number
    // Checks the gathered number as an amount, labelled "数", and appends it to the term. An empty
    // buffer is accepted. On failure the reason is stored and false stops the caller at once.
    auto flush = [&]() -> bool {
        if (digits.isEmpty())
            return true;
        std::string why;
        if (!Amount::tryRead(digits.toStdString(), "数", &why)) {
            r.problem = head + QString::fromStdString(why);
            return false;
        }
        r.term += digits;
        digits.clear();
        return true;
    };
    for (qsizetype i = from; i <= to; ++i) {
        const char32_t c = text[i];
        if (isAsciiDigitOrPoint(c)) {
            if (unitAfterDigit) {
                r.problem = head + QStringLiteral("数字中间不能夹单位或字母");
                return r;
            }
            if (c == U'.') {
                digits += u'.';
            } else {
                // digitValue gives 0–9 for a digit of any script, so adding it to '0' yields the
                // ASCII digit.
                digits += QChar(u'0' + QChar::digitValue(c));
                hasDigit = true;
            }
            continue;
        }
        // Taken before flush, which empties digits, so the letter test below still knows that this
        // character directly follows a number.
        const bool afterNumber = !digits.isEmpty();
        if (!flush())
            return r;
        // Both the ASCII comma and the full-width "，" are refused before the operator check is
        // reached.
        if (c == U',' || c == U'，') {
            r.problem = head + QStringLiteral("逗号不能当小数点或千位分隔符，请只写数字和小数点");
            return r;
        }
        if (isKeptOperator(c)) {
            // Every kept operator is ASCII, so the narrowing to char16_t is exact.
            r.term += QChar(static_cast<char16_t>(c));
            unitAfterDigit = false;
            if (c == U'(')
                ++open;
            else if (c == U')')
                --open;
        } else if (afterNumber || unitAfterDigit) {
            // A dropped character arms the flag only right after a number or after another dropped
            // character that is already armed. Letters before the first number, as in "(洗车1次)",
            // leave it off.
            unitAfterDigit = true;
        }
    }
    if (!flush())
        return r;
    // A group with no digit at all, such as "(赠品)" or "(+)", returns an empty term, even if it
    // kept operators, so readAmountGroups skips it.
    if (!hasDigit) {
        r.term.clear();
        return r;
    }
    // A group ends at its first ")", so brackets opened inside it stay open.
    r.term += QString(qMax(open, 0), u')');
    return r;
}

// A position above 0 is the evaluator's 1-based character position, and 0 means none is known. The
// excerpt of the joined terms is 28 characters around that position.
QString refusedTip(const QString &terms, const std::string &message, int position)
{
    const QString what = QString::fromStdString(message);
    const QString head = position > 0 ? QStringLiteral("金额算式第%1个字符有误: %2").arg(position).arg(what)
                                      : QStringLiteral("金额算式有误: %1").arg(what);
    return head + u'\n' + excerptAround(terms, position, 28);
}

} // namespace

// Finds a "(" and then the first ")" after it, and resumes the search after that ")". number
// counts every group, digitless ones included, so numbers[k] is the group's place among all
// groups. Example "(2*(3+4)元)": the group ends at the ")" after 4, and the term becomes
// "(2*(3+4))". The rest, "元)", has no "(", so the loop ends. The first refused group stops the
// scan and keeps the terms read before it.
AmountGroups readAmountGroups(const QString &description)
{
    const QList<uint> text = description.toUcs4(); // code points: digits beyond the BMP count too
    AmountGroups groups;
    qsizetype i = 0;
    const qsizetype n = text.size();
    int number = 0;
    while (i < n) {
        qsizetype open = i;
        while (open < n && text[open] != U'(')
            ++open;
        if (open >= n)
            break;
        qsizetype close = open + 1;
        while (close < n && text[close] != U')')
            ++close;
        if (close >= n)
            break; // a "(" without a ")" after it is no group
        const GroupReading g = readGroup(text, open, close, ++number);
        if (!g.problem.isEmpty()) {
            groups.problem = g.problem;
            return groups;
        }
        if (!g.term.isEmpty()) {
            groups.terms << g.term;
            groups.numbers << number;
            groups.texts << groupText(text, open, close);
        }
        i = close + 1;
    }
    return groups;
}

QStringList collectAmountTerms(const QString &description)
{
    return readAmountGroups(description).terms;
}

QString joinAmountTerms(const QStringList &terms)
{
    return terms.join(u'+');
}

AmountCalculation calculateBillAmount(const QString &description)
{
    AmountCalculation result;
    // An empty description keeps Outcome::NoDescription. From here on the outcome is Refused, so
    // each early return only fills tip.
    if (description.isEmpty())
        return result;
    const AmountGroups groups = readAmountGroups(description);
    result.terms = joinAmountTerms(groups.terms);
    result.outcome = AmountCalculation::Outcome::Refused;
    if (!groups.problem.isEmpty()) {
        result.tip = groups.problem;
        return result;
    }
    if (groups.terms.isEmpty()) {
        result.tip = QStringLiteral("摘要中没有带数字的括号项目\n例: 洗车(1次*30元);");
        return result;
    }
    // The group an error position of the joined text falls in.
    auto groupAt = [&](int position) -> QString {
        int end = 0;
        for (qsizetype k = 0; k < groups.terms.size(); ++k) {
            end += static_cast<int>(groups.terms[k].size()) + (k > 0 ? 1 : 0);
            if (position > 0 && position <= end)
                return QStringLiteral("摘要第%1个括号“%2”：").arg(groups.numbers[k]).arg(groups.texts[k]);
        }
        return {};
    };
    long double value = 0;
    try {
        // A table of its own: a bill's text defines nothing for the next one.
        TSymbolTable symbols;
        DefineStandardSymbols(symbols);
        // Evaluated in long double and narrowed to double only for the amount checks below.
        value = Evaluate(result.terms.toStdString(), symbols);
    } catch (const EExpressionError &e) {
        result.tip = groupAt(e.Position()) + refusedTip(result.terms, e.Message(), e.Position());
        return result;
    } catch (const std::exception &e) {
        result.tip = refusedTip(result.terms, e.what(), 0);
        return result;
    }
    const double v = static_cast<double>(value);
    if (!amount::isValid(v)) {
        result.tip = QStringLiteral("金额算式的结果不是有效的金额 (%1)\n%2")
                         .arg(QString::fromStdString(formatGeneral(value)), excerptAround(result.terms, 0, 28));
        return result;
    }
    // The limit is compared with the rounded value, which is the amount the result stores.
    const double rounded = amount::round(v);
    if (std::fabs(rounded) > Amount::fromUnits(Amount::kEntryLimitUnits).toDouble()) {
        result.tip = QStringLiteral("消费金额%1超出范围（最大%2）\n%3")
                         .arg(QString::fromStdString(formatGeneral(rounded)),
                              QString::fromStdString(Amount::fromUnits(Amount::kEntryLimitUnits).text()),
                              excerptAround(result.terms, 0, 28));
        return result;
    }
    result.outcome = AmountCalculation::Outcome::Computed;
    result.amount = rounded;
    return result;
}

// Text no longer than width is returned as it is. Otherwise the window of width characters starts
// width/2 before the 0-based centre and is clamped so it never runs past the end. Example: length
// 100, width 28, position 50 gives centre 49 and start 35, so "…" is added on both sides. Position
// 0 starts at 0 and adds only a trailing "…". The result can be up to width+2 characters long.
QString excerptAround(const QString &text, int position, int width)
{
    if (text.size() <= width)
        return text;
    const qsizetype centre = position > 0 ? position - 1 : 0;
    qsizetype start = qMax<qsizetype>(0, centre - width / 2);
    start = qMin(start, text.size() - width);
    QString out = text.mid(start, width);
    if (start > 0)
        out.prepend(u'…');
    if (start + width < text.size())
        out.append(u'…');
    return out;
}

QString saveQuestion(const QString &terms, double amount, bool amountFromTerms)
{
    QString q = QStringLiteral("保存消费单?");
    // The terms and the sum are shown only when the amount came from the terms and there were any
    // terms.
    if (amountFromTerms && !terms.isEmpty())
        q += u'\n' + excerptAround(terms, 0, 40) + QStringLiteral(" = ") + QString::fromStdString(formatGeneral(amount));
    return q;
}

BoundSql memberByWxidSql(const QString &wxid)
{
    // The wxid is bound as a parameter rather than written into the statement text. "top 1" yields
    // at most one card row.
    return {" SELECT top 1 row_id,wxid,cus_name,nickname,class_name,balances  FROM wxVIPcard  WHERE wxid = ?",
            {Value{wxid.toStdString()}}};
}

QString itemLine(const QString &name, const QString &unit, double price)
{
    // Written in the shape "name(1unit*price元);", which readGroup reads back as the term
    // (1*price).
    return name + QStringLiteral("(1") + unit + u'*' + QString::fromStdString(formatGeneral(price))
           + QStringLiteral("元);");
}

// app stays nullopt outside editing, so the caller leaves 增加 as it is. 保存 is on while editing, or
// in any other active state when the bill is not read-only. 打印 needs an active dataset that is not
// being edited.
BillButtons billButtons(DataSetState state, bool readOnly)
{
    BillButtons b;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    if (editing)
        b.app = false;
    b.save = editing || (!readOnly && state != DataSetState::Inactive);
    b.print = !editing && state != DataSetState::Inactive;
    return b;
}

// The name is checked first. An unreadable amount counts as missing when it is blank and as
// invalid otherwise. A readable amount of zero units, such as "0.00", counts as missing, and a
// negative one as negative.
BillSaveCheck checkBillSave(const QString &customerName, const QString &amountText)
{
    if (customerName.trimmed().isEmpty())
        return BillSaveCheck::NameMissing;
    const std::optional<Amount> a = Amount::tryRead(amountText.toStdString(), "消费金额");
    if (!a)
        return amountText.trimmed().isEmpty() ? BillSaveCheck::AmountMissing : BillSaveCheck::AmountInvalid;
    if (a->units() == 0)
        return BillSaveCheck::AmountMissing;
    if (a->units() < 0)
        return BillSaveCheck::AmountNegative;
    return BillSaveCheck::Ok;
}

QString billSaveTip(BillSaveCheck check, const QString &amountText)
{
    switch (check) {
    case BillSaveCheck::NameMissing:
        return QStringLiteral("必须填写顾客名称");
    case BillSaveCheck::AmountMissing:
        return QStringLiteral("消费金额不能为0");
    case BillSaveCheck::AmountNegative:
        return QStringLiteral("消费金额不能为负数，退款请用冲正");
    case BillSaveCheck::AmountInvalid: {
        std::string why;
        // The amount is read again only to recover the strict reading's message, because the check
        // returns just a code.
        Amount::tryRead(amountText.toStdString(), "消费金额", &why);
        return QString::fromStdString(why);
    }
    case BillSaveCheck::Ok:
        break;
    }
    return {};
}

QString balanceAfterBillLine(double amount, double balance)
{
    // Empty while the amount does not exceed the balance. Otherwise the line shows balance minus
    // amount, which is then negative.
    if (amount::compare(amount, balance) <= 0)
        return {};
    return QStringLiteral("消费金额%1元大于卡内余额%2元，保存后余额%3元")
        .arg(QString::fromStdString(formatGeneral(amount)), QString::fromStdString(formatGeneral(balance)),
             QString::fromStdString(formatGeneral(amount::subtract(balance, amount))));
}

QString staleAmountQuestion()
{
    return QStringLiteral("摘要在计算金额之后改过，消费金额可能已不对。\n要按现在的摘要重新计算金额吗?");
}

QString reversalQuestion(long long rowId, const QString &customer, double amount)
{
    // "%3" appears twice, and both places receive the formatted amount.
    return QStringLiteral("冲正消费单%1（%2，%3元）?\n将写入一张金额为-%3元的冲正单，会员卡退回余额并扣回积分。")
        .arg(rowId)
        .arg(customer, QString::fromStdString(formatGeneral(amount)));
}

namespace {

std::string textOf(const ClientDataSet &bill, std::string_view field)
{
    // A field that the dataset lacks reads as an empty string.
    return bill.fieldIndex(field) >= 0 ? bill.asText(field) : std::string();
}

} // namespace

ledger::BillInput billInput(const ClientDataSet &bill, std::optional<long long> card, double amount)
{
    ledger::BillInput in;
    // card is nullopt for a walk-in customer. The other fields are copied from the current record.
    in.cardRowId = card;
    in.wxid = textOf(bill, "wxid");
    in.cusName = textOf(bill, "cus_name");
    in.nickname = textOf(bill, "nickname");
    in.className = textOf(bill, "class_name");
    in.descript = textOf(bill, "descript");
    in.place = textOf(bill, "place");
    in.amount = amount;
    return in;
}

bool storedBillKeepsMoney(const ClientDataSet &bill)
{
    // Compares the current and old values of the money and member fields, skipping any that the
    // dataset lacks. A single difference returns false.
    for (const char *field : {"amount", "presum", "wxid", "cus_name"}) {
        if (bill.fieldIndex(field) < 0)
            continue;
        if (compareValues(bill.value(field), bill.oldValue(field)) != 0)
            return false;
    }
    return true;
}

QString reversalRefusal(DataService &service, const ClientDataSet &bills)
{
    // With no active dataset, no current row or no row_id field, there is nothing to refuse, so
    // the result is empty.
    if (!bills.isActive() || bills.currentRow() < 0 || bills.fieldIndex("row_id") < 0)
        return {};
    // A non-null "reverses" marks the current bill as a reversal. Otherwise the ledger is asked
    // whether this row_id was already reversed.
    if (bills.fieldIndex("reverses") >= 0 && !bills.isNull("reverses"))
        return QStringLiteral("这是冲正单，冲正单不能再冲正");
    if (const std::optional<long long> done = ledger::reversalOf(service, valueToInt(bills.value("row_id"))))
        return QStringLiteral("此消费单已冲正过（冲正单号%1），不能再次冲正").arg(*done);
    return {};
}

QString reverseStoredBill(DataService &service, ClientDataSet &bills, long long rowId)
{
    long long key = 0;
    try {
        // On a DataError the function returns before bills is touched, so nothing is appended.
        key = ledger::reverseBill(service, rowId);
    } catch (const DataError &e) {
        return QStringLiteral("无法冲正!! ") + QString::fromUtf8(e.what());
    }
    // The reversal is one more listed bill, stored as it is in the database.
    const bool readOnly = bills.isReadOnly();
    // Read-only is lifted just for the append. A blank record is posted and then filled from the
    // stored wxconsumer row key. Merging the change log and clearing the change mark make it count
    // as stored, so a later save does not send it again.
    bills.setReadOnly(false);
    bills.append();
    bills.checkBrowseMode();
    RefreshRecord(bills, service, "wxconsumer", key);
    bills.mergeChangeLog();
    ClearRecordChangeMark(bills);
    bills.setReadOnly(readOnly);
    return QStringLiteral("已冲正，冲正单号%1").arg(key);
}

QList<QPair<QString, QString>> receiptVariables(const ClientDataSet &bill)
{
    QList<QPair<QString, QString>> vars;
    // One pair per field of the current record, in field order, named "M_" plus the field name.
    for (int i = 0; i < bill.fieldCount(); ++i)
        vars.append({QStringLiteral("M_") + QString::fromStdString(bill.field(i).name),
                     QString::fromStdString(FieldAsExpression(bill, i))});
    return vars;
}

} // namespace tallyon

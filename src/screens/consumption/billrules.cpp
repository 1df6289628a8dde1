// Bill editor rules.
#include "billrules.h"

#include "amount.h"
#include "consumptionrules.h"
#include "datasethelpers.h"
#include "expressioneval.h"
#include "generalformat.h"
#include "value.h"

#include <cmath>
#include <stdexcept>

namespace tallyon {

namespace {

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

/// The term of one group (its brackets included), or empty when it holds
/// no digit.
QString termOfGroup(const QList<uint> &text, qsizetype from, qsizetype to)
{
    QString term;
    bool hasDigit = false;
    int open = 0;
    for (qsizetype i = from; i <= to; ++i) {
        const char32_t c = text[i];
        if (QChar::isDigit(c)) {
            term += QChar(u'0' + QChar::digitValue(c));
            hasDigit = true;
        } else if (isKeptOperator(c)) {
            term += QChar(static_cast<char16_t>(c));
            if (c == U'(')
                ++open;
            else if (c == U')')
                --open;
        }
    }
    if (!hasDigit)
        return {};
    // A group ends at its first ")", so brackets opened inside it stay open.
    term += QString(qMax(open, 0), u')');
    return term;
}

QString refusedTip(const QString &terms, const std::string &message, int position)
{
    const QString what = QString::fromStdString(message);
    const QString head = position > 0 ? QStringLiteral("金额算式第%1个字符有误: %2").arg(position).arg(what)
                                      : QStringLiteral("金额算式有误: %1").arg(what);
    return head + u'\n' + excerptAround(terms, position, 28);
}

} // namespace

QStringList collectAmountTerms(const QString &description)
{
    const QList<uint> text = description.toUcs4(); // code points: digits beyond the BMP count too
    QStringList terms;
    qsizetype i = 0;
    const qsizetype n = text.size();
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
        const QString term = termOfGroup(text, open, close);
        if (!term.isEmpty())
            terms << term;
        i = close + 1;
    }
    return terms;
}

QString joinAmountTerms(const QStringList &terms)
{
    return terms.join(u'+');
}

AmountCalculation calculateBillAmount(const QString &description)
{
    AmountCalculation result;
    if (description.isEmpty())
        return result;
    const QStringList terms = collectAmountTerms(description);
    result.terms = joinAmountTerms(terms);
    result.outcome = AmountCalculation::Outcome::Refused;
    if (terms.isEmpty()) {
        result.tip = QStringLiteral("摘要中没有带数字的括号项目\n例: 洗车(1次*30元);");
        return result;
    }
    long double value = 0;
    try {
        value = Evaluate(result.terms.toStdString());
    } catch (const EExpressionError &e) {
        result.tip = refusedTip(result.terms, e.Message(), e.Position());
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
    result.outcome = AmountCalculation::Outcome::Computed;
    result.amount = amount::round(v);
    return result;
}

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
    if (amountFromTerms && !terms.isEmpty())
        q += u'\n' + excerptAround(terms, 0, 40) + QStringLiteral(" = ") + QString::fromStdString(formatGeneral(amount));
    return q;
}

std::string memberByWxidSql(const QString &wxid)
{
    return std::string(" SELECT top 1 row_id,wxid,cus_name,nickname,class_name,balances  FROM wxVIPcard ")
           + " WHERE wxid = " + quoteSql(wxid.toStdString());
}

QString itemLine(const QString &name, const QString &unit, double price)
{
    return name + QStringLiteral("(1") + unit + u'*' + QString::fromStdString(formatGeneral(price))
           + QStringLiteral("元);");
}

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

BillSaveCheck checkBillSave(const QString &customerName, const QString &amountText)
{
    if (customerName.isEmpty())
        return BillSaveCheck::NameMissing;
    const std::optional<double> a = amount::parse(amountText.trimmed().toStdString());
    if (!a || *a == 0)
        return BillSaveCheck::AmountMissing;
    return BillSaveCheck::Ok;
}

QString billSaveTip(BillSaveCheck check)
{
    switch (check) {
    case BillSaveCheck::NameMissing:
        return QStringLiteral("必须填写顾客名称");
    case BillSaveCheck::AmountMissing:
        return QStringLiteral("消费金额不能为0");
    case BillSaveCheck::Ok:
        break;
    }
    return {};
}

namespace {

std::string textOf(const ClientDataSet &bill, std::string_view field)
{
    return bill.fieldIndex(field) >= 0 ? bill.asText(field) : std::string();
}

} // namespace

ledger::BillInput billInput(const ClientDataSet &bill, std::optional<long long> card, double amount)
{
    ledger::BillInput in;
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
    for (const char *field : {"amount", "presum", "wxid", "cus_name"}) {
        if (bill.fieldIndex(field) < 0)
            continue;
        if (compareValues(bill.value(field), bill.oldValue(field)) != 0)
            return false;
    }
    return true;
}

QList<QPair<QString, QString>> receiptVariables(const ClientDataSet &bill)
{
    QList<QPair<QString, QString>> vars;
    for (int i = 0; i < bill.fieldCount(); ++i)
        vars.append({QStringLiteral("M_") + QString::fromStdString(bill.field(i).name),
                     QString::fromStdString(FieldAsExpression(bill, i))});
    return vars;
}

} // namespace tallyon

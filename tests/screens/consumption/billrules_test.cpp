// The bill editor's rules: the amount collected from a description (good,
// odd and hostile texts), the question before saving, the member look-up,
// item lines, button states, save checks, the ledger's input and the
// receipt variables.
#include "billrules.h"

#include "consumptionrules.h"
#include "dataservice.h"
#include "ledger.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tallyon {
namespace {

using Outcome = AmountCalculation::Outcome;

// A description's bracket groups are turned into terms by dropping the unit text around the
// numbers and joining the groups with "+"; the amount is those terms evaluated. For example,
// "洗车(1次*30元);洗衣(2件*12.5元);" gives "(1*30)+(2*12.5)", which is 30 + 25 = 55.
TEST(AmountCollection, SumsOfDescriptions)
{
    // One row of the table: the text typed, the terms expected from it and the amount expected
    // from those terms.
    struct Case {
        const char *description;
        const char *terms;
        double amount;
    };
    // The amounts are compared exactly as doubles, so they reflect the four-decimal amount rule.
    // Plain double arithmetic gives 0.30000000000000004 for 0.1*3, and the expected 0.3 holds only
    // after rounding. Likewise 1/3 becomes 0.3333.
    const Case cases[] = {
        {"洗车(1次*30元);洗衣(2件*12.5元);", "(1*30)+(2*12.5)", 55},
        {"(2*(3+4)元)", "(2*(3+4))", 14},                     // nested: cut at the first ")" and closed
        {"(2*(3+4)元);洗车(1次*5元)", "(2*(3+4))+(1*5)", 19}, // ... and the next group still counts
        {"洗车(1次*30元);(赠品)", "(1*30)", 30},              // a group without a number is skipped
        {"(赠品);洗车(1次*30元)", "(1*30)", 30},
        {"可乐(330ml)", "(330)", 330},                       // not a price, but visible in the terms
        {"洗车(1次\n*30元)", "(1*30)", 30},                   // a group may span lines
        {"(２件*３０元)", "(2*30)", 60},                      // full-width digits count as digits
        {"(1))", "(1)", 1},
        {"(0.1*3)", "(0.1*3)", 0.3},
        {"(1/3)", "(1/3)", 0.3333},                           // rounded by the amount rule
        {"洗车(2次*30元)", "(2*30)", 60},
        {"(1*99999999.9999)", "(1*99999999.9999)", 99999999.9999}, // the entry limit
        {"(-2*5)", "(-2*5)", -10},                            // negative sums are refused at saving
    };
    for (const Case &c : cases) {
        // The trace names the description, so a failing row can be told apart from the others in
        // the loop.
        SCOPED_TRACE(c.description);
        const AmountCalculation r = calculateBillAmount(QString::fromUtf8(c.description));
        // The terms are checked before the outcome, so wrong terms are still reported when the
        // description was refused.
        EXPECT_EQ(r.terms, QString::fromUtf8(c.terms));
        // ASSERT stops this row before the amount check when the description was not computed, and
        // prints the tip that explains why.
        ASSERT_EQ(r.outcome, Outcome::Computed) << r.tip.toStdString();
        EXPECT_EQ(r.amount, c.amount);
    }
}

// A refused description gives the Refused outcome and a tip that contains the listed fragment.
// Character positions count within the evaluated terms, not within the description. In "(2*)" the
// ")" is the 4th character. "(1*30);(2**3)" becomes "(1*30)+(2**3)", where the second "*" is the
// 11th character.
TEST(AmountCollection, RefusedDescriptionsGiveATip)
{
    struct Case {
        const char *description;
        const char *tipContains;
    };
    // (1/0) and (-1/0) give infinities and (0/0) gives NaN, and each produces its own tip. A group
    // that is never closed counts as having no group at all.
    const Case cases[] = {
        {"洗车", "没有带数字的括号项目"},     // no group
        {"(赠品)", "没有带数字的括号项目"},   // only a group without a number
        {"洗车(1次*30元", "没有带数字的括号项目"}, // never closed
        {"(1/0)", "不是有效的金额"},          // infinite
        {"(-1/0)", "不是有效的金额"},
        {"(0/0)", "无效的数值运算"},
        {"(2*)", "第4个字符有误: 不应出现的字符“)”"}, // position in the evaluated text
        {"(1*30);(2**3)", "第11个字符有误"},
        {"(1..2)", "摘要第1个括号“(1..2)”：数“1..2”不是金额"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        const AmountCalculation r = calculateBillAmount(QString::fromUtf8(c.description));
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_TRUE(r.tip.contains(QString::fromUtf8(c.tipContains))) << r.tip.toStdString();
    }
    // An evaluator error shows the evaluated text too.
    EXPECT_TRUE(calculateBillAmount(QStringLiteral("(2*)")).tip.endsWith(QStringLiteral("(2*)")));
    // An empty description has an outcome of its own, distinct from Refused.
    EXPECT_EQ(calculateBillAmount(QString()).outcome, Outcome::NoDescription);
}

// Very long, unbalanced and very deep inputs must each end in a sum or in a refusal.
TEST(AmountCollection, HostileDescriptionsNeverCrashOrHang)
{
    // "洗(1)" is four characters; 2500 copies make 10,000 characters, and the 2500 groups of 1 add
    // up to 2500.
    const QString longSum = QStringLiteral("洗(1)").repeated(2500); // 10,000 characters
    AmountCalculation r = calculateBillAmount(longSum);
    ASSERT_EQ(r.outcome, Outcome::Computed);
    EXPECT_EQ(r.amount, 2500);

    const QString openOnly = QString(10000, u'(');
    EXPECT_EQ(calculateBillAmount(openOnly).outcome, Outcome::Refused);
    const QString closeOnly = QString(10000, u')');
    EXPECT_EQ(calculateBillAmount(closeOnly).outcome, Outcome::Refused);
    const QString openThenClose = QString(5000, u'(') + QString(5000, u')');
    EXPECT_EQ(calculateBillAmount(openThenClose).outcome, Outcome::Refused);

    // 200 brackets deep: the evaluator's nesting limit, reported as a tip.
    const QString deep = QString(200, u'(') + QStringLiteral("1") + QString(200, u')');
    // The text here is 401 characters long, and the tip must stay shorter than 200.
    r = calculateBillAmount(deep);
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_FALSE(r.tip.isEmpty());
    EXPECT_LT(r.tip.size(), 200); // the tip shows an excerpt, not the whole text

    // Ten thousand nines read as a double are about 1e10000, which overflows to infinity.
    const QString digitsNoOperators = QStringLiteral("(") + QString(10000, u'9') + QStringLiteral(")");
    r = calculateBillAmount(digitsNoOperators);
    EXPECT_EQ(r.outcome, Outcome::Refused); // 1e10000 is no amount

    // Random texts of the characters that matter: a sum or a tip, always.
    std::mt19937 rng(20261212);
    // The seed is fixed, so a failing text comes back on every run. Brackets appear twice in the
    // 22-character alphabet, which raises their odds, and a full-width digit and 元 are included.
    const QString alphabet = QStringLiteral("()()0123456789+-*/.,元２");
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    // Lengths start at 0, so empty texts are drawn too; they are the only case the final else
    // accepts.
    std::uniform_int_distribution<int> length(0, 300);
    for (int i = 0; i < 2000; ++i) {
        QString text;
        const int n = length(rng);
        for (int k = 0; k < n; ++k)
            text += alphabet[pick(rng)];
        const AmountCalculation c = calculateBillAmount(text);
        if (c.outcome == Outcome::Computed)
            EXPECT_TRUE(std::isfinite(c.amount)) << text.toStdString();
        else if (c.outcome == Outcome::Refused)
            EXPECT_FALSE(c.tip.isEmpty()) << text.toStdString();
        else
            EXPECT_TRUE(text.isEmpty());
    }
}

// The terms are added to the question only when the third argument says the amount was computed
// from them and the terms are not empty.
TEST(SaveQuestion, ShowsTheSummedTermsWhenTheAmountCameFromThem)
{
    EXPECT_EQ(saveQuestion(QStringLiteral("(1*30)+(330)"), 360, true), QStringLiteral("保存消费单?\n(1*30)+(330) = 360"));
    EXPECT_EQ(saveQuestion(QStringLiteral("(1*30)"), 25, false), QStringLiteral("保存消费单?"));
    EXPECT_EQ(saveQuestion(QString(), 25, true), QStringLiteral("保存消费单?"));
    // 101 groups of "(1)" joined by "+" make 403 characters, yet the question has to stay under 60
    // characters.
    const QString longTerms = QStringLiteral("(1)+").repeated(100) + QStringLiteral("(1)");
    EXPECT_LT(saveQuestion(longTerms, 101, true).size(), 60);
}

// The app value is optional: the Insert and Edit rows expect false, while the Browse and Inactive
// rows expect no value. Save is off for a read-only or inactive bill; print is on only in Browse.
TEST(BillButtonsRule, ByDataSetStateAndReadOnlySwitch)
{
    struct Case {
        DataSetState state;
        bool readOnly;
        std::optional<bool> app;
        bool save, print;
    };
    const Case cases[] = {
        {DataSetState::Insert, false, false, true, false}, // a new bill being entered
        {DataSetState::Edit, false, false, true, false},   // a member or item added
        {DataSetState::Browse, false, std::nullopt, true, true},
        {DataSetState::Browse, true, std::nullopt, false, true}, // a stored bill
        {DataSetState::Inactive, false, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        // The trace key is state*10 + readOnly, so each row of the table gets its own number.
        SCOPED_TRACE(static_cast<int>(c.state) * 10 + c.readOnly);
        const BillButtons b = billButtons(c.state, c.readOnly);
        EXPECT_EQ(b.app, c.app);
        EXPECT_EQ(b.save, c.save);
        EXPECT_EQ(b.print, c.print);
    }
    // A zero presum hides the field and a negative one shows it.
    EXPECT_FALSE(presumVisible(0));
    EXPECT_TRUE(presumVisible(-30));
}

// The name is checked before the amount, and surrounding blanks are ignored in both. "0" counts as
// missing, five decimals are invalid, and -0.0001 is negative.
TEST(BillSaveChecks, NameThenAmount)
{
    struct Case {
        const char *name;
        const char *amount;
        BillSaveCheck expected;
    };
    const Case cases[] = {
        {"", "30", BillSaveCheck::NameMissing},  {"张三", "", BillSaveCheck::AmountMissing},
        {"张三", "0", BillSaveCheck::AmountMissing}, {"张三", "abc", BillSaveCheck::AmountInvalid},
        {"张三", "inf", BillSaveCheck::AmountInvalid}, {"张三", "0.00001", BillSaveCheck::AmountInvalid},
        {"张三", "-50", BillSaveCheck::AmountNegative}, {"张三", "-0.0001", BillSaveCheck::AmountNegative},
        {"  ", "30", BillSaveCheck::NameMissing},
        {"张三", "30", BillSaveCheck::Ok},          {"张三", " 12.5 ", BillSaveCheck::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.amount);
        EXPECT_EQ(checkBillSave(QString::fromUtf8(c.name), QString::fromUtf8(c.amount)), c.expected);
    }
    // billSaveTip turns a check into the text shown. For AmountInvalid it quotes the typed text it
    // is given.
    EXPECT_EQ(billSaveTip(BillSaveCheck::NameMissing), QStringLiteral("必须填写顾客名称"));
    EXPECT_EQ(billSaveTip(BillSaveCheck::AmountMissing), QStringLiteral("消费金额不能为0"));
    EXPECT_EQ(billSaveTip(BillSaveCheck::AmountNegative), QStringLiteral("消费金额不能为负数，退款请用冲正"));
    EXPECT_EQ(billSaveTip(BillSaveCheck::AmountInvalid, QStringLiteral("1e400")),
              QStringLiteral("消费金额“1e400”不是金额：只能写数字，可带一个小数点和开头的正负号"));
}

// What a person types into a description's brackets is read strictly: the
// inputs that were once guessed at are refused, naming the group.
TEST(AmountCollection, StrictGroupsNameTheRefusedGroup)
{
    // The tip is compared whole, including the group number and the quoted group.
    struct Case {
        const char *description;
        const char *tip; // the whole tip
    };
    // In the last row each group is within range, but their sum 99999999.9999 + 0.0001 = 100000000
    // is not. That tip names the total and repeats the terms after a newline.
    const Case cases[] = {
        {"洗车(1*1e400)", "摘要第1个括号“(1*1e400)”：数字中间不能夹单位或字母"},
        {"洗车(1*3,000)", "摘要第1个括号“(1*3,000)”：逗号不能当小数点或千位分隔符，请只写数字和小数点"},
        {"洗车(1次*30元);洗衣(2*12，5)", "摘要第2个括号“(2*12，5)”：逗号不能当小数点或千位分隔符，请只写数字和小数点"},
        {"(2次30元)", "摘要第1个括号“(2次30元)”：数字中间不能夹单位或字母"},
        {"(1 000)", "摘要第1个括号“(1 000)”：数字中间不能夹单位或字母"},
        {"(1*0.00005)", "摘要第1个括号“(1*0.00005)”：数“0.00005”最多4位小数"},
        {"(1*123456789)", "摘要第1个括号“(1*123456789)”：数“123456789”超出范围（最大99999999.9999）"},
        {"(1*99999999.9999)+(1*0.0001)", "消费金额100000000超出范围（最大99999999.9999）\n(1*99999999.9999)+(1*0.0001)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        const AmountCalculation r = calculateBillAmount(QString::fromUtf8(c.description));
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_EQ(r.tip, QString::fromUtf8(c.tip));
    }
    // Letters alone leave the group without its number: the evaluator's
    // message, under the group's name.
    const AmountCalculation abc = calculateBillAmount(QStringLiteral("(赠品);(1*abc)"));
    EXPECT_EQ(abc.outcome, Outcome::Refused);
    EXPECT_TRUE(abc.tip.startsWith(QStringLiteral("摘要第2个括号“(1*abc)”：金额算式第4个字符有误"))) << abc.tip.toStdString();
}

// No text is given while the amount is at most the balance, equality included. Otherwise the text
// shows the balance after saving: 100 - 120.5 = -20.5, and -5 - 10 = -15.
TEST(BillQuestions, BalanceAfterStaleAndReversal)
{
    EXPECT_EQ(balanceAfterBillLine(30, 100), QString());
    EXPECT_EQ(balanceAfterBillLine(100, 100), QString());
    EXPECT_EQ(balanceAfterBillLine(120.5, 100), QStringLiteral("消费金额120.5元大于卡内余额100元，保存后余额-20.5元"));
    EXPECT_EQ(balanceAfterBillLine(10, -5), QStringLiteral("消费金额10元大于卡内余额-5元，保存后余额-15元"));
    EXPECT_TRUE(reversalQuestion(12, QStringLiteral("张三"), 30).startsWith(QStringLiteral("冲正消费单12（张三，30元）?")));
}

TEST(ItemLine, NameQuantityOneUnitAndPrice)
{
    EXPECT_EQ(itemLine(QStringLiteral("洗车"), QStringLiteral("次"), 30), QStringLiteral("洗车(1次*30元);"));
    EXPECT_EQ(itemLine(QStringLiteral("洗衣"), QStringLiteral("件"), 12.5), QStringLiteral("洗衣(1件*12.5元);"));
    EXPECT_EQ(calculateBillAmount(itemLine(QStringLiteral("a"), QStringLiteral("b"), 0.1)
                                  + itemLine(QStringLiteral("c"), QString(), 0.2))
                  .amount,
              0.3);
}

// Each test gets a fresh test database holding one card with a balance of 100 and a customer name
// that contains a quote.
class BillDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = db.open();
        // The doubled quote inside the SQL literal stores a single quote in the name.
        service->execute("INSERT INTO wxVIPcard(wxid,cus_name,nickname,class_name,balances) "
                         "VALUES('wx-1','O''Brien','obi','金卡',100)");
        // max(row_id) reads the key of the card just inserted, because the fixture puts only that
        // one card into this database.
        cardId = valueToInt(service->query("SELECT max(row_id) FROM wxVIPcard").rows[0][0]);
    }
    test::TestDb db;
    std::unique_ptr<DataService> service;
    long long cardId = 0;
};

TEST_F(BillDataTest, MemberLookUpByWxidKeepsTheCardAndTakesQuotesAsText)
{
    // The look-up's columns are used by position: 0 is row_id, 2 is the name and 5 is the balance.
    DataPacket p = service->query(memberByWxidSql(QStringLiteral("wx-1")));
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(valueToInt(p.rows[0][0]), cardId);
    EXPECT_EQ(p.fields[0].name, "row_id");
    EXPECT_EQ(valueToText(p.rows[0][2]), "O'Brien");
    EXPECT_EQ(valueToDouble(p.rows[0][5]), 100);
    // A wxid carrying quotes and an OR clause matches no row, so the whole text is compared as one
    // value.
    EXPECT_TRUE(service->query(memberByWxidSql(QStringLiteral("x' or '1'='1"))).rows.empty());
}

TEST_F(BillDataTest, LedgerInputAndReceiptVariablesOfAStoredBill)
{
    ClientDataSet bill;
    // kEmptyBillSql gives the bill's columns with no rows, ready for append.
    bill.loadPacket(service->query(kEmptyBillSql));
    bill.append();
    bill.setText("wxid", "wx-1");
    bill.setText("cus_name", "O'Brien");
    bill.setText("class_name", "金卡");
    bill.setText("descript", "洗车(1次*30元);");
    bill.setText("place", "一号店");
    bill.post();
    // The card key and the amount are passed in beside the dataset rather than read from it.
    const ledger::BillInput in = billInput(bill, cardId, 30);
    EXPECT_EQ(in.cardRowId, std::optional<long long>(cardId));
    EXPECT_EQ(in.cusName, "O'Brien");
    EXPECT_EQ(in.descript, "洗车(1次*30元);");
    EXPECT_EQ(in.place, "一号店");
    EXPECT_EQ(in.amount, 30);

    // saveBill returns the row_id of the stored bill; it is used below to read that bill back.
    const long long key = ledger::saveBill(*service, in);
    ClientDataSet stored;
    stored.loadPacket(service->query("SELECT * FROM wxconsumer WHERE row_id=" + std::to_string(key)));
    // There is one variable per field, in field order, each named "M_" plus the field name. Text
    // is single-quoted with inner quotes doubled, numbers are bare, and an empty text is ''.
    // presum is 100, the balance before the charge of 30.
    const auto vars = receiptVariables(stored);
    ASSERT_EQ(vars.size(), stored.fieldCount());
    QMap<QString, QString> byName;
    for (const auto &[name, value] : vars)
        byName[name] = value;
    EXPECT_EQ(vars.first().first, QStringLiteral("M_row_id"));
    EXPECT_EQ(byName.value(QStringLiteral("M_cus_name")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(byName.value(QStringLiteral("M_amount")), QStringLiteral("30"));
    EXPECT_EQ(byName.value(QStringLiteral("M_presum")), QStringLiteral("100"));
    EXPECT_EQ(byName.value(QStringLiteral("M_place")), QStringLiteral("'一号店'"));
    EXPECT_EQ(byName.value(QStringLiteral("M_nickname")), QStringLiteral("''"));
    EXPECT_TRUE(byName.value(QStringLiteral("M_ywd_date")).startsWith(u'\''));
}

TEST_F(BillDataTest, AStoredBillKeepsItsAmountAndMember)
{
    // The bill row is inserted directly, so the dataset holds a stored bill with an amount and a
    // member.
    ClientDataSet bill;
    service->execute("INSERT INTO wxconsumer(cus_name,wxid,amount,presum,place) VALUES('a','wx-1',30,100,'x')");
    bill.loadPacket(service->query("SELECT * FROM wxconsumer"));
    bill.edit();
    bill.setText("place", "y");
    // Changing the place keeps the money fields, but changing the amount or the wxid does not.
    // cancel drops the amount edit before the wxid case is tried.
    EXPECT_TRUE(storedBillKeepsMoney(bill));
    bill.setDouble("amount", 31);
    EXPECT_FALSE(storedBillKeepsMoney(bill));
    bill.cancel();
    bill.edit();
    bill.setText("wxid", "wx-2");
    EXPECT_FALSE(storedBillKeepsMoney(bill));
}

} // namespace
} // namespace tallyon

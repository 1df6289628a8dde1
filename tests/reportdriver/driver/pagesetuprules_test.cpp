// The page setup rules and the driver's variable rules, without the dialog.
#include "driverrules.h"
#include "pagesetuprules.h"
#include "reporttemplate.h"
#include "templateio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tallyon;
using namespace tallyon::pagewell;

namespace {

TEST(PageSetupRules, MillimetresAcceptCommaOrPointAndNothingElse)
{
    struct Case {
        const char *text;
        std::optional<double> expected;
    };
    // Each row pairs an input with the expected result, where an empty optional means the text
    // must be refused. Commas and points both act as the decimal mark, and surrounding spaces are
    // trimmed. Signs, exponents, thousands separators, hex, inf, nan, full-width digits and blank
    // text are all refused.
    const Case cases[] = {
        {"12,5", 12.5},  {"12.5", 12.5}, {" 7.25 ", 7.25}, {"0", 0.0},   {"10", 10.0}, {",5", 0.5},
        {"3.", 3.0},     {"abc", {}},    {"-5", {}},       {"1e9", {}},  {"", {}},     {"  ", {}},
        {"2.5.1", {}},   {"1,000.5", {}}, {"+3", {}},      {"0x10", {}}, {"inf", {}},  {"nan", {}},
        {"１２", {}},
    };
    for (const Case &c : cases) {
        // Presence is compared first, and the value only when both sides hold one, so a refused
        // case never dereferences an empty optional.
        const std::optional<double> got = parseMillimetres(QString::fromUtf8(c.text));
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got && c.expected) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
        }
    }
}

// At most four significant digits with trailing zeros dropped: 7.14285 rounds to 7.143, while 210
// and 0 stay whole with no decimal point.
TEST(PageSetupRules, LengthsShowAtMostFourSignificantDigits)
{
    EXPECT_EQ(formatMillimetres(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(formatMillimetres(210), QStringLiteral("210"));
    EXPECT_EQ(formatMillimetres(7.14285), QStringLiteral("7.143"));
    EXPECT_EQ(formatMillimetres(0), QStringLiteral("0"));
}

// Reading a template with one default page gives the baseline; the test below checks that it
// validates with no problems.
PageSetupValues goodValues()
{
    report::ReportTemplate t;
    t.pages.emplace_back();
    return readPageSetup(t);
}

// Without a template, validation checks each field by itself and reports one problem per bad
// field, each with a non-empty message.
TEST(PageSetupRules, EachBadFieldIsReportedOnItsOwn)
{
    PageSetupValues v = goodValues();
    EXPECT_EQ(validatePageSetup(v), std::vector<FieldProblem>());
    v.marginLeftText = QStringLiteral("abc");
    v.marginRightText = QStringLiteral("1e9");
    v.gapText = QStringLiteral("501");
    v.columnsText = QStringLiteral("100");
    std::vector<QString> controls;
    for (const FieldProblem &p : validatePageSetup(v)) {
        controls.push_back(p.control);
        EXPECT_FALSE(p.message.isEmpty());
    }
    // The problems follow a fixed order, not the order the fields were set: columns (Edit1) come
    // before gap (E7), though the gap was changed first.
    EXPECT_EQ(controls, (std::vector<QString>{QStringLiteral("E3"), QStringLiteral("E5"), QStringLiteral("Edit1"),
                                              QStringLiteral("E7")}));
    // Width and height count only for a custom paper.
    PageSetupValues custom = goodValues();
    // Width text is ignored while the paper code is not custom, so "x" passes.
    custom.widthText = QStringLiteral("x");
    EXPECT_EQ(validatePageSetup(custom).size(), 0u);
    custom.paperCode = report::kPaperCustom;
    custom.heightText = QStringLiteral("5");
    // Once the paper is custom, the width "x" and the height "5" are both reported, width first,
    // so the second problem names E2.
    ASSERT_EQ(validatePageSetup(custom).size(), 2u);
    EXPECT_EQ(validatePageSetup(custom)[1].control, QStringLiteral("E2"));
}

// Loads a template shipped in the source tree's data/templates folder, so the cases below test
// real paper and band sizes.
report::ReportTemplate shipped(const char *name)
{
    return report::readTemplateFile(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates/") + QString::fromUtf8(name));
}

// Given the template, validation also checks that the printable area still fits its bands. It
// names every control that can fix a problem, and its first message names the field.
TEST(PageSetupRules, SetupsThatLeaveNoRoomToPrintAreRefusedNamingTheField)
{
    struct Case {
        const char *templateName;
        const char *what;
        std::function<void(PageSetupValues &)> change;
        // Empty means the changed setup is accepted.
        std::vector<const char *> controls; ///< empty: accepted
        const char *inMessage;              ///< the field the message names
    };
    // Builds a change that writes text into one QString member, chosen by pointer to member, so
    // each case need not spell out a lambda.
    auto set = [](QString PageSetupValues::*field, const char *text) {
        return [field, text](PageSetupValues &v) { v.*field = QString::fromUtf8(text); };
    };
    // Worked numbers from the cases: on the 80 mm roll, margins 10 + 10 leave 60 mm, and 60 + 30
    // exceed the paper. On A4 the 180 mm table fits exactly between margins of 15, since 210 − 15
    // − 15 = 180. Left 20 leaves 175 and fails, while left 12,5 leaves 182.5 and passes.
    const Case cases[] = {
        // The 80 mm receipt roll (custom paper 80 × 135, margins 4/4/4/3).
        {"小票.frf", "unchanged", [](PageSetupValues &) {}, {}, ""},
        {"小票.frf", "left 2,5 right 2", [](PageSetupValues &v) { v.marginLeftText = QStringLiteral("2,5"); v.marginRightText = QStringLiteral("2"); }, {}, ""},
        {"小票.frf", "left 60 + right 30 on 80 mm", [](PageSetupValues &v) { v.marginLeftText = QStringLiteral("60"); v.marginRightText = QStringLiteral("30"); },
         {"E3", "E5"}, "左边界、右边界"},
        {"小票.frf", "margins narrow the band", [](PageSetupValues &v) { v.marginLeftText = QStringLiteral("10"); v.marginRightText = QStringLiteral("10"); },
         {"E3", "E5"}, "可打印的宽度只有 60 mm"},
        {"小票.frf", "top + bottom over the height", [](PageSetupValues &v) { v.marginTopText = QStringLiteral("70"); v.marginBottomText = QStringLiteral("70"); },
         {"E4", "E6"}, "顶边界、底边界"},
        {"小票.frf", "two columns on a roll", set(&PageSetupValues::columnsText, "2"), {"Edit1", "E7"}, "栏数"},
        {"小票.frf", "no columns", set(&PageSetupValues::columnsText, "0"), {"Edit1"}, "栏数"},
        {"小票.frf", "negative margin", set(&PageSetupValues::marginLeftText, "-5"), {"E3"}, "左边界"},
        {"小票.frf", "zero width", set(&PageSetupValues::widthText, "0"), {"E1"}, "宽度"},
        {"小票.frf", "zero height", set(&PageSetupValues::heightText, "0"), {"E2"}, "高度"},
        {"小票.frf", "paper 10 m wide", set(&PageSetupValues::widthText, "10000"), {"E1"}, "宽度"},
        {"小票.frf", "paper 10 m long", set(&PageSetupValues::heightText, "10000"), {"E2"}, "高度"},
        {"小票.frf", "letters in width", set(&PageSetupValues::widthText, "宽"), {"E1"}, "宽度"},
        {"小票.frf", "letters in height", set(&PageSetupValues::heightText, "abc"), {"E2"}, "高度"},
        {"小票.frf", "letters in left", set(&PageSetupValues::marginLeftText, "abc"), {"E3"}, "左边界"},
        {"小票.frf", "letters in top", set(&PageSetupValues::marginTopText, "1O"), {"E4"}, "顶边界"},
        {"小票.frf", "letters in right", set(&PageSetupValues::marginRightText, "x"), {"E5"}, "右边界"},
        {"小票.frf", "letters in bottom", set(&PageSetupValues::marginBottomText, "3mm"), {"E6"}, "底边界"},
        {"小票.frf", "letters in columns", set(&PageSetupValues::columnsText, "一"), {"Edit1"}, "栏数"},
        {"小票.frf", "letters in gap", set(&PageSetupValues::gapText, "?"), {"E7"}, "栏间隔"},
        // An A4 list (180 mm of table between margins of 15).
        {"会员汇总表.frf", "unchanged", [](PageSetupValues &) {}, {}, ""},
        {"会员汇总表.frf", "landscape", [](PageSetupValues &v) { v.portrait = false; }, {}, ""},
        {"会员汇总表.frf", "left 12,5", set(&PageSetupValues::marginLeftText, "12,5"), {}, ""},
        {"会员汇总表.frf", "left 20 narrows the table", set(&PageSetupValues::marginLeftText, "20"), {"E3", "E5"}, "需要 180 mm"},
        {"会员汇总表.frf", "A5 paper", [](PageSetupValues &v) { v.paperCode = 11; }, {"E3", "E5"}, "可打印的宽度只有 118 mm"},
        {"会员汇总表.frf", "margins over the whole width", [](PageSetupValues &v) { v.marginLeftText = QStringLiteral("105"); v.marginRightText = QStringLiteral("105"); },
         {"E3", "E5"}, "占满了纸张的宽度"},
        {"会员汇总表.frf", "headers and footers fill the page", [](PageSetupValues &v) { v.marginTopText = QStringLiteral("130"); v.marginBottomText = QStringLiteral("130"); },
         {"E4", "E6"}, "页眉、页脚"},
        {"会员汇总表.frf", "two columns", set(&PageSetupValues::columnsText, "2"), {"Edit1", "E7"}, "每栏只有"},
        {"会员汇总表.frf", "stretch to the sheet", [](PageSetupValues &v) { v.stretchToPrintArea = true; }, {}, ""},
        {"会员汇总表.frf", "letters in gap", set(&PageSetupValues::gapText, "宽"), {"E7"}, "栏间隔"},
    };
    for (const Case &c : cases) {
        // Each case reloads the template, so one case's change never leaks into the next.
        const report::ReportTemplate tpl = shipped(c.templateName);
        PageSetupValues v = readPageSetup(tpl);
        c.change(v);
        const std::vector<FieldProblem> problems = validatePageSetup(v, &tpl);
        std::vector<QString> controls;
        for (const FieldProblem &p : problems)
            controls.push_back(p.control);
        std::vector<QString> expected;
        for (const char *e : c.controls)
            expected.push_back(QString::fromLatin1(e));
        EXPECT_EQ(controls, expected) << c.templateName << ": " << c.what;
        // The message is checked only when something was refused; accepted cases leave inMessage
        // empty.
        if (!problems.empty()) {
            EXPECT_TRUE(problems.front().message.contains(QString::fromUtf8(c.inMessage)))
                << c.templateName << ": " << c.what << ": " << problems.front().message.toStdString();
        }
    }
}

// Paper, size, orientation, bin and columns go to every page, but margins go only to the first.
// The switches become template variables, and the printer and modified time become properties.
TEST(PageSetupRules, ApplyWritesPagesAndSwitchesAndKeepsTheRest)
{
    report::ReportTemplate t;
    t.pages.resize(2);
    t.pages[1].marginLeft = 33;
    t.variables.push_back({QStringLiteral("x"), QStringLiteral("1")});
    // A template without the switch variables reads both switches as off.
    PageSetupValues v = readPageSetup(t);
    EXPECT_FALSE(v.directPrint);
    EXPECT_FALSE(v.noTableLines);
    v.paperCode = report::kPaperCustom;
    v.widthText = QStringLiteral("80");
    v.heightText = QStringLiteral("150,5");
    v.portrait = false;
    v.bin = 7;
    v.columnsText = QStringLiteral("2");
    v.marginLeftText = QStringLiteral("12,5");
    v.stretchToPrintArea = true;
    v.noTableLines = true;
    v.ownPrinter = true;
    v.printerName = QStringLiteral("前台");
    // A fixed time lets the modified stamp be compared exactly.
    const QDateTime now(QDate(2026, 12, 12), QTime(10, 0));
    applyPageSetup(t, v, now);
    for (const report::ReportPage &p : t.pages) {
        EXPECT_EQ(p.paperCode, report::kPaperCustom);
        EXPECT_DOUBLE_EQ(p.paperWidth, 80);
        EXPECT_DOUBLE_EQ(p.paperHeight, 150.5);
        EXPECT_EQ(p.orientation, report::Orientation::Landscape);
        EXPECT_EQ(p.bin, 7);
        EXPECT_EQ(p.columns, 2);
    }
    EXPECT_DOUBLE_EQ(t.pages[0].marginLeft, 12.5);
    // With stretchToPrintArea set, the first page's useMargins ends false.
    EXPECT_FALSE(t.pages[0].useMargins);
    EXPECT_DOUBLE_EQ(t.pages[1].marginLeft, 33) << "margins are the first page's";
    // noTableLines on writes "是"; directPrint off leaves its variable empty; the unrelated
    // variable x is kept as it was.
    EXPECT_EQ(t.findVariable(QStringLiteral("不打印表线"))->value, QStringLiteral("是"));
    EXPECT_EQ(t.findVariable(QStringLiteral("直接打印"))->value, QString());
    EXPECT_EQ(t.findVariable(QStringLiteral("x"))->value, QStringLiteral("1"));
    // Choosing an own printer clears printToDefault and stores the name.
    EXPECT_FALSE(t.properties.printToDefault);
    EXPECT_EQ(t.properties.printerName, QStringLiteral("前台"));
    EXPECT_EQ(t.properties.modified, now);

    // A known code takes its own size, whatever was typed before.
    v.paperCode = 9;
    // Code 9 overrides the custom width and height still in the text fields, and the page becomes
    // 210 × 297.
    applyPageSetup(t, v, now);
    EXPECT_DOUBLE_EQ(t.pages[0].paperWidth, 210);
    EXPECT_DOUBLE_EQ(t.pages[0].paperHeight, 297);
}

// The paper list for an empty printer name ends with the custom entry. Codes the list lacks, such
// as 12345 or 256 with a size, fall back to that last index.
TEST(PageSetupRules, PaperAndBinListsFindTheTemplatesChoice)
{
    const std::vector<PaperChoice> papers = paperChoices(QString());
    ASSERT_GE(papers.size(), 2u);
    EXPECT_EQ(papers.back().code, report::kPaperCustom);
    EXPECT_EQ(papers[static_cast<std::size_t>(paperChoiceIndex(papers, 9, {}))].code, 9);
    EXPECT_EQ(paperChoiceIndex(papers, 256, QSizeF(80, 150)), static_cast<int>(papers.size()) - 1);
    EXPECT_EQ(paperChoiceIndex(papers, 12345, {}), static_cast<int>(papers.size()) - 1);

    // With code 0 only one entry exists; a code the printer does not list, like 15, is appended
    // after it.
    const std::vector<BinChoice> none = binChoices(QString(), 0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].code, 0);
    const std::vector<BinChoice> kept = binChoices(QString(), 15);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].code, 15) << "a code the list lacks stays choosable";
}

// A caller value replaces a template variable of the same name in place. New names are appended
// under a " 用户变量" heading, and a blank name is dropped.
TEST(DriverRules, CallerVariablesFileUnderTheHeadingFirstPairWins)
{
    report::ReportTemplate t;
    t.variables.push_back({QStringLiteral("corpname"), QStringLiteral("'模板'")});
    const Variables vars{{QStringLiteral("corpname"), QStringLiteral("'本店'")},
                         {QStringLiteral("M_amount"), QStringLiteral("35")},
                         {QStringLiteral("CORPNAME"), QStringLiteral("'别家'")},
                         {QStringLiteral(" "), QStringLiteral("'空名'")}};
    applyCallerVariables(t, vars);
    std::vector<QString> names;
    for (const report::Variable &v : t.variables)
        names.push_back(v.name);
    // CORPNAME counts as the same name as corpname, so the first pair's value stays and no second
    // entry appears.
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("corpname"), QStringLiteral(" 用户变量"),
                                            QStringLiteral("M_amount")}));
    EXPECT_EQ(t.findVariable(QStringLiteral("corpname"))->value, QStringLiteral("'本店'"));
}

// After design, settleCallerVariables compares the designed template with the one handed over and
// with the original. Only the user's own edits survive.
TEST(DriverRules, AfterDesignTheCallersValuesGiveWayToTheTemplatesOwn)
{
    report::ReportTemplate original;
    original.variables = {{QStringLiteral(" 表头"), QString()},
                          {QStringLiteral("corpname"), QStringLiteral("'本店'")},
                          {QStringLiteral("corptele"), QStringLiteral("''")}};
    const Variables vars{{QStringLiteral("corpname"), QStringLiteral("'悦美发艺'")},
                         {QStringLiteral("corptele"), QStringLiteral("'0571'")},
                         {QStringLiteral("M_amount"), QStringLiteral("35")},
                         {QStringLiteral("M_note"), QStringLiteral("'洗车'")}};
    report::ReportTemplate handed = original;
    applyCallerVariables(handed, vars);

    // Untouched in the designer: exactly the template again.
    report::ReportTemplate designed = handed;
    // With no edits, every caller value is undone and the list equals the original, heading and
    // order included.
    settleCallerVariables(designed, handed, original, vars);
    EXPECT_EQ(designed.variables, original.variables);

    // The user gave corptele a value of the template's own and M_note one
    // the template keeps from now on; the rest goes back.
    designed = handed;
    designed.setVariable(QStringLiteral("corptele"), QStringLiteral("'8888'"));
    designed.setVariable(QStringLiteral("M_note"), QStringLiteral("'备注'"));
    settleCallerVariables(designed, handed, original, vars);
    // corptele keeps the user's value in its original slot. M_note, edited by the user, stays
    // under a new heading, while the unedited M_amount is dropped.
    std::vector<report::Variable> expected = original.variables;
    expected[2].value = QStringLiteral("'8888'");
    expected.push_back({QStringLiteral(" 用户变量"), QString()});
    expected.push_back({QStringLiteral("M_note"), QStringLiteral("'备注'")});
    EXPECT_EQ(designed.variables, expected);
}

TEST(DriverRules, PrinterNamesAndTheStickySwitch)
{
    // A "pdf:" prefix selects a file, any other text a printer, and empty text leaves both unset.
    EXPECT_EQ(printerTarget(QStringLiteral("pdf:/tmp/a.pdf")).pdfFile, QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(printerTarget(QStringLiteral("HP_LaserJet")).printerName, QStringLiteral("HP_LaserJet"));
    EXPECT_TRUE(printerTarget(QString()).printerName.isEmpty());

    report::ReportTemplate t;
    // Without the variable, the value passed in carries through unchanged.
    EXPECT_TRUE(nextHideLines(t, true));
    EXPECT_FALSE(nextHideLines(t, false));
    // Once set, the variable decides: " 是 " counts as yes after trimming, while the quoted '是'
    // counts as no, even against true.
    t.setVariable(QStringLiteral("不打印表线"), QStringLiteral(" 是 "));
    EXPECT_TRUE(nextHideLines(t, false));
    t.setVariable(QStringLiteral("不打印表线"), QStringLiteral("'是'"));
    EXPECT_FALSE(nextHideLines(t, true));
}

} // namespace

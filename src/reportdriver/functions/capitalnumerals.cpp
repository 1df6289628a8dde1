// Chinese capital numerals of an amount, digit by digit.
#include "capitalnumerals.h"

#include "amount.h"
#include "reporterror.h"

#include <cmath>
#include <string>

namespace tallyon::report {
namespace {

// By index: the ten numerals, then 拾 佰 仟 万 亿 兆 圆 角 分 厘 点 负 整.
const char16_t *const kTable[] = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖", u"拾", u"佰",
                                  u"仟", u"万", u"亿", u"兆", u"圆", u"角", u"分", u"厘", u"点", u"负", u"整"};

QString word(int index)
{
    return QString::fromUtf16(kTable[index]);
}

} // namespace

QString capitalNumerals(std::int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // The magnitude as an unsigned number, so the lowest value has one too.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);

    // The general number format: whole digits, then the decimals without
    // trailing zeros.
    const std::string whole = std::to_string(magnitude / 10000);
    std::string decimals = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();

    QString result;
    bool zero = true; // carried across digits and groups
    const std::size_t groups = (whole.size() + 3) / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        QString groupText;
        for (int k = 1; k <= 4; ++k) {
            const std::size_t fromRight = g * 4 + static_cast<std::size_t>(k) - 1;
            if (fromRight >= whole.size())
                break;
            const int d = whole[whole.size() - 1 - fromRight] - '0';
            if (d == 0) {
                if (!zero && k != 1)
                    groupText.prepend(word(0));
                zero = true;
            } else {
                if (k > 1)
                    groupText.prepend(word(8 + k)); // 拾 佰 仟
                groupText.prepend(word(d));
                zero = false;
            }
        }
        if (groupText.isEmpty()) {
            if (!result.isEmpty() && !result.startsWith(word(0)))
                result.prepend(word(0));
        } else if (g == 0) {
            result = groupText;
        } else if (g <= 3) {
            result.prepend(groupText + word(12 + static_cast<int>(g))); // 万 亿 兆
        }
    }
    if (!result.isEmpty())
        result += word(16);
    for (std::size_t i = 0; i < decimals.size(); ++i) {
        result += word(decimals[i] - '0');
        if (i < 3)
            result += word(17 + static_cast<int>(i)); // 角 分 厘
    }
    if (result.isEmpty())
        result = word(0);
    if (result.startsWith(word(1) + word(10)))
        result.remove(0, 1);
    if (negative)
        result.prepend(word(21));

    // Cents, half to even: the remainder in ten-thousandths decides.
    std::uint64_t cents = magnitude / 100;
    const std::uint64_t rest = magnitude % 100;
    if (rest > 50 || (rest == 50 && cents % 2 == 1))
        ++cents;
    if (cents % 10 == 0)
        result += word(22);
    return result;
}

QString capitalNumerals(double amountValue)
{
    const double rounded = amount::round(amountValue);
    const double scaled = std::round(rounded * 10000.0);
    // The range of four decimals in a signed 64-bit number.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547e18)
        throw ReportError(QStringLiteral("金额超出范围，无法写成大写"));
    return capitalNumerals(static_cast<std::int64_t>(scaled));
}

} // namespace tallyon::report

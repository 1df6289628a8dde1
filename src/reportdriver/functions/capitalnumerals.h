// Amounts in Chinese capital numerals (壹佰零壹圆整), as receipts and
// cheques write them.
#pragma once

#include <QString>

#include <cstdint>

namespace tallyon::report {

/// The amount in ten-thousandths (the four decimals every amount keeps)
/// written in capital numerals: groups of four digits joined by 万, 亿, 兆
/// with a zero flag carried across digits and groups, 圆 after the whole
/// part, 角 分 厘 after the decimals, the leading 壹 of 壹拾 dropped, 负 for
/// a negative amount, and 整 when the amount in cents (rounded half to even)
/// is a multiple of 10. 0 gives "零整", 101 "壹佰零壹圆整", 12.34 "拾贰圆叁角肆分".
QString capitalNumerals(std::int64_t tenThousandths);

/// The same for a number: rounded to four decimals by the amount rule.
/// Throws ReportError for a value outside what four decimals in 64 bits
/// hold (about ±9.2e14) or not a number.
QString capitalNumerals(double amount);

} // namespace tallyon::report

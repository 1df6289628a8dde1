// Fills a scratch database with a large shop's worth of members and bills.
#pragma once

#include <string>

namespace tallyon::bench {

/// The search text that matches about 1% of the generated members.
inline constexpr const char *kOnePercentText = "东城区";

/// Creates path from the shipped schema and seed rows (replacing any file
/// there) and adds members and bills spread over the last three years.
/// Deterministic for the same counts. Throws std::runtime_error on failure.
void generateShopDatabase(const std::string &path, int members, int bills);

} // namespace tallyon::bench

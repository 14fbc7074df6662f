// Figures and dates, in the many forms that the pages send them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.h"

namespace tesmar::store {

// A JSON number. Booleans and texts are none.
std::optional<double> number_of(const Json& value);

// A number, a text such as "¥1,234.50" or "12.5%" (which stays 12.5), or a cell that wraps one, as
// in {"Value": 3, "ValueStr": "3"}. Finite and rounded to four places; nothing for a placeholder.
std::optional<double> qc_num(const Json& value);

// The same for an amount that the ad platform counts in 0.00001 yuan: yuan, to two places.
std::optional<double> qc_yuan(const Json& value);

// "YYYY-MM-DD" from epoch seconds or milliseconds, or a text that begins with a date; else "".
std::string qc_date(const Json& value);

// Every date that a text holds anywhere, as qc_date reads one.
std::set<std::string> qc_dates_in(std::string_view text);

// The text of a wrapped cell: what it displays, else its value, else "".
std::string cell_text(const Json& cell);

}  // namespace tesmar::store

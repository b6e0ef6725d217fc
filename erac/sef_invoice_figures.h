#pragma once

#include <pugixml.hpp>

#include <QString>

#include <optional>

namespace zuv::SefInvoiceFigures {

// The first figure of a written invoice or credit note that its own amounts do not give, as one
// Serbian sentence; none when every figure adds up. What a reader of the XML alone can recompute:
// each line's amount as its quantity × price less its discounts, each discount stated as a
// percent of a base that percent of it, its unit a UN/ECE code, no rate in a category without VAT
// (E, Z, AE, O) and 20 % or 10 % in category S, each named by its line; each category's base from
// its lines, its VAT as its base × rate rounded once or, with one breakdown of that rate, as the
// sum of its lines' own VAT, and none in a category without VAT; the VAT total and the document
// totals.
std::optional<QString> problem(const pugi::xml_node& root);

} // namespace zuv::SefInvoiceFigures

#pragma once

#include <pugixml.hpp>

#include <QByteArray>
#include <QString>

#include <optional>

namespace zuv::SefInvoiceXml {

// Reads the bytes of an invoice or credit note the workstation wrote, strictly, into doc: UTF-8
// text, no document type declaration or entity, well formed, exactly one root element and it a UBL
// 2.1 Invoice or CreditNote of its own namespace. The refusal is one Serbian sentence; none when
// the document may be read.
std::optional<QString> load(pugi::xml_document& doc, const QByteArray& xml);

// The first figure of the document that is no xs:decimal (an amount, a quantity or a rate: an
// exponent, a comma, a blank inside), or an amount with more than two decimals where the invoice
// rules allow two (every amount but a line's price and its parts), named by its field and, on a
// line, the line's number; none when every figure stands.
std::optional<QString> decimalProblem(const pugi::xml_node& root);

} // namespace zuv::SefInvoiceXml

#pragma once

#include <pugixml.hpp>

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>

namespace zuv::SefInvoiceXml {

// Reads the bytes of an invoice or credit note the workstation wrote, strictly, into doc: UTF-8
// text and declared so (or declaring nothing), no document type declaration or entity, well formed,
// exactly one root element and it a UBL 2.1 Invoice or CreditNote of its own namespace, and no
// element's text in pieces (CDATA, or a comment or instruction beside it), so that every reader
// of an element takes its whole text. The refusal is one Serbian sentence; none when the document
// may be read.
std::optional<QString> load(pugi::xml_document& doc, const QByteArray& xml);

// The first figure of the document that is no xs:decimal (an amount, a quantity or a rate: an
// exponent, a comma, a blank inside), or an amount with more than two decimals where the invoice
// rules allow two (every amount but a line's price and its parts), named by its field and, on a
// line, the line's number; none when every figure stands.
std::optional<QString> decimalProblem(const pugi::xml_node& root);

// The text, trimmed, of the element at the path of local names below node (the first of each
// name), empty when there is none. Whole after load, which refuses a text in pieces.
QString textAt(const pugi::xml_node& node, std::initializer_list<const char*> path);

} // namespace zuv::SefInvoiceXml

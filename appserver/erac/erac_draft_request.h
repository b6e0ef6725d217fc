#pragma once

#include <pugixml.hpp>

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv::appserver {

// What the server asked the workstation to build (the "invoice_generate" request), kept with its
// question so that the XML that comes back is held to it: the header fields, the parties and the
// totals (typed values), with the registration numbers the run published in place of missing
// ones; of a foreign-currency invoice, as projected into its currency.
QJsonObject eracDraftRequest(const QJsonObject& prompt);

// A party of a written invoice or credit note whose PIB is not nine digits, whose VAT identifier
// is not RS and the PIB, or whose registration number is not eight digits, as one Serbian
// sentence; none when both parties are named in their forms.
std::optional<QString> eracPartyFormProblem(const pugi::xml_node& root);

// The first thing in which a written invoice or credit note says otherwise than its request (its
// number, kind, dates, currency, either party's PIB, registration number or name, its net amount,
// VAT or amount due), as one Serbian sentence; none when the XML is the document asked for.
std::optional<QString> eracDraftMismatch(const pugi::xml_node& root, const QJsonObject& request);

} // namespace zuv::appserver

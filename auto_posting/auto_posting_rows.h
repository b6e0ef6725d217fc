#pragma once

// The document list of the posting window as plain functions over row maps: which loaded rows are
// shown and in what order, and the partner's address filled into register rows that lack one.
// Kept apart from the window so that a list of ten thousand rows can be measured on its own.

#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace zuv {

// A posting order already named by the row (VNAL and NALOG), or for a receipt its posting state.
bool postingRowPosted(const QVariantMap& row);

// The rows of the chosen sources that are neither posted nor (SEF, FISK) of an excepted partner,
// newest first; rows of one date keep their load order.
QList<QVariantMap> postingShownRows(const QList<QVariantMap>& loaded, const QStringList& sources,
                                    const QList<QVariantMap>& exceptions);

// The operator's order of the shown rows: by day for "date" (rows without one last in either
// direction), else by the text of the key compared by character codes; equal rows keep their order.
void postingSortRows(QList<QVariantMap>& rows, const QString& key, bool descending);

// A row's date as the list shows it, dd.mm.yyyy, whether the source wrote it so, as ISO text or as
// yyyymmdd; the empty text for none and for the legacy blanks up to 1901; other text as it stands.
QString postingDateText(const QVariant& value);

// For every item whose `row` is a map: when exactly one (address, place) pair belongs to the
// partners with the row's PIB (PIB, else pib, else fpib), the row's empty ADRESA and MESTO are
// filled from it. A partner's place is its MESTO (else mesto), else the code list's posta.
void postingCompleteAddresses(QVariantList& items, const QList<QVariantMap>& partners);

// The partner's name, address and place, those not blank, one per line (each as written).
QString postingPartnerTooltip(const QVariantMap& map);
// The same on one line: "name, address place"; a lone part as it stands.
QString postingPartnerDisplay(const QVariantMap& map);
// A document row's partner as a name to keep (in the code list, an exception, a schema, a batch):
// its register row's NAZIV (else naziv), trimmed; without one, the row's shown partner.
QString postingPartnerName(const QVariantMap& row);

// The order kind of a document posted by the rule into the application ("F" finance, else goods):
// the rule's financial_vnal or stock_vnal; a rule without that key gives its vnal only for its own
// destination. No rule, no order kind.
QString autoPostingDocumentVnal(const QVariantMap& rule, const QString& application);

// " — Dokument (380 — Račun)" for a document type code: the code, and the name of the four kinds
// the posting knows; the empty text for no code.
QString autoPostingDocumentLabel(const QVariant& code);
// "Dokument: 123/25 • (380 — Račun)": the row's number (else the proposal document's) and its type
// (the proposal document's code, else the row's type, else its register row's CODE).
QString autoPostingDocumentSummary(const QVariantMap& row, const QVariantMap& proposal);

} // namespace zuv

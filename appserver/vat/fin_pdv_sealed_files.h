#pragma once

// What an approval seals besides the ledger: the calculation's table as DBF and the archive of its
// prints. Neither is taken on the workstation's word: the DBF must be the table the server's own
// run made, record by record (the header's date of writing aside, which says when it was made), and
// every PDF of the archive a PDF, the prepared reports each tied by its side file to this very
// calculation, and the recapitulation read back: its book lines must be the sealed table's. Each
// check gives the reason of its refusal, or none.

#include "vat/engine/pdv_bundle.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zuv::appserver::pdv {

// "DBF obračuna nije ispravan: " and the reader's reason for bytes that are no table.
std::optional<QString> dbfProblem(const QByteArray& sent);

// "DBF obračuna se ne slaže sa obračunom servera: " and the first difference (the columns, the
// number of records, a record's field with both values, the header) between the table the
// server's run made and a sent table dbfProblem accepted.
std::optional<QString> dbfDifference(const QByteArray& made, const QByteArray& sent);

// Whether the bytes are a whole PDF: its header, and a cross-reference its end points to.
bool isPdf(const QByteArray& bytes);

// Every ".pdf" entry a PDF, and every prepared report ("pripremljeni/<name>.pdf") with its side
// file naming this calculation and the report's own digest.
std::optional<QString> archiveProblem(const PdvBundleEntries& entries, const QString& calculationSha256);

// The recapitulation's book lines as the served REKAPITULACIJA prints them from the calculation's
// table: one per book kind (TIP) in the order the kinds first appear, "<TIP>: <n> stavki,
// osnovica <sum of OSN18>".
QStringList recapBookLines(const QByteArray& dbf);

// Every line of the PDF `name` as a reader shows it, page after page, blanks run together, empty
// lines left out; read with the limits of an untrusted file. Throws ZuvPdfError.
QStringList printedLines(const QString& name, const QByteArray& pdf);

// The text of the PDF `name` read back (its lines, blanks run together) must carry the heading
// "REKAPITULACIJA PDV" and exactly the book lines of `dbf`: "<name> ne prikazuje obračun koji se
// zaključava: " and the first book missing, shown with another count or base, or not in the table.
std::optional<QString> recapProblem(const QString& name, const QByteArray& pdf, const QByteArray& dbf);

} // namespace zuv::appserver::pdv

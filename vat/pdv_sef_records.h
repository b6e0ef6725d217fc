#pragma once

// What the VAT screens read of saved SEF records: a record's id, its status text, a value by a
// path of keys, and the preliminary return remembered for a session's period.

#include "platform/zuv_ordered_json.h"
#include "vat/workflow/pdv_return_binding.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// The id field of a record row by kind: IndividualVatId (PE), GroupVatId (ZE), Id (EPP, PPP); keys
// compared without regard to case; trimmed; "" when absent.
QString pdvRecordId(const QString& kind, const ZuvJsonMap& row);
// The status text of a record's status value for its kind (Nacrt, Važeća, Zamenjena, ...).
QString pdvSefStatus(const QString& status, const QString& kind);
// The same for a value of a record: none gives "", a number its digits (0 is "Nacrt").
QString pdvSefStatus(const ZuvJsonValue* status, const QString& kind);
// The value of the first key equal to the name without regard to case, or null.
const ZuvJsonValue* pdvField(const ZuvJsonMap& record, const QString& name);
// A value as text: a text as it is, a number in digits, null or none "", else compact JSON.
QString pdvValueText(const ZuvJsonValue* value);
// An ISO date or date-time (a zone taken in UTC) as dd.MM.yyyy; any other value as its text.
QString pdvSefDate(const ZuvJsonValue* value);
// "380 - Račun" for the name Invoice or the code 380, ...; any other value as it came.
QString pdvSefType(const ZuvJsonValue* value);
// "Poslato" and the local moment of a "Poslato <date-time>" note; "" for any other value.
QString pdvAdministrationDisplay(const ZuvJsonValue* value);
// The title of a record kind: "Pojedinačna evidencija", "Zbirna evidencija", ...
QString pdvSefKindTitle(const QString& kind);
// The label of a kind in the download's progress and errors: "zbirne evidencije", ...
QString pdvSefKindLabel(const QString& kind);
// The EPP period column's name: the month of `from`, or "<n>. kvartal".
QString pdvSefPeriodName(const QDate& from, const QDate& to);

// A flattened row of a record: FIELD (the path, " / " between keys, list places from 1) and VALUE
// ("Nema podatka" for null).
QList<ZuvJsonMap> pdvFlatten(const ZuvJsonValue& value, const QString& prefix = {});

// The rows of the positions of a return or of its Appendix 1: POS and the columns O20, P20, O10,
// P10, AMOUNT, the return form's positions first in its order, others after them by text.
QList<ZuvJsonMap> pdvSavedPositionRows(const ZuvJsonMap& object);
// The return form's 69 positions, 1.1 to 11.3, in order.
const QStringList& pdvReturnPositions();

// 16 bytes of the system's secure random source as 32 lower-case hexadecimal digits.
QString pdvNewRequestId();
// Whether the dates are a whole month or a whole quarter of one year.
bool pdvWholeMonthOrQuarter(const QDate& from, const QDate& to);

// The preliminary return to preselect: the one remembered for the scope when it is still listed,
// else the listed all-digit id of the highest value, else none. The scope is the draft scope's
// compact JSON with "service" added (its SHA-256 names the preference).
struct PdvPreliminaryBinding
{
    static QString preferenceKey(const ZuvJsonMap& scopeWithService);
    static std::optional<QString> restore(const ZuvJsonMap& scopeWithService, const QStringList& listedIds);
    [[nodiscard]] static bool remember(const ZuvJsonMap& scopeWithService, const QString& id);
};

// Whether a book row's SEF box marks an individual VAT record: "PE" or "S" once trimmed, in any
// case. The one test of the books, their row actions and the SEF records.
bool pdvIsIndividualRecord(const QString& sefBox);

// Whether the firm files the preliminary VAT return: every firm from the business year 2027 on (a
// year that is no number counts as 0); before that only the tax numbers of the early-access list,
// the preference "pdv-preliminary-early-access" (tax numbers separated by commas or blanks).
bool pdvPreliminaryTabVisible(const QString& pib, const QString& businessYear);
// Whether the period typed (dd.mm.yyyy) is a whole month or a calendar quarter of one year, as
// the SEF records and the preliminary return need.
bool pdvEvidencePeriod(const QString& fromText, const QString& toText);

} // namespace zuv

#pragma once

// What the VAT screens read of saved SEF records: a record's id, its status text, a value by a
// path of keys, and the preliminary return remembered for a session's period.

#include "platform/zuv_ordered_json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// The id field of a record row by kind: IndividualVatId (PE), GroupVatId (ZE), Id (EPP, PPP); keys
// compared without regard to case; trimmed; "" when absent.
QString pdvRecordId(const QString& kind, const ZuvJsonMap& row);
// The status text of a record's status value for its kind (Nacrt, Važeća, Zamenjena, ...).
QString pdvSefStatus(const QString& status, const QString& kind);
// The value at the end of the path (keys without regard to case), or none when a step is no
// object, misses the key or finds it twice.
std::optional<ZuvJsonValue> pdvSavedValue(const ZuvJsonMap& record, const QStringList& path);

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

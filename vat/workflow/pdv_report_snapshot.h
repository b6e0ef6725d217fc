#pragma once

// PdvReportSnapshot: the fixed picture of a VAT period a recapitulation run works on, as the
// server's "report-context" sends it: ledger items and order headers, code lists, the firm's
// report variables and the documents the books refer to. Its data answers every USE_SQL of the
// reconciliation programs from memory.
//
//   PdvReportSnapshot snapshot(reply, u"2026-03-01"_s, u"2026-03-31"_s);   // checks the reply
//   snapshot.data->initialize();
//   ZuvSqlResult r = snapshot.data->executeSql(statement);
//
// Failures are ZuvError with the texts the run reports.

#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_memory_data.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace zuv {

// The VAT working copy with two more statement forms: results the workflow captured itself
// ("SELECT * FROM NVX_PDV_..."), and the legacy report's ledger joined with its order headers.
class PdvReportMemoryData : public PdvMemoryData
{
public:
    PdvReportMemoryData(Tables tables, EmptyRecords emptyRecords);

    void initialize();
    ZuvSqlResult executeSql(const QString& statement) override;
    // "Neispravan alias lokalnog PDV pregleda." unless the alias begins with NVX_PDV_.
    void capturedReport(const QString& alias, std::vector<ZuvRecord> rows, ZuvRecord defaults);

private:
    std::optional<ZuvSqlResult> joined(const QString& statement);

    QHash<QString, ZuvSqlResult> m_captured;
};

struct PdvReportSnapshot
{
    PdvReportSnapshot(const ZuvJsonMap& reply, const QString& dateFrom, const QString& dateTo);

    QString sourceSha256;
    QString service;
    QString pib;
    std::shared_ptr<PdvReportMemoryData> data;
    std::vector<std::pair<QString, ZuvValue>> variables;
    ZuvJsonMap documents;
};

// One account's turnover of the period, the rows of NVX_PDV_ACCOUNT_BALANCE: KONTO, BROJAC, PS_DUG,
// PS_POT, PR_DUG, PR_POT, T_DUG, T_POT; sorted by account. Items without an order header, of a
// header whose STATUS is one blank, or dated outside the period are left out; an account range
// ends with every account that begins with accountTo.
std::vector<ZuvRecord> pdvCapturedAccountBalance(const std::vector<ZuvRecord>& ledger,
                                                 const std::vector<ZuvRecord>& headers, QDate from,
                                                 const QString& accountFrom, const QString& openingKind, QDate to,
                                                 const QString& accountTo);

// A plain JSON value as a legacy value (objects as records with upper-case keys).
ZuvValue pdvPlainValue(const ZuvJsonValue& value);

// The empty record of NVX_PDV_ACCOUNT_BALANCE.
ZuvRecord pdvAccountBalanceDefaults();

// STOD: a date of eight digits yyyymmdd, the empty date for anything else or a day that does not
// exist.
ZuvValue pdvDateFromSortable(const ZuvValue& value);

} // namespace zuv

#pragma once

// PdvCalculationLedger: the ledger of one calculation run as its programs reach it. The guard of
// the working copy's ledger rows (only a few of their fields may be written, by _REPL, STMT_EXEC
// and PDV_INIT_WORK; the rows USE_SQL selects are the run's own), the SQL texts the working copy
// understands, and the look-ups in the snapshot's code lists, tax rates and POPDV definitions
// (this folder only).

#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_calculation.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zuv {

class PdvCalculationLedger
{
public:
    // The ledger of the run: its input, its working copy and the handlers it replaced.
    explicit PdvCalculationLedger(PdvCalculation::Run& run);

    // The ledger rows of the working copy by VNAL, NALOG and RBR as they stand when the run
    // begins. The keys are taken now; the map is made of them only when a selected row is first
    // matched to its own, which most runs never need (their selections hand over the rows).
    void takeKeys(const std::vector<ZuvRecord>& rows);
    // The run's data functions, each step in its order.
    void install(ZuvRuntime& runtime);

private:
    void installWorkClearing(ZuvRuntime& runtime);
    void installTaxRates(ZuvRuntime& runtime);
    void installSelections(ZuvRuntime& runtime);
    void installWrites(ZuvRuntime& runtime);
    void installSqlTexts(ZuvRuntime& runtime);
    void installStatements(ZuvRuntime& runtime);
    void installCodeLists(ZuvRuntime& runtime);
    void installPopdvMarks(ZuvRuntime& runtime);

    // A row map with VNAL, NALOG, RBR and DUG. Rows of a shape are that by their shape's names:
    // the last shape found to be one and the last found not to be are kept with the answer.
    bool isGlkRow(const ZuvRecord& row);
    static bool hasGlkFields(const ZuvRecordData& row);
    // The working copy's own row of the selected one's keys, null when none has them.
    ZuvRecord workingRow(const ZuvRecord& row);

    PdvCalculation::Run& m_run;
    struct ItemKey
    {
        ZuvValue vnal, nalog, rbr;
        bool operator==(const ItemKey&) const = default;
    };
    struct ItemKeyHash
    {
        size_t operator()(const ItemKey& k) const { return qHash(k.vnal, qHash(k.nalog, qHash(k.rbr))); }
    };
    std::vector<std::pair<ItemKey, ZuvRecord>> m_keys;
    std::unordered_map<ItemKey, ZuvRecord, ItemKeyHash> m_index;
    std::shared_ptr<const ZuvRecordShape> m_glkShape, m_otherShape;
};

} // namespace zuv

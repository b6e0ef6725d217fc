#pragma once

// PopdvRecords: the POPDV positions of the prepared ledger lines. The firm's rules of
// SYS/POPDV_RD.INI (among the delivered texts) choose a document's position, unless its header has
// one, the ledger lines it goes to (by account prefix) and a prefix of their descriptions.

#include "goods/posting/posting_context.h"

#include <functional>
#include <optional>

namespace zuv {

class PopdvRecords
{
public:
    // The summed rates of the item's general tariff are the rules' _PST_: read through the
    // calculation, for a warehouse and a date.
    using TariffRates = std::function<std::vector<ZuvRecord>(const QString& warehouse, const ZuvValue& date)>;

    PopdvRecords(PostingContext& run, TariffRates tariffRates) : m_run(run), m_tariffRates(std::move(tariffRates)) {}

    // Reads the rules (none without the file); once per run. ZuvError for a bad rule.
    void readRules();
    const std::vector<ZuvList>& rules() const { return m_rules; }
    // Chooses the current document's position (unless its header has one) and gives it to the
    // document's lines from index start of the run's entries on, and to its document entries.
    void apply(int start);

private:
    // The general rate of the current item's tariff on the document's date.
    ZuvNumber generalRate();
    // The account prefixes and the description prefix of the position's first rule that holds.
    void positionRule(const QString& position, std::optional<QStringList>& accounts, std::optional<QString>& description);

    PostingContext& m_run;
    TariffRates m_tariffRates;
    std::vector<ZuvList> m_rules;
};

} // namespace zuv

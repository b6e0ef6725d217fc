#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

class ZuvRuntime;

// The SEF tax category and exemption reason of an article's goods tariff, read from markers in the
// tariff's name and confirmed against the reason catalogue; every resolved tariff is remembered
// for the invoice being prepared (GETPORKAT, RESETPORKAT).
class ZuvTaxRuntime
{
public:
    // The reason catalogue as the run's e-invoice library gives it: one element per reason.
    using ReasonsLoader = std::function<ZuvList()>;
    // A code-list lookup: the row of the list named by alias whose fields equal the [field, value]
    // pairs, with the expression evaluated on it.
    using Lookup = std::function<ZuvValue(const QString& alias, const ZuvValue& conditions, const QString& expression)>;

    ZuvTaxRuntime(ZuvRuntime& runtime, ReasonsLoader reasonsLoader, Lookup lookup);

    // With all false the category code, with all true [reason key, category, description].
    ZuvValue get(const ZuvValue& article, const ZuvValue& tariff, const ZuvValue& all);
    void reset() { m_rows.clear(); }
    // Copies of the remembered rows [tariff, reason key, category, description].
    ZuvList snapshot() const;
    // The reason rows [ReasonId, Key, legal basis, Text, Category, ActiveFrom, ActiveTo], loaded
    // on first use; a failed load is tried again next time.
    const std::vector<ZuvList>& catalog();
    // The text held by the alias variable.
    QString alias(const QString& variable);

private:
    ZuvValue answer(const ZuvList& row, bool all) const;

    ZuvRuntime& m_runtime;
    ReasonsLoader m_reasonsLoader;
    Lookup m_lookup;
    std::vector<ZuvList> m_rows;
    std::optional<std::vector<ZuvList>> m_catalog;
};

std::shared_ptr<ZuvTaxRuntime> registerZuvTaxRuntime(ZuvRuntime& runtime, ZuvTaxRuntime::ReasonsLoader reasonsLoader,
                                                     ZuvTaxRuntime::Lookup lookup);

// The legacy e-invoice object of a run. This version prepares no e-invoices on the workstation:
// T_ERACUN is there so that a program reaching it stops with a clear message instead of an
// unknown function.
class ZuvInvoiceRuntime
{
public:
    explicit ZuvInvoiceRuntime(std::function<void()> checkPreparationRight)
        : m_check(std::move(checkPreparationRight))
    {}
    // Passes when the operator may prepare e-invoices; a ZuvError otherwise.
    void checkPreparationRight() const
    {
        if (m_check)
            m_check();
    }

private:
    std::function<void()> m_check;
};

std::shared_ptr<ZuvInvoiceRuntime> registerZuvInvoiceRuntime(ZuvRuntime& runtime, std::function<void()> checkPreparationRight);

// The text T_ERACUN stops with.
QString zuvInvoiceUnavailableMessage();

} // namespace zuv

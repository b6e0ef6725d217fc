#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QHash>
#include <QString>
#include <QStringList>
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

// The factory behind the legacy function T_ERACUN: T_eRacun():New() makes one invoice object.
// Methods a neighbour supplies (CREATE_XML, by the run's document services) go into `methods`.
class ZuvInvoiceObject;
class ZuvInvoiceRuntime : public ZuvObject
{
public:
    using Method = std::function<ZuvValue(ZuvInvoiceObject& invoice, const ZuvList& arguments)>;

    ZuvInvoiceRuntime(ZuvRuntime& runtime, std::function<void()> checkPreparationRight)
        : m_runtime(runtime)
        , m_check(std::move(checkPreparationRight))
    {}
    // Passes when the operator may prepare e-invoices; a ZuvError otherwise.
    void checkPreparationRight() const
    {
        if (m_check)
            m_check();
    }

    // Upper-case method name to handler.
    QHash<QString, Method> methods;

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override { return QStringLiteral("T_eRacun"); }

    ZuvRuntime& runtime() { return m_runtime; }

private:
    ZuvRuntime& m_runtime;
    std::function<void()> m_check;
};

// One invoice: its 112 properties, the INIT and DEFAULT defaults and its methods.
class ZuvInvoiceObject : public ZuvObject
{
public:
    explicit ZuvInvoiceObject(ZuvInvoiceRuntime& factory);

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override { return QStringLiteral("T_eRacun"); }

    // A deep copy of the properties (arrays and records copied element by element), in order:
    // the form in which the invoice travels to the server.
    ZuvValue snapshot() const;

    // Every property name, in order.
    static const QStringList& propertyNames();

private:
    void applyDefaults(bool init);
    ZuvValue* slot(const QString& name);

    ZuvInvoiceRuntime& m_factory;
    std::vector<std::pair<QString, ZuvValue>> m_properties;
};

std::shared_ptr<ZuvInvoiceRuntime> registerZuvInvoiceRuntime(ZuvRuntime& runtime, std::function<void()> checkPreparationRight);

// A deep copy of a legacy value: arrays and records copied element by element.
ZuvValue zuvDeepCopy(const ZuvValue& value);

} // namespace zuv

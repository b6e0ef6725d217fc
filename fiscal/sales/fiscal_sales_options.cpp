/*
 * Builds the option map by laying stored entries over a fixed, ordered set of defaults, then
 * applies the one rule that ties two options together. Copies of an options object share one map;
 * a change through set() first detaches the object from the others.
 */
#include "fiscal/sales/fiscal_sales_options.h"

namespace zuv {

namespace {

// The order of these entries is part of the data: it decides the compact JSON of the options,
// which goes into each document id. Moving, adding or renaming an entry changes the ids of newly
// planned documents.
ZuvJsonMap defaults()
{
    ZuvJsonMap kinds;
    kinds.set("PROMET-PRODAJA", "O").set("PROMET-REFUNDACIJA", "1").set("AVANS-PRODAJA", "Y").set("AVANS-REFUNDACIJA", "Y").set("PREDRACUN-PRODAJA", "F");
    ZuvJsonMap map;
    map.set("by_receipt", false)
        .set("orders_by_date", true)
        .set("separate_cash", false)
        .set("day_offset_minutes", 0)
        .set("by_tax_rate", true)
        .set("goods_20", "")
        .set("goods_10", "")
        .set("goods_0", "")
        .set("always_by_name", false)
        .set("check_ean", false)
        .set("goods_prefix", "")
        .set("goods_digits", 5)
        .set("auto_add_goods", false)
        .set("separate_buyers", false)
        .set("buyers_transfer_only", true)
        .set("use_line_total", false)
        .set("copy_card_cheque", false)
        .set("payment_target", "UNOS_S")
        .set("payment_mapping", ZuvJsonMap().set("Check", 1).set("Card", 2))
        .set("public_buyers", true)
        .set("ignore_proforma", true)
        .set("use_warehouse_goods_links", false)
        .set("consumer_partner", "")
        .set("vnal", "")
        .set("show_recap", true)
        .set("document_storno", ZuvJsonMap().set("AVANS-REFUNDACIJA", true))
        .set("document_kinds", std::move(kinds));
    return map;
}

} // namespace

FiscalSalesOptions::FiscalSalesOptions()
{
    // Built once and shared by default-made objects. The static pointer holds a reference too, so
    // set() on such an object sees a count above one and copies the map instead of changing the
    // defaults.
    static const std::shared_ptr<ZuvJsonMap> kDefaults = std::make_shared<ZuvJsonMap>(FiscalSalesOptions(ZuvJsonMap()).values());
    m_values = kDefaults;
}

FiscalSalesOptions::FiscalSalesOptions(const ZuvJsonMap& stored)
    : m_values(std::make_shared<ZuvJsonMap>(defaults()))
{
    for (const ZuvJsonMapEntry& entry : stored.entries())
        m_values->set(entry.key, entry.value);
    // Must follow the loop, or a stored always_by_name of false would win. A stored by_tax_rate
    // that is not a boolean also counts as off here.
    if (!flag(QStringLiteral("by_tax_rate")))
        m_values->set("always_by_name", true);
}

void FiscalSalesOptions::set(const QString& key, ZuvJsonValue value)
{
    // Without this copy the change would show in every other object that shares the map, such as
    // the documents of a plan.
    if (m_values.use_count() > 1)
        m_values = std::make_shared<ZuvJsonMap>(*m_values);
    m_values->set(key, std::move(value));
}

bool FiscalSalesOptions::flag(const QString& key) const
{
    const ZuvJsonValue* v = m_values->find(key);
    return v && v->isBool() && v->toBool();
}

QString FiscalSalesOptions::text(const QString& key) const
{
    const ZuvJsonValue* v = m_values->find(key);
    if (!v)
        return {};
    if (v->isInteger())
        return QString::number(v->toInteger());
    return v->text();
}

} // namespace zuv

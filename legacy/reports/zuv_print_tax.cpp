#include "legacy/reports/zuv_print_tax.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"

namespace zuv {

namespace {

QString rightTrimmed(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

ZuvValue conditions(const ZuvValue& code)
{
    return ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue("SIFRA"), code}))}));
}

// The text after the last "(" up to the first ")" after it, trimmed.
std::optional<QString> categoryInParentheses(const QString& name)
{
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return std::nullopt;
    const qsizetype close = name.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return std::nullopt;
    return name.mid(open + 1, close - open - 1).trimmed();
}

ZuvValue emptyAnswer(bool all)
{
    if (all)
        return ZuvValue(zuvNewArray({ZuvValue(QString()), ZuvValue(QString()), ZuvValue(QString())}));
    return ZuvValue(" ");
}

} // namespace

ZuvTaxRuntime::ZuvTaxRuntime(ZuvRuntime& runtime, ReasonsLoader reasonsLoader, Lookup lookup)
    : m_runtime(runtime)
    , m_reasonsLoader(std::move(reasonsLoader))
    , m_lookup(std::move(lookup))
{}

ZuvValue ZuvTaxRuntime::answer(const ZuvList& row, bool all) const
{
    if (all)
        return ZuvValue(zuvNewArray(ZuvList(row.begin() + 1, row.end())));
    return row[2];
}

ZuvValue ZuvTaxRuntime::get(const ZuvValue& article, const ZuvValue& tariffGiven, const ZuvValue& allGiven)
{
    const ZuvValue allValue = allGiven.isNil() ? ZuvValue(false) : allGiven;
    if (!allValue.isLogical())
        throw ZuvError(QStringLiteral("GetPorKat lAll mora biti logički"));
    const bool all = allValue.logical();
    ZuvValue tariff = tariffGiven;
    if (tariff.isNil()) {
        const ZuvValue code = article.isNil() ? m_runtime.expression(QStringLiteral("SIFRA")) : article;
        tariff = m_lookup(alias(QStringLiteral("A_R_SIF")), conditions(code), QStringLiteral("Left(FAX,4)"));
    }
    if (!tariff.isText())
        throw ZuvError(QStringLiteral("GetPorKat tarifa mora biti tekst"));
    if (tariff.text().trimmed().isEmpty())
        return emptyAnswer(all);
    for (const ZuvList& row : m_rows)
        if (row[0] == tariff)
            return answer(row, all);
    const ZuvValue nameValue = m_lookup(alias(QStringLiteral("A_TB_SIF")), conditions(tariff), QStringLiteral("NAZIV"));
    if (!nameValue.isText())
        throw ZuvError(QStringLiteral("Nedostaje naziv tarifnog broja"));
    const QString name = nameValue.text();
    const ZuvList* match = nullptr;
    if (name.contains(QLatin1Char('#'))) {
        const QString marker = name.mid(name.lastIndexOf(QLatin1Char('#')) + 1).trimmed();
        if (!marker.isEmpty())
            for (const ZuvList& reason : catalog())
                if (zuvValueText(reason[0]).trimmed() == marker) {
                    match = &reason;
                    break;
                }
        if (!match && marker == QLatin1String("PDV-RS-OBJ")) {
            const ZuvValue category(categoryInParentheses(name).value_or(QStringLiteral("S")));
            if (!all)
                return category;
            m_rows.push_back(ZuvList{tariff, ZuvValue("PDV-RS-OBJ"), category,
                              ZuvValue("Prenos prava raspolaganja na novoizgradjenim objektima")});
            return answer(m_rows.back(), true);
        }
    } else {
        const qsizetype at = name.lastIndexOf(QStringLiteral("RS-"));
        const QString marker = at < 0 ? QString() : name.mid(at).trimmed();
        if (!marker.isEmpty())
            for (const ZuvList& reason : catalog())
                if (zuvValueText(reason[1]).trimmed().endsWith(marker)) {
                    match = &reason;
                    break;
                }
    }
    if (match) {
        const ZuvList& reason = *match;
        m_rows.push_back(ZuvList{tariff, ZuvValue(rightTrimmed(zuvValueText(reason[1]))), ZuvValue(rightTrimmed(zuvValueText(reason[4]))),
                          ZuvValue(rightTrimmed(zuvValueText(reason[2])))});
        return answer(m_rows.back(), all);
    }
    const std::optional<QString> category = categoryInParentheses(name);
    if (category && !all)
        return ZuvValue(*category);
    return emptyAnswer(all);
}

ZuvList ZuvTaxRuntime::snapshot() const
{
    ZuvList copies;
    for (const ZuvList& row : m_rows)
        copies.emplace_back(zuvNewArray(row));
    return copies;
}

const std::vector<ZuvList>& ZuvTaxRuntime::catalog()
{
    if (m_catalog)
        return *m_catalog;
    std::vector<ZuvList> rows;
    for (const ZuvValue& element : m_reasonsLoader()) {
        if (!element.isArray() || element.array()->items.size() != 7)
            throw ZuvError(QStringLiteral("Neispravan native niz poreskih razloga"));
        rows.push_back(element.array()->items);
    }
    m_catalog = std::move(rows);
    return *m_catalog;
}

QString ZuvTaxRuntime::alias(const QString& variable)
{
    const ZuvValue value = m_runtime.context().get(variable);
    if (!value.isText())
        throw ZuvError(QStringLiteral("Neispravna poreska tabela ") + variable);
    return value.text();
}

std::shared_ptr<ZuvTaxRuntime> registerZuvTaxRuntime(ZuvRuntime& runtime, ZuvTaxRuntime::ReasonsLoader reasonsLoader,
                                                     ZuvTaxRuntime::Lookup lookup)
{
    auto tax = std::make_shared<ZuvTaxRuntime>(runtime, std::move(reasonsLoader), std::move(lookup));
    std::weak_ptr<ZuvTaxRuntime> weak = tax;
    auto held = [weak]() {
        const auto tax = weak.lock();
        if (!tax)
            throw ZuvError(QStringLiteral("Poreske kategorije nisu dostupne"));
        return tax;
    };
    runtime.registerFunction(QStringLiteral("GETPORKAT"), [held](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() > 3)
            throw ZuvError(QStringLiteral("GetPorKat prima najviše tri argumenta"));
        return held()->get(a.arg(0), a.arg(1), a.arg(2));
    });
    runtime.registerFunction(QStringLiteral("RESETPORKAT"), [held](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() > 0)
            throw ZuvError(QStringLiteral("ResetPorKat ne prima argumente"));
        held()->reset();
        return ZuvValue();
    });
    if (!runtime.context().contains(QStringLiteral("A_TB_SIF")))
        runtime.context().setPublic(QStringLiteral("A_TB_SIF"), ZuvValue("S_TBR"));
    return tax;
}

QString zuvInvoiceUnavailableMessage()
{
    return QStringLiteral("Priprema eRačuna na radnoj stanici nije dostupna u ovoj verziji");
}

std::shared_ptr<ZuvInvoiceRuntime> registerZuvInvoiceRuntime(ZuvRuntime& runtime, std::function<void()> checkPreparationRight)
{
    auto invoices = std::make_shared<ZuvInvoiceRuntime>(std::move(checkPreparationRight));
    runtime.registerFunction(QStringLiteral("T_ERACUN"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        throw ZuvError(zuvInvoiceUnavailableMessage());
    });
    return invoices;
}

} // namespace zuv

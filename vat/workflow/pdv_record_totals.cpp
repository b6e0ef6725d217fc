#include "vat/workflow/pdv_record_totals.h"

#include "platform/decimal/zuv_decimal.h"
#include "vat/workflow/pdv_form_schema.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace zuv {

namespace {

// The places of every amount of a record: the dinar's two.
constexpr int kMoneyPlaces = 2;

struct RateRule
{
    QString vat;
    QString base;
    int percent;
};

// A total and its parts, each added (+1) or taken away (-1).
struct SumRule
{
    QString total;
    QList<std::pair<int, QString>> parts;
    bool notBelowZero = false;
};

class Checker
{
public:
    Checker(const QHash<QString, QString>& amounts, const QHash<QString, QString>& labels)
        : m_amounts(amounts)
        , m_labels(labels)
    {}

    std::optional<ZuvDecimal> at(const QString& path)
    {
        const auto it = m_amounts.constFind(path);
        if (it == m_amounts.constEnd() || it->trimmed().isEmpty())
            return std::nullopt;
        try {
            const ZuvDecimal value = ZuvDecimal::parse(it->trimmed());
            if (value.scale() > kMoneyPlaces && !m_tooPrecise.contains(path)) {
                m_tooPrecise.insert(path);
                m_problems.append({path, QStringLiteral("Iznos u polju %1 ima više decimala nego što polje prima (najviše %2): %3")
                                             .arg(label(path))
                                             .arg(kMoneyPlaces)
                                             .arg(it->trimmed())});
            }
            return value;
        } catch (const AppError&) {
            return std::nullopt; // not a figure: the form's own check says so
        }
    }
    QString label(const QString& path) const { return m_labels.value(path, path); }

    void rate(const RateRule& rule)
    {
        const std::optional<ZuvDecimal> base = at(rule.base);
        const std::optional<ZuvDecimal> vat = at(rule.vat);
        if (!vat && !base)
            return;
        const ZuvDecimal expected =
            (base.value_or(ZuvDecimal()) * ZuvDecimal::fromInteger(rule.percent)).divide(ZuvDecimal::fromInteger(100)).rounded(2);
        ZuvDecimal apart = vat.value_or(ZuvDecimal()) - expected;
        if (apart.sign() < 0)
            apart = -apart;
        if (apart.compareTo(ZuvDecimal::fromInteger(1)) < 0)
            return;
        m_problems.append({rule.vat, QStringLiteral("%1 iznosi %2, a %3 %4 × %5 % daje %6.")
                                         .arg(label(rule.vat), vat.value_or(ZuvDecimal()).toFixed(2), label(rule.base),
                                             base.value_or(ZuvDecimal()).toFixed(2), QString::number(rule.percent), expected.toFixed(2))});
    }

    void sum(const SumRule& rule)
    {
        const std::optional<ZuvDecimal> total = at(rule.total);
        if (!total)
            return;
        ZuvDecimal parts;
        QString named;
        for (const auto& [sign, path] : rule.parts) {
            const ZuvDecimal part = at(path).value_or(ZuvDecimal());
            parts = sign < 0 ? parts - part : parts + part;
            named += named.isEmpty() ? (sign < 0 ? QStringLiteral("− ") : QString()) : (sign < 0 ? QStringLiteral(" − ") : QStringLiteral(" + "));
            named += label(path);
        }
        const bool belowZero = rule.notBelowZero && parts.sign() < 0;
        const ZuvDecimal expected = belowZero ? ZuvDecimal() : parts;
        if (total->toFixed(2) == expected.toFixed(2))
            return;
        m_problems.append({rule.total, belowZero ? QStringLiteral("%1 iznosi %2, a %3 daje %4, manje od nule: %1 je tada 0.00.")
                                                       .arg(label(rule.total), total->toFixed(2), named, parts.toFixed(2))
                                                 : QStringLiteral("%1 iznosi %2, a %3 daje %4.")
                                                       .arg(label(rule.total), total->toFixed(2), named, parts.toFixed(2))});
    }

    // The VAT deducted lies between zero and the VAT it is deducted from.
    void bounded(const QString& deducted, const QString& vatNamed, const ZuvDecimal& limit)
    {
        const std::optional<ZuvDecimal> value = at(deducted);
        if (!value)
            return;
        const ZuvDecimal low = limit.sign() < 0 ? limit : ZuvDecimal();
        const ZuvDecimal high = limit.sign() < 0 ? ZuvDecimal() : limit;
        if (value->compareTo(low) >= 0 && value->compareTo(high) <= 0)
            return;
        m_problems.append({deducted, QStringLiteral("%1 iznosi %2, a sme biti od %3 do %4 (%5 iznosi %6).")
                                         .arg(label(deducted), value->toFixed(2), low.toFixed(2), high.toFixed(2), vatNamed, limit.toFixed(2))});
    }

    // Every other figure directly under `node` whose name matches `part` is a part of `total`.
    SumRule siblings(const QString& node, const QString& total, const QRegularExpression& part) const
    {
        SumRule rule{node + total, {}};
        QStringList names;
        for (auto it = m_amounts.constBegin(); it != m_amounts.constEnd(); ++it) {
            if (!it.key().startsWith(node) || it.key() == rule.total)
                continue;
            const QString name = it.key().mid(node.size());
            if (!name.contains(u'.') && part.match(name).hasMatch())
                names.append(name);
        }
        names.sort();
        for (const QString& name : names)
            rule.parts.append({1, node + name});
        return rule;
    }

    QStringList keys() const
    {
        QStringList keys = m_amounts.keys();
        keys.sort();
        return keys;
    }
    QList<PdvRecordProblem> problems() const { return m_problems; }
    void refuse(const QString& path, const QString& message) { m_problems.append({path, message}); }

private:
    const QHash<QString, QString>& m_amounts;
    const QHash<QString, QString>& m_labels;
    QSet<QString> m_tooPrecise;
    QList<PdvRecordProblem> m_problems;
};

// The rules of a form (pdv_form_schema.h) over a record's figures: each cell read under the key
// the record has for it (letter case and "Amount8" or "_8_Amount" as SEF writes them), else under
// the key a return writes it, which then holds nothing.
void formRules(Checker& check, const QString& kind, const QStringList& keys)
{
    QHash<QString, QString> pathOf; // position + column -> the record's key
    const auto cellKey = [](const PdvFormCell& c) { return c.kind + u'\x1f' + c.position + u'\x1f' + c.column; };
    for (const QString& key : keys)
        if (const std::optional<PdvFormCell> cell = pdvReturnCell(key))
            pathOf.insert(cellKey(*cell), key);
    const auto path = [&](const PdvFormCell& c) { return pathOf.value(cellKey(c), pdvReturnKey(c)); };
    for (const PdvFormRule& rule : pdvFormRules(kind)) {
        if (rule.kind == PdvFormRule::Kind::Rate) {
            check.rate({path(rule.cell), path(rule.terms.first().second), rule.percent});
            continue;
        }
        SumRule sum{path(rule.cell), {}, rule.notBelowZero};
        for (const auto& [sign, cell] : rule.terms)
            sum.parts.append({sign, path(cell)});
        check.sum(sum);
    }
}

// What the form's sums cannot tell: a decrease has rows of its own (1.6 and 10.4), so 1.1 and
// 10.1 are never below zero.
void increasesNotBelowZero(Checker& check, const QStringList& keys)
{
    static const QRegularExpression increase(QStringLiteral("^_(1_1|10_1)_"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& key : keys) {
        const QRegularExpressionMatch m = increase.match(key);
        if (!m.hasMatch())
            continue;
        const std::optional<ZuvDecimal> value = check.at(key);
        if (!value || value->sign() >= 0)
            continue;
        const QString decrease = m.captured(1) == u"1_1" ? QStringLiteral("1.6") : QStringLiteral("10.4");
        check.refuse(key, QStringLiteral("%1 iznosi %2, a ne sme biti manje od nule: smanjenje se iskazuje u polju %3.")
                              .arg(check.label(key), value->toFixed(2), decrease));
    }
}

// The refund asked (11.3) is at most the tax credit (11.2), and never below zero.
void refundWithinCredit(Checker& check, const QStringList& keys)
{
    QString refundKey;
    QString creditKey;
    for (const QString& key : keys) {
        if (key.compare(QLatin1String("_11_3_Amount"), Qt::CaseInsensitive) == 0)
            refundKey = key;
        if (key.compare(QLatin1String("_11_2_Amount"), Qt::CaseInsensitive) == 0)
            creditKey = key;
    }
    const std::optional<ZuvDecimal> refund = refundKey.isEmpty() ? std::nullopt : check.at(refundKey);
    if (!refund)
        return;
    const ZuvDecimal limit = creditKey.isEmpty() ? ZuvDecimal() : check.at(creditKey).value_or(ZuvDecimal());
    if (refund->sign() >= 0 && refund->compareTo(limit) <= 0)
        return;
    check.refuse(refundKey, QStringLiteral("%1 iznosi %2, a sme biti od 0.00 do %3 (%4).")
                                .arg(check.label(refundKey), refund->toFixed(2), limit.toFixed(2),
                                     creditKey.isEmpty() ? QStringLiteral("poreski kredit nije iskazan") : check.label(creditKey)));
}

} // namespace

QList<PdvRecordProblem> pdvRecordProblems(const QString& kind, const QHash<QString, QString>& amounts,
    const QHash<QString, QString>& labels)
{
    Checker check(amounts, labels);
    const QStringList keys = check.keys();
    if (kind == QLatin1String("PE")) {
        for (const char* money : {"BaseAmount20", "Vat20", "BaseAmount10", "Vat10", "TotalCalculatedVat"})
            check.at(QLatin1String(money));
        check.rate({QStringLiteral("Vat20"), QStringLiteral("BaseAmount20"), 20});
        check.rate({QStringLiteral("Vat10"), QStringLiteral("BaseAmount10"), 10});
        check.sum({QStringLiteral("TotalCalculatedVat"), {{1, QStringLiteral("Vat20")}, {1, QStringLiteral("Vat10")}}});
    } else if (kind == QLatin1String("ZE")) {
        static const QRegularExpression money(QStringLiteral("(BaseAmount|Vat|Amount)(20|10)$"), QRegularExpression::CaseInsensitiveOption);
        for (const QString& key : keys)
            if (money.match(key).hasMatch())
                check.at(key);
        for (const int percent : {20, 10}) {
            const QString p = QString::number(percent);
            check.rate({QStringLiteral("calculatedVat") + p, QStringLiteral("baseAmount") + p, percent});
            check.rate({QStringLiteral("prepaymentCalculatedVat") + p, QStringLiteral("prepaymentBaseAmount") + p, percent});
            check.rate({QStringLiteral("supplierTaxDebtorTurnover.increaseVat") + p,
                QStringLiteral("supplierTaxDebtorTurnover.increaseBaseAmount") + p, percent});
        }
    } else if (kind == QLatin1String("EPP")) {
        static const QRegularExpression money(QStringLiteral("(_Base|_Vat|^VatForImport\\..*|^VatPaidToFarmer\\..*)$"));
        for (const QString& key : keys)
            if (money.match(key).hasMatch())
                check.at(key);
        // Each turnover at a rate: every kind's VAT of its base, the totals the kinds together, the
        // VAT deducted no more than the VAT. A turnover is one by any figure of it, so that a
        // deduction sent without a base (or alone) is bounded all the same.
        static const QRegularExpression atRate(QStringLiteral("^(.*TurnoverAtRateOf(20|10)Percent\\.)([A-Za-z]+)_(Base|Vat)$"));
        QSet<QString> nodes;
        QSet<QString> rated;
        for (const QString& key : keys) {
            const QRegularExpressionMatch m = atRate.match(key);
            if (!m.hasMatch())
                continue;
            // A kind's VAT is of its base whichever of the two was sent: VAT without a base is VAT
            // of nothing. The deduction has no base of its own unless one is sent; its VAT is
            // bounded below.
            const QString kindAt = m.captured(1) + m.captured(3);
            if ((m.captured(4) == u"Base" || m.captured(3) != u"Deduction") && !rated.contains(kindAt)) {
                rated.insert(kindAt);
                check.rate({kindAt + QStringLiteral("_Vat"), kindAt + QStringLiteral("_Base"), m.captured(2).toInt()});
            }
            nodes.insert(m.captured(1));
        }
        QStringList ordered(nodes.begin(), nodes.end());
        ordered.sort();
        for (const QString& node : ordered) {
            check.sum(check.siblings(node, QStringLiteral("Total_Base"), QRegularExpression(QStringLiteral("_Base$"))));
            const SumRule vat = check.siblings(node, QStringLiteral("Total_Vat"), QRegularExpression(QStringLiteral("^(?!Deduction_).*_Vat$")));
            check.sum(vat);
            // The VAT the deduction is bounded by: the stated total, else its parts.
            ZuvDecimal limit;
            QString named = check.label(vat.total);
            if (const std::optional<ZuvDecimal> total = check.at(vat.total)) {
                limit = *total;
            } else if (!vat.parts.isEmpty()) {
                QStringList parts;
                for (const auto& [sign, part] : vat.parts) {
                    limit = limit + check.at(part).value_or(ZuvDecimal());
                    parts.append(check.label(part));
                }
                named = parts.join(QStringLiteral(" + "));
            }
            check.bounded(node + QStringLiteral("Deduction_Vat"), named, limit);
        }
        check.sum(check.siblings(QStringLiteral("VatForImport."), QStringLiteral("TotalPaidVat"),
            QRegularExpression(QStringLiteral("^PaidVatRate"))));
    } else if (kind == QLatin1String("PPP") || kind == QLatin1String("PPPDV")) {
        // Every figure a form has, its appendix's too for a saved return (a return's positions
        // read Appendix 2 only for 9.5).
        for (const QString& key : keys)
            if (const std::optional<PdvFormCell> cell = pdvReturnCell(key); cell && (cell->kind == u"PPP" || kind == u"PPP"))
                check.at(key);
        // An increase below zero is named before the totals it throws out; the refund after them,
        // as it is bounded by a total.
        increasesNotBelowZero(check, keys);
        if (kind == QLatin1String("PPP"))
            formRules(check, QStringLiteral("P2"), keys);
        formRules(check, QStringLiteral("PPP"), keys);
        refundWithinCredit(check, keys);
    }
    return check.problems();
}

QHash<QString, QString> pdvMissingReturnTotals(const QHash<QString, QString>& amounts)
{
    const auto cellKey = [](const PdvFormCell& c) { return c.kind + u'\x1f' + c.position + u'\x1f' + c.column; };
    QHash<QString, ZuvDecimal> values; // by cell
    for (auto it = amounts.constBegin(); it != amounts.constEnd(); ++it) {
        const std::optional<PdvFormCell> cell = pdvReturnCell(it.key());
        if (!cell)
            continue;
        try {
            values.insert(cellKey(*cell), ZuvDecimal::parse(it->trimmed()));
        } catch (const AppError&) {
            // Not a figure: the form's own check names it; as a term it counts as stated, 0.00.
            values.insert(cellKey(*cell), ZuvDecimal());
        }
    }
    QHash<QString, QString> made;
    for (const PdvFormRule& rule : pdvFormRules(QStringLiteral("PPP"))) {
        if (rule.kind != PdvFormRule::Kind::Total || values.contains(cellKey(rule.cell)))
            continue;
        ZuvDecimal sum;
        for (const auto& [sign, term] : rule.terms) {
            const ZuvDecimal part = values.value(cellKey(term));
            sum = sign < 0 ? sum - part : sum + part;
        }
        if (rule.notBelowZero && sum.sign() < 0)
            sum = ZuvDecimal();
        values.insert(cellKey(rule.cell), sum);
        made.insert(pdvReturnKey(rule.cell), sum.toFixed(kMoneyPlaces));
    }
    return made;
}

QHash<QString, QString> pdvRecordAmounts(const QJsonObject& document, const QString& prefix)
{
    QHash<QString, QString> amounts;
    for (auto it = document.begin(); it != document.end(); ++it) {
        const QString path = prefix + it.key();
        if (it.value().isObject())
            amounts.insert(pdvRecordAmounts(it.value().toObject(), path + u'.'));
        else if (it.value().isString())
            amounts.insert(path, it.value().toString());
        else if (it.value().isDouble())
            amounts.insert(path, QString::number(it.value().toDouble(), 'f', QLocale::FloatingPointShortest));
    }
    return amounts;
}

} // namespace zuv

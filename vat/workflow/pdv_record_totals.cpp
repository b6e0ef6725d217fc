#include "vat/workflow/pdv_record_totals.h"

#include "platform/decimal/zuv_decimal.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace zuv {

namespace {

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
};

class Checker
{
public:
    Checker(const QHash<QString, QString>& amounts, const QHash<QString, QString>& labels)
        : m_amounts(amounts)
        , m_labels(labels)
    {}

    std::optional<ZuvDecimal> at(const QString& path) const
    {
        const auto it = m_amounts.constFind(path);
        if (it == m_amounts.constEnd() || it->trimmed().isEmpty())
            return std::nullopt;
        try {
            return ZuvDecimal::parse(it->trimmed());
        } catch (const AppError&) {
            return std::nullopt; // not a figure: the form's own check says so
        }
    }
    QString label(const QString& path) const { return m_labels.value(path, path); }

    void rate(const RateRule& rule)
    {
        const std::optional<ZuvDecimal> vat = at(rule.vat);
        const std::optional<ZuvDecimal> base = at(rule.base);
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
        if (total->toFixed(2) == parts.toFixed(2))
            return;
        m_problems.append({rule.total, QStringLiteral("%1 iznosi %2, a %3 daje %4.")
                                           .arg(label(rule.total), total->toFixed(2), named, parts.toFixed(2))});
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

private:
    const QHash<QString, QString>& m_amounts;
    const QHash<QString, QString>& m_labels;
    QList<PdvRecordProblem> m_problems;
};

// A return's sales at a rate: each position's VAT of its base, 1.7 the sum of 1.1 to 1.5 less
// 1.6, and 1.10 the VAT of 1.7, 1.8 and 1.9 together.
void returnPositions(Checker& check, const QString& prefix)
{
    for (const int percent : {20, 10}) {
        const QString base = QStringLiteral("TaxableAmount%1").arg(percent);
        const QString vat = QStringLiteral("Vat%1").arg(percent);
        const auto position = [&](int n, const QString& what) { return prefix + QStringLiteral("_1_%1_").arg(n) + what; };
        for (int n = 1; n <= 9; ++n)
            check.rate({position(n, vat), position(n, base), percent});
        for (const QString& what : {base, vat}) {
            SumRule rule{position(7, what), {}};
            for (int n = 1; n <= 5; ++n)
                rule.parts.append({1, position(n, what)});
            rule.parts.append({-1, position(6, what)});
            check.sum(rule);
        }
        check.sum({position(10, vat), {{1, position(7, vat)}, {1, position(8, vat)}, {1, position(9, vat)}}});
    }
}

} // namespace

QList<PdvRecordProblem> pdvRecordProblems(const QString& kind, const QHash<QString, QString>& amounts,
    const QHash<QString, QString>& labels)
{
    Checker check(amounts, labels);
    if (kind == QLatin1String("PE")) {
        check.rate({QStringLiteral("Vat20"), QStringLiteral("BaseAmount20"), 20});
        check.rate({QStringLiteral("Vat10"), QStringLiteral("BaseAmount10"), 10});
        check.sum({QStringLiteral("TotalCalculatedVat"), {{1, QStringLiteral("Vat20")}, {1, QStringLiteral("Vat10")}}});
    } else if (kind == QLatin1String("ZE")) {
        for (const int percent : {20, 10}) {
            const QString p = QString::number(percent);
            check.rate({QStringLiteral("calculatedVat") + p, QStringLiteral("baseAmount") + p, percent});
            check.rate({QStringLiteral("prepaymentCalculatedVat") + p, QStringLiteral("prepaymentBaseAmount") + p, percent});
            check.rate({QStringLiteral("supplierTaxDebtorTurnover.increaseVat") + p,
                QStringLiteral("supplierTaxDebtorTurnover.increaseBaseAmount") + p, percent});
        }
    } else if (kind == QLatin1String("EPP")) {
        // Each turnover at a rate: every kind's VAT of its base, the totals the kinds together.
        static const QRegularExpression atRate(QStringLiteral("^(.*TurnoverAtRateOf(20|10)Percent\\.)([A-Za-z]+)_Base$"));
        QSet<QString> nodes;
        for (const QString& key : check.keys()) {
            const QRegularExpressionMatch m = atRate.match(key);
            if (!m.hasMatch())
                continue;
            check.rate({m.captured(1) + m.captured(3) + QStringLiteral("_Vat"), key, m.captured(2).toInt()});
            nodes.insert(m.captured(1));
        }
        QStringList ordered(nodes.begin(), nodes.end());
        ordered.sort();
        for (const QString& node : ordered) {
            check.sum(check.siblings(node, QStringLiteral("Total_Base"), QRegularExpression(QStringLiteral("_Base$"))));
            check.sum(check.siblings(node, QStringLiteral("Total_Vat"), QRegularExpression(QStringLiteral("^(?!Deduction_).*_Vat$"))));
        }
        check.sum(check.siblings(QStringLiteral("VatForImport."), QStringLiteral("TotalPaidVat"),
            QRegularExpression(QStringLiteral("^PaidVatRate"))));
    } else if (kind == QLatin1String("PPP") || kind == QLatin1String("PPPDV")) {
        check.sum(check.siblings(QStringLiteral("Appendix2."), QStringLiteral("TotalAmount"), QRegularExpression(QStringLiteral("Amount$"))));
        returnPositions(check, QString());
    }
    return check.problems();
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

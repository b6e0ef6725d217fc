#include "fiscal/receipts/fisk_receipt.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_number.h"
#include "ui/table/zuv_date_display.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>

namespace zuv {

namespace {

QString joinNonEmpty(const QString& a, const QString& b, const QString& separator)
{
    if (!a.isEmpty() && !b.isEmpty())
        return a + separator + b;
    return a.isEmpty() ? b : a;
}

} // namespace

QString fiskValueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

FiskReceipt::FiskReceipt(QJsonObject row)
    : m_row(std::move(row))
{
}

QString FiskReceipt::s(const char* name) const
{
    return fiskValueText(m_row.value(QLatin1StringView(name)));
}

QString FiskReceipt::tipText() const
{
    return fiskTipText(tip());
}

QString FiskReceipt::datumVreme() const
{
    const QString d = datum();
    const QString t = vreme();
    if (d.size() == 8) {
        const QString shown = d.mid(6, 2) + u'.' + d.mid(4, 2) + u'.' + d.left(4);
        return t.isEmpty() ? shown : shown + u' ' + t;
    }
    return joinNonEmpty(zuvDateTimeDisplay(d).trimmed(), t.trimmed(), QStringLiteral(" "));
}

QString FiskReceipt::dobavljac() const
{
    return joinNonEmpty(fpib().trimmed(), fnaziv().trimmed(), QStringLiteral(", "));
}

QList<QJsonObject> FiskReceipt::postingLinks() const
{
    QJsonValue links = m_row.value(QStringLiteral("posting_links"));
    if (links.isUndefined() && !rawJson().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(rawJson().toUtf8());
        if (doc.isObject())
            links = doc.object().value(QStringLiteral("posting_links"));
    }
    QList<QJsonObject> out;
    for (const QJsonValue& v : links.toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

QString FiskReceipt::postingDescription() const
{
    QStringList lines;
    for (const QJsonObject& link : postingLinks()) {
        const auto t = [&](const char* key) { return fiskValueText(link.value(QLatin1StringView(key))); };
        const QString app = t("app");
        QStringList parts{app == u"R" ? QStringLiteral("Robno") : app == u"F" ? QStringLiteral("Finansijsko")
                                                                               : QStringLiteral("Veza knjiženja")};
        if (!(t("vnal") + t("nalog")).trimmed().isEmpty())
            parts.append(QStringLiteral("Nalog: ") + t("vnal") + u'/' + t("nalog"));
        if (!(t("vrsta") + t("sifoj") + t("broj")).trimmed().isEmpty())
            parts.append(QStringLiteral("Dokument: ") + t("vrsta") + u' ' + t("sifoj") + u'/' + t("broj"));
        lines.append(parts.join(QStringLiteral(" · ")));
    }
    return lines.join(u'\n');
}

const QStringList& fiskLocalColumns()
{
    static const QStringList columns{"auto", "user_id", "oper_id", "firm_id", "id",     "pib",
                                     "jbkjs", "pfr",    "url",     "fpib",    "fnaziv", "brojac",
                                     "tip",  "iznos",   "vreme",   "datum",   "dt_last", "raw_json"};
    return columns;
}

QString fiskTipText(const QString& code)
{
    static const QHash<QString, QString> texts{
        {"PP", "Promet prodaja"},   {"PR", "Promet refundacija"},   {"KP", "Kopija prodaja"},
        {"KR", "Kopija refundacija"}, {"AP", "Avans prodaja"},       {"AR", "Avans refundacija"},
        {"RP", "Predračun prodaja"}, {"RR", "Predračun refundacija"}, {"OP", "Obuka prodaja"}};
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("-");
    return texts.value(trimmed.toUpper(), trimmed);
}

QString fiskPrettyJson(const QJsonValue& value)
{
    QJsonDocument doc;
    if (value.isObject())
        doc = QJsonDocument(value.toObject());
    else if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else
        return fiskValueText(value);
    // Qt indents by four; receipts are read by people, who get two.
    QString out;
    for (const QString& line : QString::fromUtf8(doc.toJson(QJsonDocument::Indented)).split(u'\n')) {
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u' ')
            ++lead;
        out += QString(lead / 2, u' ') + line.mid(lead) + u'\n';
    }
    out.chop(2);
    return out;
}

QString formatFiscalAmount(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString n = text;
    n.remove(u' ');
    if (n.contains(u',')) {
        n.remove(u'.');
        n.replace(u',', u'.');
    } else {
        static const QRegularExpression other(QStringLiteral("[^0-9.\\-]"));
        n.remove(other);
    }
    static const QRegularExpression number(QStringLiteral("^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!number.match(n).hasMatch())
        return trimmed;
    const ZuvNumber value = ZuvNumber::parse(n);
    QString fixed = value.round(2).fixed(2);
    if (fixed.startsWith(u'-'))
        fixed.remove(0, 1);
    // The sign of the amount itself, also when it rounds to zero.
    return (value.sign() < 0 ? QStringLiteral("-") : QString()) + salesDisplayMoney(fixed);
}

QString formatFiscalAmount(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return formatFiscalAmount(fiskValueText(value));
}

QString fiskVerificationHost()
{
    const QSettings settings;
    return settings.value(QStringLiteral("fisk/verification_host"), QStringLiteral("suf.purs.gov.rs")).toString().trimmed().toLower();
}

QString fiskVerificationPrefix()
{
    return QStringLiteral("https://") + fiskVerificationHost() + u'/';
}

bool isFiskVerificationLink(const QString& text)
{
    return text.trimmed().toLower().startsWith(fiskVerificationPrefix());
}

} // namespace zuv

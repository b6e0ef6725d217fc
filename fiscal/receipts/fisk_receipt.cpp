#include "fiscal/receipts/fisk_receipt.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/zuv_date_display.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>

#include <cmath>
#include <optional>

#include <mutex>

namespace zuv {

namespace {

QString joinNonEmpty(const QString& a, const QString& b, const QString& separator)
{
    if (!a.isEmpty() && !b.isEmpty())
        return a + separator + b;
    return a.isEmpty() ? b : a;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A plain decimal of at most two places ("-1234.5", what the server stores) written straight from
// its digits, as the exact reading below would write it; null for any other text. The list of
// receipts writes one amount for every row.
QString plainAmount(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    qsizetype i = negative ? 1 : 0;
    const qsizetype wholeStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const qsizetype wholeEnd = i;
    if (wholeEnd == wholeStart)
        return {};
    QStringView fraction;
    if (i < text.size()) {
        if (text[i] != u'.')
            return {};
        fraction = text.sliced(i + 1);
        if (fraction.isEmpty() || fraction.size() > 2)
            return {};
        for (const QChar c : fraction)
            if (!isDigit(c))
                return {};
    }
    qsizetype first = wholeStart;
    while (first + 1 < wholeEnd && text[first] == u'0')
        ++first;
    const QStringView whole = text.sliced(first, wholeEnd - first);
    bool zero = whole == u"0";
    for (const QChar c : fraction)
        zero = zero && c == u'0';
    QString out;
    out.reserve(whole.size() + whole.size() / 3 + 4);
    // A negative amount that is zero has no sign.
    if (negative && !zero)
        out.append(u'-');
    for (qsizetype k = 0; k < whole.size(); ++k) {
        if (k > 0 && (whole.size() - k) % 3 == 0)
            out.append(u' ');
        out.append(whole[k]);
    }
    out.append(u'.').append(fraction);
    for (qsizetype k = fraction.size(); k < 2; ++k)
        out.append(u'0');
    return out;
}

} // namespace

QString fiskValueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // The shortest decimal that reads back as the same number, in plain digits: 12.3 stays
        // "12.3" and 2.675 stays "2.675", as the sender wrote them.
        const double d = v.toDouble();
        if (std::abs(d) < 9e15 && d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

struct FiskReceipt::Data
{
    // A local row's values in column order; none for a receipt made of a JSON object.
    QStringList values;
    bool local = false;
    // A local row's JSON form is made once, on first use, whichever thread asks.
    mutable std::once_flag made;
    mutable QJsonObject row;
};

FiskReceipt::FiskReceipt(QJsonObject row)
{
    auto d = std::make_shared<Data>();
    d->row = std::move(row);
    m_d = std::move(d);
}

FiskReceipt FiskReceipt::fromLocalValues(QStringList values)
{
    values.resize(ColumnCount);
    auto d = std::make_shared<Data>();
    d->values = std::move(values);
    d->local = true;
    FiskReceipt receipt;
    receipt.m_d = std::move(d);
    return receipt;
}

const QJsonObject& FiskReceipt::row() const
{
    static const QJsonObject none;
    if (!m_d)
        return none;
    if (m_d->local)
        std::call_once(m_d->made, [d = m_d.get()] {
            // Every column is there, a NULL one as an empty text.
            const QStringList& columns = fiskLocalColumns();
            QJsonObject row;
            for (int i = 0; i < ColumnCount; ++i)
                row.insert(columns[i], d->values[i].isNull() ? QString() : d->values[i]);
            d->row = std::move(row);
        });
    return m_d->row;
}

QString FiskReceipt::field(Column column, const char* name) const
{
    if (!m_d)
        return {};
    if (m_d->local)
        return m_d->values[column];
    return fiskValueText(m_d->row.value(QLatin1StringView(name)));
}

QString FiskReceipt::s(const char* name) const
{
    if (!m_d)
        return {};
    if (m_d->local) {
        const QLatin1StringView key(name);
        const QStringList& columns = fiskLocalColumns();
        for (int i = 0; i < ColumnCount; ++i)
            if (columns[i] == key)
                return m_d->values[i];
        return {};
    }
    return fiskValueText(m_d->row.value(QLatin1StringView(name)));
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
        // Made in one piece: the list makes this for every receipt.
        QString shown;
        shown.reserve(11 + t.size());
        shown.append(QStringView(d).mid(6, 2)).append(u'.').append(QStringView(d).mid(4, 2)).append(u'.').append(QStringView(d).left(4));
        if (!t.isEmpty())
            shown.append(u' ').append(t);
        return shown;
    }
    return joinNonEmpty(zuvDateTimeDisplay(d).trimmed(), t.trimmed(), QStringLiteral(" "));
}

QString FiskReceipt::dobavljac() const
{
    return joinNonEmpty(fpib().trimmed(), fnaziv().trimmed(), QStringLiteral(", "));
}

QList<QJsonObject> FiskReceipt::postingLinks() const
{
    QJsonValue links(QJsonValue::Undefined);
    if (m_d && !m_d->local)
        links = m_d->row.value(QStringLiteral("posting_links"));
    if (links.isUndefined()) {
        // Only a text that names the key, as it is or through an escape, can hold links: most
        // receipts are not posted, and reading each one's JSON was most of showing a long list.
        const QString raw = rawJson();
        if (!raw.isEmpty() && (raw.contains(u"posting_links") || raw.contains(u"\\u"))) {
            const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8());
            if (doc.isObject())
                links = doc.object().value(QStringLiteral("posting_links"));
        }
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
    // In the order of FiskReceipt::Column.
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
    // The stored codes are upper case without blanks: then no copy is made to look them up.
    const auto exact = texts.constFind(code);
    if (exact != texts.constEnd())
        return *exact;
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
    if (QString plain = plainAmount(text); !plain.isNull())
        return plain;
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
    std::optional<ZuvNumber> read;
    try {
        read = ZuvNumber::parse(n);
    } catch (const ZuvNumberError&) {
        // More digits than an amount can hold: shown as it came, like any text that is no number.
        return trimmed;
    }
    const ZuvNumber& value = *read;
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

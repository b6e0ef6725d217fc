#include "zeva/zeva_editor_items.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

namespace {

// The value under key, or under its alternative when the key is missing or null.
QJsonValue either(const QJsonObject& o, const char* key, const char* alternative)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isUndefined() || v.isNull() ? o.value(QLatin1StringView(alternative)) : v;
}

QString jsonText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A text as a JSON string, quotes included.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

std::optional<ZevaExtraColumn> ZevaExtraColumn::fromJson(const QJsonObject& o)
{
    ZevaExtraColumn c;
    c.name = jsonText(either(o, "name", "naziv")).trimmed();
    if (c.name.isEmpty())
        return std::nullopt;
    c.source = jsonText(either(o, "source", "izvor")).trimmed();
    const QJsonValue length = either(o, "length", "duzina");
    bool ok = false;
    const int n = length.isDouble() && length.toDouble() == double(length.toInt()) ? (ok = true, length.toInt())
                                                                                   : length.toString().trimmed().toInt(&ok);
    c.length = ok ? n : 20;
    return c;
}

QJsonObject ZevaExtraColumn::toJson() const
{
    return {{"name", name}, {"source", source}, {"length", length}};
}

ZevaItemExtraSettings ZevaItemExtraSettings::fromJson(const QJsonValue& value)
{
    ZevaItemExtraSettings s;
    if (!value.isObject())
        return s;
    const QJsonObject o = value.toObject();
    s.buyerCode = o.value(QStringLiteral("buyer_code")) == QJsonValue(true) || o.value(QStringLiteral("sifra_kupca")) == QJsonValue(true);
    if (const QString source = jsonText(either(o, "buyer_code_source", "sifra_kupca_source")).trimmed(); !source.isEmpty())
        s.buyerCodeSource = source;
    for (const QJsonValue& c : either(o, "columns", "kolone").toArray()) {
        if (!c.isObject())
            continue;
        if (const auto column = ZevaExtraColumn::fromJson(c.toObject()))
            s.columns.append(*column);
    }
    return s;
}

namespace zevaExcise {

const QStringList& categories()
{
    static const QStringList c{QString(), QStringLiteral("Duvan"), QStringLiteral("Kafa"), QStringLiteral("Alkohol"),
                               QStringLiteral("Naftni derivati"), QStringLiteral("Nikotinski proizvodi")};
    return c;
}

QStringList packagingFor(const QString& category)
{
    if (category.trimmed() == u"Duvan")
        return {QStringLiteral("Paleta"), QStringLiteral("Box"), QStringLiteral("Masterkejs"), QStringLiteral("Paklica")};
    return {};
}

bool brandAllowed(const QString& category)
{
    // No category of the firm's list allows a brand code yet.
    Q_UNUSED(category);
    return false;
}

QString checkItem(int n, const QString& category, const QString& packaging, const QString& brand)
{
    const QString c = category.trimmed();
    if (!c.isEmpty() && !categories().contains(c))
        return QStringLiteral("Stavka %1: izaberite akciznu kategoriju iz liste ili ostavite prazno.").arg(n);
    const QStringList types = packagingFor(c);
    const QString p = c.isEmpty() ? QString() : packaging.trimmed();
    if (!types.isEmpty() && !types.contains(p))
        return QStringLiteral("Stavka %1: za akciznu kategoriju %2 izaberite Tip pakovanja iz liste.").arg(n).arg(category);
    const QString b = c.isEmpty() ? QString() : brand.trimmed();
    if (!brandAllowed(c) && !b.isEmpty())
        return QStringLiteral("Stavka %1: Šifra robne marke nije dozvoljena za izabranu akciznu kategoriju.").arg(n);
    return {};
}

} // namespace zevaExcise

QString zevaExtraValueForColumn(const QString& name, const QString& value)
{
    const QString n = name.trimmed();
    QString v = value;
    const auto dropLeadingBlanks = [](QString& t) {
        qsizetype i = 0;
        while (i < t.size() && t[i].isSpace())
            ++i;
        t = t.mid(i);
    };
    dropLeadingBlanks(v);
    if (!n.isEmpty() && v.startsWith(n, Qt::CaseInsensitive)) {
        v = v.mid(n.size());
        dropLeadingBlanks(v);
    }
    return v;
}

QString zevaExtraPropsJson(const QList<ZevaExtraColumn>& columns, const QMap<QString, QString>& values)
{
    // Written by hand so that the entries keep the columns' order.
    QByteArray out = "{";
    bool first = true;
    for (const ZevaExtraColumn& c : columns) {
        const QString name = c.name.trimmed();
        if (name.isEmpty())
            continue;
        if (!first)
            out += ',';
        first = false;
        out += jsonString(name) + ':' + jsonString(values.value(name).trimmed());
    }
    out += '}';
    return QString::fromUtf8(out);
}

QMap<QString, QString> zevaExtraPropsFrom(const QList<ZevaExtraColumn>& columns, const QVariant& value)
{
    QVariantMap map;
    if (value.typeId() == QMetaType::QVariantMap) {
        map = value.toMap();
    } else if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
        if (doc.isObject())
            map = doc.object().toVariantMap();
    }
    QMap<QString, QString> values;
    for (const ZevaExtraColumn& c : columns) {
        const QString name = c.name.trimmed();
        if (name.isEmpty())
            continue;
        QString found;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.key().toLower() == name.toLower()) {
                found = it.value().isNull() ? QString() : it.value().toString();
                break;
            }
        }
        values.insert(name, found);
    }
    return values;
}

} // namespace zuv

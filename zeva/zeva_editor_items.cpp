/*
 * Carries the firm's extra item settings, the excise rules and an item's extra values between
 * their stored forms (JSON, INI text) and the structs the editor uses. Goods options start as
 * built-in defaults, zevaLoadGoodsOptions lays the device's INI over them, and the resulting
 * object then judges each item in checkItem. The zevaExcise functions ask the defaults alone, so
 * the INI does not reach them. Reading is lenient: a bad part is dropped or falls back to a
 * default, and no error is reported.
 */
#include "zeva/zeva_editor_items.h"

#include "platform/sef_units.h"
#include "zeva/zeva_broj_mask.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

namespace {

// The value under key, or under its alternative when the key is missing or null.
QJsonValue either(const QJsonObject& o, const char* key, const char* alternative)
{
    // Only a missing or null value falls through. An empty text under the first key still wins, so
    // {"name": "", "naziv": "Rok"} reads as unnamed.
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isUndefined() || v.isNull() ? o.value(QLatin1StringView(alternative)) : v;
}

// Null, arrays and objects give empty text, which the callers treat as not set. A number becomes
// its shortest form within 15 digits, so 12.0 gives "12".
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
    // The text is wrapped in a one-element array so that Qt does the escaping; the compact form
    // ["a"] then loses its first and last byte, the brackets.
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
    // A whole number or its text is accepted. For 7.5 toInt() gives 0, the comparison fails,
    // toString() of a number is empty, and the length ends as 20. A 0 or negative length passes
    // here and is replaced only in namedColumns.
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
    // Only a JSON true counts, the text "true" does not. Both keys are tested instead of using
    // either(), so a false under the first does not hide a true under the second.
    s.buyerCode = o.value(QStringLiteral("buyer_code")) == QJsonValue(true) || o.value(QStringLiteral("sifra_kupca")) == QJsonValue(true);
    if (const QString source = jsonText(either(o, "buyer_code_source", "sifra_kupca_source")).trimmed(); !source.isEmpty())
        s.buyerCodeSource = source;
    // toArray() of anything but an array is empty, so a wrongly shaped value simply yields no
    // columns.
    for (const QJsonValue& c : either(o, "columns", "kolone").toArray()) {
        if (!c.isObject())
            continue;
        if (const auto column = ZevaExtraColumn::fromJson(c.toObject()))
            s.columns.append(*column);
    }
    return s;
}

QList<ZevaExtraColumn> ZevaItemExtraSettings::namedColumns() const
{
    QList<ZevaExtraColumn> kept;
    // The loop variable is a copy, so trimming and the length default leave the stored columns
    // untouched.
    for (ZevaExtraColumn c : columns) {
        c.name = c.name.trimmed();
        if (c.name.isEmpty())
            continue;
        c.source = c.source.trimmed();
        if (c.length <= 0)
            c.length = 20;
        kept.append(c);
    }
    return kept;
}

QJsonObject ZevaItemExtraSettings::toJson() const
{
    QJsonArray written;
    for (const ZevaExtraColumn& c : namedColumns())
        written.append(c.toJson());
    const QString source = buyerCodeSource.trimmed();
    return {{"buyer_code", buyerCode}, {"buyer_code_source", source.isEmpty() ? QStringLiteral("partija") : source}, {"columns", written}};
}

// The brand table stays empty, so no category allows a brand code until an INI says so. Only Duvan
// has a packaging list here; the other categories take any packaging text.
ZevaGoodsOptions ZevaGoodsOptions::defaults()
{
    ZevaGoodsOptions o;
    for (const SefUnit& u : sefDispatchUnits())
        o.units.append(u.zuv);
    o.categories = {QString(), QStringLiteral("Duvan"), QStringLiteral("Kafa"), QStringLiteral("Alkohol"),
                    QStringLiteral("Naftni derivati"), QStringLiteral("Nikotinski proizvodi")};
    o.packaging.insert(QStringLiteral("Duvan"),
                       {QStringLiteral("Paleta"), QStringLiteral("Box"), QStringLiteral("Masterkejs"), QStringLiteral("Paklica")});
    return o;
}

namespace {

// There is no quoting: "Boca 0,5" becomes "Boca 0" and "5". A blank value gives an empty list,
// which applyIni takes as not given.
QStringList splitIniList(const QString& value)
{
    QStringList out;
    for (const QString& piece : value.split(u','))
        if (const QString t = piece.trimmed(); !t.isEmpty())
            out.append(t);
    return out;
}

// A category as a section name: upper case, every run of other characters than A-Z and 0-9 as
// one "_", none at either end ("Alkohol (jaka pića)" gives ALKOHOL_JAKA_PI_A).
QString sectionName(const QString& category)
{
    QString out;
    bool gap = false;
    for (const QChar c : category.trimmed().toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            // The "_" is written only when another kept character follows, which is why none ends
            // the name; the isEmpty() test keeps one from starting it.
            if (gap && !out.isEmpty())
                out += u'_';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

} // namespace

void ZevaGoodsOptions::applyIni(const QString& text)
{
    const ZevaIni ini = zevaParseIni(text, ZevaIniBareLines::ToList);
    const auto list = [&](const QStringList& sections, const QStringList& keys) { return splitIniList(zevaIniValue(ini, sections, keys)); };
    const QStringList iniUnits = list({"JM", "JEDINICE_MERE", "ROBA_JM"}, {"lista", "values", "jm", "jedinice", "jedinice_mere"});
    const QStringList iniCategories = list({"AKCIZA", "AKCIZNE_KATEGORIJE", "AKCIZE", "AKCIZNA_KATEGORIJA"}, {"kategorije", "lista", "values", "akcize"});
    // Without a list in the INI the built-in categories are examined, not those this object holds;
    // mid(1) skips the empty choice, which has no section.
    const QStringList examined = iniCategories.isEmpty() ? defaults().categories.mid(1) : iniCategories;
    QHash<QString, QStringList> packagingFound;
    QHash<QString, bool> brandFound;
    for (const QString& c : examined) {
        const QString n = sectionName(c);
        // Earlier names take precedence over later ones. Some forms use the normalised name and
        // others the category as written, so "Naftni derivati" is found under
        // AKCIZA_NAFTNI_DERIVATI and under AKCIZA:Naftni derivati.
        const QStringList sections{QStringLiteral("AKCIZA_") + n,
                                   QStringLiteral("AKCIZA:") + c,
                                   QStringLiteral("AKCIZA.") + n,
                                   QStringLiteral("AKCIZNA_KATEGORIJA_") + n,
                                   QStringLiteral("AKCIZNA_KATEGORIJA:") + c,
                                   QStringLiteral("AKCIZNA_KATEGORIJA.") + c};
        if (const QStringList types = list(sections, {"tipovi_pakovanja", "tip_pakovanja", "pakovanja", "lista"}); !types.isEmpty())
            packagingFound.insert(c.trimmed(), types);
        // Any value other than a lone "*" is recorded as false, so it can also withdraw a
        // permission; a missing or empty one leaves the earlier rule.
        if (const QString b = zevaIniValue(ini, sections, {"sifra_robne_marke", "robna_marka", "marka"}); !b.isEmpty())
            brandFound.insert(c.trimmed(), b.trimmed() == u"*");
    }
    // Everything is applied at once, after the whole file was read.
    if (!iniUnits.isEmpty())
        units = iniUnits;
    // splitIniList drops empty entries, so the empty choice has to be put back in front.
    if (!iniCategories.isEmpty())
        categories = QStringList{QString()} + iniCategories;
    // Only the categories found are replaced. Entries of a category no longer listed remain, but
    // checkItem refuses that category before looking at them.
    for (auto it = packagingFound.begin(); it != packagingFound.end(); ++it)
        packaging.insert(it.key(), it.value());
    for (auto it = brandFound.begin(); it != brandFound.end(); ++it)
        brand.insert(it.key(), it.value());
}

QStringList ZevaGoodsOptions::packagingFor(const QString& category) const
{
    // An unknown category gives an empty list, which checkItem reads as no restriction. The lookup
    // is case-sensitive.
    return packaging.value(category.trimmed());
}

bool ZevaGoodsOptions::brandAllowed(const QString& category) const
{
    return brand.value(category.trimmed(), false);
}

// Returns the first fault only, in the order category, packaging, brand. Comparisons are trimmed
// but exact in case, so "duvan" is refused where "Duvan" is listed.
QString ZevaGoodsOptions::checkItem(int n, const QString& category, const QString& packagingText, const QString& brandText) const
{
    const QString c = category.trimmed();
    if (!c.isEmpty() && !categories.contains(c))
        return QStringLiteral("Stavka %1: izaberite akciznu kategoriju iz liste ili ostavite prazno.").arg(n);
    const QStringList types = packagingFor(c);
    // Without a category, leftover packaging and brand texts count as blank and cannot cause a
    // fault.
    const QString p = c.isEmpty() ? QString() : packagingText.trimmed();
    if (!types.isEmpty() && !types.contains(p))
        return QStringLiteral("Stavka %1: za akciznu kategoriju %2 izaberite Tip pakovanja iz liste.").arg(n).arg(category);
    const QString b = c.isEmpty() ? QString() : brandText.trimmed();
    if (!brandAllowed(c) && !b.isEmpty())
        return QStringLiteral("Stavka %1: Šifra robne marke nije dozvoljena za izabranu akciznu kategoriju.").arg(n);
    return {};
}

ZevaGoodsOptions zevaLoadGoodsOptions()
{
    ZevaGoodsOptions options = ZevaGoodsOptions::defaults();
    QFile file(zevaDeviceIniPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return options;
    // The decoder is used because it remembers invalid bytes; QString::fromUtf8 would replace them
    // silently. hasError() means something only after decode(), and one bad sequence discards the
    // whole file.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (!utf8.hasError())
        options.applyIni(text);
    return options;
}

namespace zevaExcise {

const QStringList& categories()
{
    // Built once and kept for the life of the program, so the returned reference stays valid.
    static const QStringList c = ZevaGoodsOptions::defaults().categories;
    return c;
}

QStringList packagingFor(const QString& category)
{
    return ZevaGoodsOptions::defaults().packagingFor(category);
}

bool brandAllowed(const QString& category)
{
    return ZevaGoodsOptions::defaults().brandAllowed(category);
}

QString checkItem(int n, const QString& category, const QString& packaging, const QString& brand)
{
    return ZevaGoodsOptions::defaults().checkItem(n, category, packaging, brand);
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
    // The name is cut once and without looking for a word boundary: for "Serija", "Serijal" gives
    // "l". Blanks at the end of the value stay.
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
    // A flag instead of an index decides the comma, because unnamed columns are skipped and the
    // first one written need not be the first in the list.
    bool first = true;
    for (const ZevaExtraColumn& c : columns) {
        const QString name = c.name.trimmed();
        if (name.isEmpty())
            continue;
        if (!first)
            out += ',';
        first = false;
        // A column without a value is still written, as empty text. The lookup uses the trimmed
        // name in its exact case, the form of key zevaExtraPropsFrom produces.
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
        // Text that does not parse, or is not an object, leaves the map empty; every named column
        // then still gets an entry with empty text.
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
        // The map is walked in key order and the first match wins, so "SERIJA" is taken before
        // "serija". Keys that match no column are dropped.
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

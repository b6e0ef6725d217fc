/*
 * Builds the one header entry that tells which order and which document an e-invoice is linked to.
 * Each half is added only when its required fields are all non-blank, and with neither half the
 * map stays empty. The names of document kinds come from a table that the second function pairs up
 * from two settings.
 */
#include "erac/register/erac_zuv_links.h"

#include <QRegularExpression>
#include <QStringList>

namespace zuv {

namespace {

// The first entry whose key, upper-cased, is the name; its value as stored (not trimmed).
QString linkValue(const QVariantMap& raw, const QString& name)
{
    // The name must be passed in upper case. The map iterates in key order, so if both "APP" and
    // "app" exist, the upper-case one wins.
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (it.key().toUpper() == name)
            return it.value().isNull() ? QString() : it.value().toString();
    return {};
}

} // namespace

QMap<QString, QString> eracZuvLinks(const QVariantMap& raw, const QHash<QString, QString>& documentNames)
{
    const QString app = linkValue(raw, QStringLiteral("APP"));
    const QString vnal = linkValue(raw, QStringLiteral("VNAL"));
    const QString nalog = linkValue(raw, QStringLiteral("NALOG"));
    const QString vrsta = linkValue(raw, QStringLiteral("VRSTA"));
    const QString sifoj = linkValue(raw, QStringLiteral("SIFOJ"));
    const QString broj = linkValue(raw, QStringLiteral("BROJ"));
    QStringList parts;
    // Trimming serves only the blank test; the text shown keeps the values as stored.
    if (!vnal.trimmed().isEmpty() && !nalog.trimmed().isEmpty()) {
        // Only the exact letters name the application; anything else is an order of the program.
        const QString label = app == u"F" ? QStringLiteral("Finansijsko") : app == u"R" ? QStringLiteral("Robno") : QStringLiteral("ZUV");
        parts.append(label + QStringLiteral(" nalog: ") + vnal + u'/' + nalog);
    }
    if (!vrsta.trimmed().isEmpty() && !sifoj.trimmed().isEmpty() && !broj.trimmed().isEmpty()) {
        // The lookup takes the letter exactly as stored, so a padded or lower-case one finds no
        // name and is shown alone.
        const QString name = documentNames.value(vrsta);
        const QString kind = name.trimmed().isEmpty() ? vrsta : u'(' + vrsta + QStringLiteral(") \u2013 ") + name;
        parts.append(QStringLiteral("dokument: OJ: ") + sifoj + QStringLiteral(", Vrsta: ") + kind + QStringLiteral(", Broj: ") + broj);
    }
    if (parts.isEmpty())
        return {};
    return {{QStringLiteral("Veza sa ZUV-om"), parts.join(QStringLiteral(",   "))}};
}

QHash<QString, QString> eracDocumentNamesFromIni(const QHash<QString, QString>& values)
{
    const QString codes = values.value(QStringLiteral("OZNAKE_DOKUMENATA"));
    // Text between the quoted parts is ignored, so commas and spaces there don't matter. An empty
    // pair of quotes still matches and holds its place, keeping later names aligned with their
    // letters.
    static const QRegularExpression quoted(QStringLiteral("['\"]([^'\"]*)['\"]"));
    QStringList names;
    for (auto it = quoted.globalMatch(values.value(QStringLiteral("NAZIVI_DOKUMENATA"))); it.hasNext();)
        names.append(it.next().captured(1));
    QHash<QString, QString> out;
    // Stops at the shorter of the two lists, and a repeated letter keeps its last name.
    for (qsizetype i = 0; i < codes.size() && i < names.size(); ++i)
        out.insert(QString(codes[i]), names[i]);
    return out;
}

} // namespace zuv

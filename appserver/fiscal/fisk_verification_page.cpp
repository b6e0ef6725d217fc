#include "appserver/fiscal/fisk_verification_page.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace zuv::appserver {

// What the tax authority's verification page shows: every element with an id and its text up to
// the next tag. One pass over the page; the ids gather in a sorted map (a repeated id keeps its
// last text) that becomes the JSON object whole, since inserting into a QJsonObject one id at a
// time moves every later key and a page of a hundred thousand ids took seconds.
QJsonObject parseVerificationPage(const QString& html)
{
    static const QRegularExpression pfrPattern(QStringLiteral("^[A-Z0-9]{8}-[A-Z0-9]{8}-[0-9]+$"));
    QVariantMap ids;
    QString pfr;
    qsizetype at = html.indexOf(u'<');
    while (at >= 0) {
        const qsizetype end = html.indexOf(u'>', at);
        if (end < 0)
            break;
        const QStringView tag = QStringView(html).mid(at, end - at);
        const qsizetype next = html.indexOf(u'<', end);
        qsizetype idAt = tag.indexOf(u" id=\"");
        if (idAt >= 0) {
            idAt += 5;
            const qsizetype idEnd = tag.indexOf(u'"', idAt);
            const QString value = html.mid(end + 1, (next < 0 ? html.size() : next) - end - 1).trimmed();
            if (idEnd > idAt && !value.isEmpty()) {
                ids.insert(tag.mid(idAt, idEnd - idAt).toString(), value);
                if (pfr.isEmpty() && pfrPattern.match(value).hasMatch())
                    pfr = value;
            }
        }
        at = next;
    }
    const QJsonObject data = QJsonObject::fromVariantMap(ids);
    const bool exists = !pfr.isEmpty();
    QJsonObject reply{{"ok", exists}, {"exists", exists}, {"data", data}, {"pfr", pfr}, {"broj_racuna", pfr}};
    // The receipt's members under the names every reader of verified data knows.
    for (const char* key : {"id_kupca", "fpib", "fnaziv", "brojac", "tip", "za_uplatu", "datum", "vreme", "journal"})
        if (data.contains(QLatin1StringView(key)))
            reply.insert(QLatin1StringView(key), data.value(QLatin1StringView(key)));
    if (!exists)
        reply.insert(QStringLiteral("error"), QStringLiteral("Stranica ne sadrži podatke fiskalnog računa."));
    return reply;
}

} // namespace zuv::appserver

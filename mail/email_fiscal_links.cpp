/*
 * Finds receipt links in mail text and puts what a receipt says about its buyer, date and
 * acceptance into words. Candidates cut from the text are normalised, passed through
 * isFiscalEmailUrl and then reduced to one of each, so the address check is made on the form that
 * is returned. The buyer functions build on one another: emailFiscalContext shows a PIB only when
 * emailBuyerIsPib agrees. Apart from a step counter kept per thread, no call leaves state for the
 * next.
 */
#include "mail/email_fiscal_links.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace zuv::mail {

namespace {

thread_local qint64 tLinkSteps = 0;

struct HostSetting
{
    QString name;
    // -1 is also what QUrl::port() gives for a link without a port, so the two can be compared
    // directly.
    int port = -1;
};

HostSetting hostSetting(const QString& setting)
{
    const QString lower = setting.trimmed().toLower();
    const qsizetype colon = lower.lastIndexOf(u':');
    bool digits = false;
    const int port = colon > 0 ? lower.mid(colon + 1).toInt(&digits) : 0;
    if (digits && port > 0)
        return {lower.left(colon), port};
    return {lower, -1};
}

} // namespace

bool isFiscalEmailUrl(const QUrl& url, const QString& host)
{
    const HostSetting site = hostSetting(host);
    // With 8443 in the setting, a link without a port yields -1 and is refused, and so is one on
    // 443.
    const bool port = site.port == -1 ? (url.port() == -1 || url.port() == 443) : url.port() == site.port;
    return url.isValid() && url.scheme() == u"https" && url.host().toLower() == site.name && url.userInfo().isEmpty() && port;
}

QStringList fiscalEmailUrls(const QString& text, const QString& host)
{
    QString t = text;
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&#38;"), QStringLiteral("&")).replace(QStringLiteral("&#x26;"), QStringLiteral("&"));
    // The pattern fixes only how a run begins, so a longer host name starting with the same
    // letters is caught too; isFiscalEmailUrl drops it later by comparing the whole host.
    const QRegularExpression run(QStringLiteral("https?://") + QRegularExpression::escape(host) + QStringLiteral("[^\\s<>\"']*"),
                                 QRegularExpression::CaseInsensitiveOption);
    // Punctuation of the sentence around a link sticks to the run: "?vl=abc)." becomes "?vl=abc".
    static const QRegularExpression trailing(QStringLiteral("[),.;]+$"));
    QStringList out;
    for (auto it = run.globalMatch(t); it.hasNext();) {
        QString candidate = it.next().captured(0);
        candidate.remove(trailing);
        QUrl url(candidate, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        // A plain http link is raised to https only when the setting names no port. An explicit
        // port 80 is cleared with it, or the port check below would refuse the link.
        if (url.scheme().toLower() == u"http" && url.host().toLower() == hostSetting(host).name && url.userInfo().isEmpty()
            && hostSetting(host).port == -1 && (url.port() == -1 || url.port() == 80)) {
            url.setScheme(QStringLiteral("https"));
            url.setPort(-1);
        }
        url.setScheme(url.scheme().toLower());
        url.setHost(url.host().toLower());
        if (!isFiscalEmailUrl(url, host))
            continue;
        out.append(url.toString(QUrl::FullyEncoded));
    }
    return fiscalEmailLinksOnce(out);
}

QStringList fiscalEmailLinksOnce(const QStringList& links)
{
    // The links kept are looked up in a hash, not scanned: a mail may carry a hundred thousand.
    QSet<QString> kept;
    kept.reserve(links.size());
    QStringList out;
    for (const QString& link : links) {
        // Counted for repeats as well: three links of which two are equal add 3.
        ++tLinkSteps;
        if (!kept.contains(link)) {
            kept.insert(link);
            out.append(link);
        }
    }
    return out;
}

qint64 fiscalEmailLinkSteps() { return tLinkSteps; }

bool emailBuyerIsPib(const FiscalBuyerIdentity& identity)
{
    // \z is the very end of the text; $ would also match before a final line break.
    static const QRegularExpression nine(QStringLiteral("^[0-9]{9}\\z"));
    return nine.match(identity.pib).hasMatch()
           && (identity.typeCode.isEmpty() || identity.typeCode == u"10" || identity.typeCode == u"12");
}

QString emailBuyerProblem(const FiscalBuyerIdentity& identity)
{
    if (identity.raw.isEmpty())
        return QStringLiteral("Nedostaje identifikacija kupca — nema PIB-a.");
    // Quotes the raw text, because the type code can be the reason: "11:101234569" has nine digits
    // and is still refused.
    if (!emailBuyerIsPib(identity))
        return QStringLiteral("Identifikacija kupca „%1“ nije PIB od 9 cifara.").arg(identity.raw);
    static const QRegularExpression five(QStringLiteral("^[0-9]{5}\\z"));
    if (!identity.jbkjs.isEmpty() && !five.match(identity.jbkjs).hasMatch())
        return QStringLiteral("Neispravan JBKJS „%1“; PIB: %2.").arg(identity.jbkjs, identity.pib);
    return {};
}

std::optional<QDateTime> emailReceiptMoment(const QJsonObject& receipt)
{
    const QString iso = receipt.value(QStringLiteral("pfr_vreme")).toObject().value(QStringLiteral("iso")).toString();
    if (!iso.isEmpty()) {
        QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!moment.isValid())
            moment = QDateTime::fromString(iso, Qt::ISODate);
        if (moment.isValid())
            return moment;
        // An iso text that can't be read ends the search; datum is tried only when iso is missing
        // or empty.
        return std::nullopt;
    }
    const QDate day = QDate::fromString(receipt.value(QStringLiteral("datum")).toString().trimmed(), QStringLiteral("yyyyMMdd"));
    if (!day.isValid())
        return std::nullopt;
    const QTime time = QTime::fromString(receipt.value(QStringLiteral("vreme")).toString().trimmed(), QStringLiteral("HH:mm:ss"));
    // A missing or unreadable time counts as midnight, so the date is not lost.
    return QDateTime(day, time.isValid() ? time : QTime(0, 0));
}

QString emailFiscalContext(const QVariantMap& item)
{
    if (item.value(QStringLiteral("kind")).toString() != u"FISK")
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(item.value(QStringLiteral("document_json")).toString().toUtf8(), &error);
    // Stored text that is not a JSON object gives an empty line, not an error.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject receipt = doc.object();
    const FiscalBuyerIdentity identity = FiscalBuyerIdentity::read(receipt);
    QString line = QStringLiteral("ID kupca: ") + (identity.raw.isEmpty() ? QStringLiteral("nije upisan") : identity.raw);
    line += QStringLiteral(" • PIB: ") + (emailBuyerIsPib(identity) ? identity.pib : QStringLiteral("nije potvrđen"));
    if (!identity.jbkjs.isEmpty())
        line += QStringLiteral(" • JBKJS: ") + identity.jbkjs;
    if (const std::optional<QDateTime> moment = emailReceiptMoment(receipt))
        line += QStringLiteral(" • Datum računa: ") + moment->date().toString(QStringLiteral("dd.MM.yyyy."));
    const QJsonObject acceptance = receipt.value(QStringLiteral("email_acceptance")).toObject();
    if (!acceptance.isEmpty())
        line += QStringLiteral(" • Prihvaćeno za firmu ") + acceptance.value(QStringLiteral("firm_id")).toString() + QStringLiteral(", godinu ")
                + acceptance.value(QStringLiteral("posting_year")).toString();
    return line;
}

} // namespace zuv::mail

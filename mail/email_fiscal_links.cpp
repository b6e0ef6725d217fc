#include "mail/email_fiscal_links.h"

#include <QRegularExpression>

namespace zuv::mail {

bool isFiscalEmailUrl(const QUrl& url, const QString& host)
{
    return url.isValid() && url.scheme() == u"https" && url.host().toLower() == host.toLower() && url.userInfo().isEmpty()
           && (url.port() == -1 || url.port() == 443);
}

QStringList fiscalEmailUrls(const QString& text, const QString& host)
{
    QString t = text;
    t.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&#38;"), QStringLiteral("&")).replace(QStringLiteral("&#x26;"), QStringLiteral("&"));
    const QRegularExpression run(QStringLiteral("https?://") + QRegularExpression::escape(host) + QStringLiteral("[^\\s<>\"']*"),
                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("[),.;]+$"));
    QStringList out;
    for (auto it = run.globalMatch(t); it.hasNext();) {
        QString candidate = it.next().captured(0);
        candidate.remove(trailing);
        QUrl url(candidate, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        if (url.scheme().toLower() == u"http" && url.host().toLower() == host.toLower() && url.userInfo().isEmpty()
            && (url.port() == -1 || url.port() == 80)) {
            url.setScheme(QStringLiteral("https"));
            url.setPort(-1);
        }
        url.setScheme(url.scheme().toLower());
        url.setHost(url.host().toLower());
        if (!isFiscalEmailUrl(url, host))
            continue;
        const QString normal = url.toString(QUrl::FullyEncoded);
        if (!out.contains(normal))
            out.append(normal);
    }
    return out;
}

} // namespace zuv::mail

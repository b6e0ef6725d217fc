#pragma once

// The maker's support of the demo as the tests meet it: its own sign-in with the password of
// DEMO.txt, and remote-support sessions that a customer's operator grants it, with the business
// token of one firm the support works in on his behalf.

#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace zuv::test {

// The support's own sign-in ("00000", operator "00"); empty when DEMO.txt does not name it.
inline QString makerSupportLogin(const ZuvServerProcess& server)
{
    QFile demo(server.dataDir() + QStringLiteral("/DEMO.txt"));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("00000 .*korisničko ime (\\S+), lozinka (\\S+)")).match(QString::fromUtf8(demo.readAll()));
    return m.hasMatch() ? server::test::login(server.url(), m.captured(1), m.captured(2), QStringLiteral("00")) : QString();
}

struct SupportSession
{
    QString id;
    QString supportToken;  // picks the firm
    QString businessToken; // works in the firm; empty when the grantor has no such firm
};

// The business token of the session for firmId, as the support's firm choice asks for it.
inline void chooseSupportFirm(const QString& url, SupportSession& s, const QString& firmId)
{
    if (s.id.isEmpty())
        return;
    const ServerAnswer business = call(url, "POST", QStringLiteral("/support/sessions/%1/business-token").arg(s.id),
                                       {{"firm_id", firmId}}, s.supportToken);
    s.businessToken = business.body.value(QStringLiteral("token")).toString();
}

// A session granted by the operator signed in with grantorToken, and its business token for firmId.
inline SupportSession grantSupport(const QString& url, const QString& grantorToken, const QString& firmId)
{
    SupportSession s;
    const ServerAnswer opened = call(url, "POST", QStringLiteral("/support/sessions/open"), {}, grantorToken);
    s.id = opened.body.value(QStringLiteral("session_id")).toString();
    s.supportToken = opened.body.value(QStringLiteral("token")).toString();
    chooseSupportFirm(url, s, firmId);
    return s;
}

// The session the demo's owner granted (DEMO.txt names it with its support token), in firmId.
inline SupportSession demoSupportSession(const ZuvServerProcess& server, const QString& firmId)
{
    SupportSession s;
    QFile demo(server.dataDir() + QStringLiteral("/DEMO.txt"));
    if (!demo.open(QIODevice::ReadOnly))
        return s;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("sesija podrške (\\S+) .*token podrške (\\S+)")).match(QString::fromUtf8(demo.readAll()));
    if (!m.hasMatch())
        return s;
    s.id = m.captured(1);
    s.supportToken = m.captured(2);
    chooseSupportFirm(server.url(), s, firmId);
    return s;
}

// Ends the session as the support side does; true when the server ended it.
inline bool endSupport(const QString& url, const SupportSession& s)
{
    return call(url, "POST", QStringLiteral("/support/sessions/%1/actions/end").arg(s.id), {}, s.supportToken).status == 200;
}

} // namespace zuv::test

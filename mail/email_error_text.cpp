/*
 * Turns a failed e-mail operation, or just its stored text, into a sentence the user can act on.
 * Both public overloads end in one function that takes the text and a coarse kind of failure; the
 * exception overload works the kind out from the error's type, the text overload has none to give.
 * A known kind or telltale words choose fixed advice, and anything else keeps its own text with
 * technical prefixes removed.
 */
#include "mail/email_error_text.h"

#include "app/server/http_client.h"
#include "mail/mail_error.h"
#include "platform/zuv_awaited.h"

#include <QRegularExpression>

namespace zuv::mail {
namespace {

// What the failure's kind says, where it has one; a text alone (a stored outcome) has none.
enum class Transport { None, Network, Timeout, Login, NotConfigured };

Transport transportOf(const std::exception& error)
{
    // An error of another type, or of a kind without its own case, comes out as None and is then
    // judged by its words, just like a stored text.
    if (const auto* http = dynamic_cast<const server::HttpError*>(&error)) {
        switch (http->kind()) {
        case server::HttpError::Kind::Timeout: return Transport::Timeout;
        case server::HttpError::Kind::Connection:
        case server::HttpError::Kind::NameLookup: return Transport::Network;
        default: return Transport::None;
        }
    }
    if (const auto* mail = dynamic_cast<const MailError*>(&error)) {
        switch (mail->kind()) {
        case MailError::Kind::Timeout: return Transport::Timeout;
        case MailError::Kind::Connection: return Transport::Network;
        case MailError::Kind::Login: return Transport::Login;
        case MailError::Kind::NotConfigured: return Transport::NotConfigured;
        default: return Transport::None;
        }
    }
    return Transport::None;
}

QString loginAdvice()
{
    return QStringLiteral("Korisničko ime ili lozinka email-a nisu ispravni. Proverite podešavanja prijema na ovom računaru; "
                          "za Gmail može biti potrebna lozinka za aplikaciju.");
}

QString notConfiguredAdvice()
{
    return QStringLiteral("Nisu definisani parametri email-a ili nedostaje lozinka na ovom računaru. Proverite podešavanja prijema email-a.");
}

QString textFor(const QString& text, Transport transport)
{
    // The lowered copy serves matching alone; the text handed back is cut from the original, so
    // its case is kept.
    const QString lower = text.toLower();
    if (transport == Transport::Login)
        return loginAdvice();
    if (transport == Transport::NotConfigured)
        return notConfiguredAdvice();
    // A text without its failure (an outcome stored earlier) is read by the mail server's words.
    for (const char* login : {"authenticationfailed", "invalid credentials", "authentication failed", "app-specific password required"}) {
        // These words are tried before the network and timeout kinds, so a connection failure
        // whose text says "authentication failed" gets the login advice.
        if (lower.contains(QLatin1StringView(login)))
            return loginAdvice();
    }
    if (text.contains(QStringLiteral("Podesite prijem email-a na ovom uređaju.")))
        return notConfiguredAdvice();
    if (transport == Transport::Network || lower.contains(QStringLiteral("failed host lookup")))
        return QStringLiteral("Nije moguće povezivanje sa serverom. Proverite internet vezu i adresu servera.");
    if (transport == Transport::Timeout || lower.contains(QStringLiteral("connection timed out")))
        return QStringLiteral("Server nije odgovorio na vreme. Proverite vezu i pokušajte ponovo.");

    // Kind words that wrapped texts may still carry in front, up to three deep.
    static const QRegularExpression kindWord(QStringLiteral("^(?:Bad ?state|State ?Error|Format ?Exception|Exception)\\s*:\\s*"));
    static const QRegularExpression fiskSave(QStringLiteral("^/fisk/save HTTP (\\d+):\\s*"));
    QString cleaned = text;
    // Each pass takes one prefix off the front: "Exception: Bad state: no reply" becomes "Bad
    // state: no reply", then "no reply", and the third pass finds nothing and stops.
    for (int i = 0; i < 3; ++i) {
        const auto m = kindWord.match(cleaned);
        if (!m.hasMatch())
            break;
        cleaned.remove(0, m.capturedLength());
    }
    // The pattern is anchored to the start, so it has to run after the prefixes are gone. With the
    // replacement below it, "/fisk/save HTTP 500: Internal Server Error" ends as "Greška servera
    // (HTTP 500): Interna greška servera".
    if (const auto m = fiskSave.match(cleaned); m.hasMatch())
        cleaned.replace(0, m.capturedLength(), QStringLiteral("Greška servera (HTTP ") + m.captured(1) + QStringLiteral("): "));
    cleaned.replace(QStringLiteral("Internal Server Error"), QStringLiteral("Interna greška servera"));
    return cleaned;
}

} // namespace

QString emailErrorText(const std::exception& error) { return textFor(zuvErrorText(error), transportOf(error)); }

QString emailErrorText(const QString& text) { return textFor(text, Transport::None); }

} // namespace zuv::mail

/*
 * Pins the lines emailErrorText gives for both of its overloads. The first test hands over bare
 * text, so there the words alone lead to the advice; the second hands over exceptions and shows
 * that a known failure kind outranks the words. Results are compared as whole strings, so a single
 * changed letter in a shown line fails here.
 */
#include "mail/email_error_text.h"

#include "app/server/http_client.h"
#include "mail/mail_error.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;

namespace {

const QString kLogin = QStringLiteral("Korisničko ime ili lozinka email-a nisu ispravni. Proverite podešavanja prijema na ovom računaru; "
                                      "za Gmail može biti potrebna lozinka za aplikaciju.");
const QString kNetwork = QStringLiteral("Nije moguće povezivanje sa serverom. Proverite internet vezu i adresu servera.");
const QString kTimeout = QStringLiteral("Server nije odgovorio na vreme. Proverite vezu i pokušajte ponovo.");

TEST(EmailErrorText, TextsInTheirOrder)
{
    struct Case
    {
        QString text;
        QString shown;
    };
    // "Bad state: Exception: FormatException: x" loses three kind words in a row and leaves "x",
    // while "Badstate:y" shows that neither the inner space nor the one after the colon is needed.
    // The HTTP 500 row drops the path and translates the reason.
    const Case cases[] = {
        {QStringLiteral("IMAP: NO [AUTHENTICATIONFAILED] Authentication failed."), kLogin},
        {QStringLiteral("Invalid credentials (Failure)"), kLogin},
        {QStringLiteral("534 App-Specific Password Required"), kLogin},
        {QStringLiteral("Podesite prijem email-a na ovom uređaju."),
         QStringLiteral("Nisu definisani parametri email-a ili nedostaje lozinka na ovom računaru. Proverite podešavanja prijema email-a.")},
        {QStringLiteral("Failed host lookup: 'imap.x'"), kNetwork},
        {QStringLiteral("Connection timed out"), kTimeout},
        {QStringLiteral("Bad state: Exception: FormatException: x"), QStringLiteral("x")},
        {QStringLiteral("Badstate:y"), QStringLiteral("y")},
        {QStringLiteral("/fisk/save HTTP 500: Internal Server Error"), QStringLiteral("Greška servera (HTTP 500): Interna greška servera")},
        {QStringLiteral("Izvod nije pronađen."), QStringLiteral("Izvod nije pronađen.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emailErrorText(c.text), c.shown) << c.text.toStdString();
}

TEST(EmailErrorText, NetworkAndTimeOutByTheFailureKind)
{
    using server::HttpError;
    // Only fills the constructor; no request is made to it.
    const QUrl url(QStringLiteral("https://x.example"));
    EXPECT_EQ(emailErrorText(HttpError(HttpError::Kind::Timeout, QStringLiteral("Isteklo vreme."), url)), kTimeout);
    EXPECT_EQ(emailErrorText(HttpError(HttpError::Kind::Connection, QStringLiteral("Veza."), url)), kNetwork);
    EXPECT_EQ(emailErrorText(HttpError(HttpError::Kind::NameLookup, QStringLiteral("Ime."), url)), kNetwork);
    // Tls has no advice of its own, so its text passes unchanged, unlike Connection and
    // NameLookup, which share one line.
    EXPECT_EQ(emailErrorText(HttpError(HttpError::Kind::Tls, QStringLiteral("TLS."), url)), QStringLiteral("TLS."));
    EXPECT_EQ(emailErrorText(MailError(MailError::Kind::Timeout, QStringLiteral("a"))), kTimeout);
    EXPECT_EQ(emailErrorText(MailError(MailError::Kind::Connection, QStringLiteral("b"))), kNetwork);
    // A plain exception has no kind and goes by its text: "Exception: " is cut and "obično" stays.
    EXPECT_EQ(emailErrorText(std::runtime_error("Exception: obično")), QStringLiteral("obično"));
    // The kind decides, whatever the text: a login refused in other words, a mailbox not set up.
    EXPECT_EQ(emailErrorText(MailError(MailError::Kind::Login, QStringLiteral("NO nešto drugo"))), kLogin);
    EXPECT_EQ(emailErrorText(MailError(MailError::Kind::NotConfigured, QStringLiteral("Podesite nešto."))),
              QStringLiteral("Nisu definisani parametri email-a ili nedostaje lozinka na ovom računaru. Proverite podešavanja prijema email-a."));
}

} // namespace

/*
 * Tries mailbox settings by connecting, logging in, finding the folder in the server's list and
 * examining it. The variable step records which stage is running, and a MailError from any stage
 * goes to fail(), which turns its kind and that stage into one text for the operator.
 * testImapParametersNow blocks its caller; testImapParameters runs the same check on a pool
 * thread.
 */
#include "mail/imap_test.h"

#include "mail/imap_client.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zuv::mail {
namespace {

enum class Step { Connect, Login, Folder };

// The tests run from the most specific advice to the most general: the app password hint comes
// first because the later login text would hide it, then timeout and TLS at any step, then the
// step alone.
[[noreturn]] void fail(Step step, const MailError& e)
{
    const QString lower = e.message().toLower();
    if (step == Step::Login) {
        for (const char* app : {"application-specific password", "app password", "invalidsecondfactor"}) {
            if (lower.contains(QLatin1StringView(app)))
                throw ImapTestFailure(QStringLiteral("Gmail zahteva lozinku za aplikaciju (App password). Unesite nju umesto uobičajene lozinke Google naloga."));
        }
    }
    if (e.kind() == MailError::Kind::Timeout) {
        const char* what = step == Step::Connect ? "IMAP veza" : step == Step::Login ? "prijava" : "folder";
        throw ImapTestFailure(QStringLiteral("Isteklo je vreme provere: ") + QLatin1StringView(what) + u'.');
    }
    if (e.kind() == MailError::Kind::Tls)
        throw ImapTestFailure(QStringLiteral("TLS provera nije uspela. Proverite host, port i sertifikat servera."));
    switch (step) {
    case Step::Connect: throw ImapTestFailure(QStringLiteral("Nije moguće povezivanje. Proverite IMAP host, port i mrežnu vezu."));
    case Step::Login: throw ImapTestFailure(QStringLiteral("Prijava nije uspela. Proverite korisničko ime i lozinku."));
    // Leaves the switch for the throw below, so every path ends in an exception as [[noreturn]]
    // requires.
    case Step::Folder: break;
    }
    throw ImapTestFailure(QStringLiteral("Folder nije dostupan. Proverite naziv foldera i pravo pristupa."));
}

} // namespace

QString testImapParametersNow(const QString& folder, const QString& host, const QString& password, int port, const QString& username,
                              int stepTimeoutMs)
{
    if (host.trimmed().isEmpty() || username.trimmed().isEmpty() || folder.trimmed().isEmpty() || port < 1 || port > 65535)
        throw ImapTestFailure(QStringLiteral("Unesite host, korisnika, ispravan port i folder."));
    // The password is checked and sent untrimmed, since blanks may be part of it.
    if (password.isEmpty())
        throw ImapTestFailure(QStringLiteral("Unesite lozinku email naloga."));
    ImapClient::Options o;
    o.host = host.trimmed();
    o.port = port;
    // Connecting and commands get separate limits, so the whole test can take longer than
    // stepTimeoutMs.
    o.connectTimeoutMs = stepTimeoutMs;
    o.commandTimeoutMs = stepTimeoutMs;
    ImapClient client(o);
    // Declared outside the try so that the handler can read it, and advanced before each call so
    // that it names the stage that failed.
    Step step = Step::Connect;
    try {
        client.connect();
        step = Step::Login;
        client.login(username.trimmed(), password);
        step = Step::Folder;
        const QString wanted = folder.trimmed();
        // IMAP treats INBOX without regard to case; other names must match exactly, so "inbox"
        // finds "INBOX" but "izvodi" does not find "Izvodi".
        const bool inbox = wanted.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0;
        QByteArray found;
        bool have = false;
        for (const ImapFolder& f : client.list()) {
            if (f.path == wanted || (inbox && f.path.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0)) {
                // The decoded path serves for comparing, while the server is later given the
                // encoded name.
                found = f.encoded;
                have = true;
                break;
            }
        }
        // Caught just below with step at Folder, so the operator sees the folder text from fail(),
        // not this message.
        if (!have)
            throw MailError(MailError::Kind::Refused, QStringLiteral("IMAP folder nije pronađen."));
        client.examine(found);
    } catch (const MailError& e) {
        // Closed first, because fail() never returns.
        client.close();
        fail(step, e);
    }
    client.close();
    return QStringLiteral("TEST uspešan: TLS veza, prijava i pristup folderu su ispravni.");
}

QFuture<QString> testImapParameters(const QString& folder, const QString& host, const QString& password, int port, const QString& username)
{
    // Capturing by value copies the strings, so the task does not depend on the caller's
    // references.
    return QtConcurrent::run([=] { return testImapParametersNow(folder, host, password, port, username); });
}

} // namespace zuv::mail

/*
 * Speaks IMAP over a TLS connection that libcurl opens and then hands over as a plain send and
 * receive channel. Each public command builds its pieces, passes them to Private::command(), and
 * picks the lines it wants out of the replies that come back. Underneath, readReply() joins lines
 * and literals, readLine() cuts lines from a shared buffer, and readMore() fills that buffer, with
 * one deadline passed all the way down. Errors leave as MailError with a kind that callers can
 * branch on. The order of calls is connect(), login(), then list() or examine(), and a search or
 * fetch needs an examined folder.
 */
#include "mail/imap_client.h"

#include "mail/imap_reply.h"
#include "mail/mail_curl.h"

#include <QRegularExpression>

#include <curl/curl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace zuv::mail {
namespace {

using Clock = std::chrono::steady_clock;

using Token = ImapToken;
using Reply = ImapReply;
using Tokenizer = ImapTokenizer;

// Backslash goes before a quote or a backslash, so a"b becomes "a\"b". The value must have passed
// needsLiteral() first: a line break in it would end the command line early.
QByteArray quoted(const QByteArray& value)
{
    QByteArray out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Plain printable ASCII goes quoted; anything else as a literal.
bool needsLiteral(const QByteArray& value)
{
    // An empty value gives false and is sent as a pair of quotes. A č is the bytes C4 8D in UTF-8,
    // both above 0x7e, so one such letter turns the whole value into a literal.
    for (unsigned char c : value) {
        if (c < 0x20 || c >= 0x7f)
            return true;
    }
    return false;
}

// A result other than 0 makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which connect() turns
// into the Aborted kind.
int abortCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic_bool*>(user)->load() ? 1 : 0;
}

QString serverText(const QByteArray& line) { return QString::fromUtf8(line).trimmed(); }

} // namespace

// The connection's state, used by the one thread that runs commands. From another thread abort()
// touches just `aborted` and wakeFd. Both outlast closeNow(), so an aborted client stays aborted
// and connect() refuses to open it again.
struct ImapClient::Private
{
    // What a command's replies may hold beside its largest literal: a LIST of tens of thousands
    // of folders, a SEARCH of a few hundred thousand UIDs.
    static constexpr qint64 kRepliesBeyondLiteral = 8 * 1024 * 1024;

    Options o;
    CURL* curl = nullptr;
    // Belongs to the curl handle and is closed with it; here it serves poll() alone.
    curl_socket_t sock = CURL_SOCKET_BAD;
    // An eventfd that abort() writes and nobody reads, so it stays readable and each later poll()
    // returns at once. If it could not be made it is -1, which poll() skips.
    int wakeFd = -1;
    std::atomic_bool aborted = false;
    // Bytes received but not yet taken. One read can bring the end of one reply and the start of
    // the next, so what is left over must stay here for the next call.
    QByteArray buffer;
    int tag = 0;

    // The abort is tested before the handle, so a client both aborted and closed reports Aborted.
    void check() const
    {
        if (aborted.load())
            throw MailError(MailError::Kind::Aborted, QStringLiteral("IMAP veza je prekinuta."));
        if (!curl)
            throw MailError(MailError::Kind::Connection, QStringLiteral("IMAP veza nije otvorena."));
    }

    // Waits for the socket (or the abort) until the deadline.
    void waitFor(short events, Clock::time_point deadline)
    {
        // Rounded down to whole milliseconds, so less than one left counts as a timeout. The
        // deadline is a point in time, so repeated waits within a command do not extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            throw MailError(MailError::Kind::Timeout, QStringLiteral("IMAP server nije odgovorio na vreme."));
        pollfd fds[2] = {{sock, events, 0}, {wakeFd, POLLIN, 0}};
        // A negative result, as when a signal interrupts the wait, passes both tests below. The
        // caller then tries its send or receive again and comes back here with the same deadline.
        const int n = ::poll(fds, 2, int(left));
        // Tested before the timeout, so an abort that coincides with the deadline is reported as
        // an abort.
        if (aborted.load())
            throw MailError(MailError::Kind::Aborted, QStringLiteral("IMAP veza je prekinuta."));
        if (n == 0)
            throw MailError(MailError::Kind::Timeout, QStringLiteral("IMAP server nije odgovorio na vreme."));
    }

    // Adds at least one byte to the buffer or throws, so the loops that call it always advance.
    void readMore(Clock::time_point deadline)
    {
        char chunk[65536];
        while (true) {
            check();
            size_t got = 0;
            // Receiving comes before waiting: the TLS layer may already hold decrypted bytes that
            // poll() on the socket would not show.
            const CURLcode rc = curl_easy_recv(curl, chunk, sizeof chunk, &got);
            if (rc == CURLE_OK) {
                // Success with zero bytes means that the server closed its side.
                if (got == 0)
                    throw MailError(MailError::Kind::Connection, QStringLiteral("IMAP server je zatvorio vezu."));
                buffer.append(chunk, qsizetype(got));
                return;
            }
            if (rc != CURLE_AGAIN)
                throw MailError(MailError::Kind::Connection,
                                QStringLiteral("IMAP veza je prekinuta: ") + QString::fromUtf8(curl_easy_strerror(rc)));
            waitFor(POLLIN, deadline);
        }
    }

    void sendAll(const QByteArray& data, Clock::time_point deadline)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            check();
            size_t n = 0;
            const CURLcode rc = curl_easy_send(curl, data.constData() + sent, size_t(data.size() - sent), &n);
            if (rc == CURLE_OK) {
                // A send may take just part of the data; the next round goes on from the first
                // byte not taken.
                sent += qsizetype(n);
                continue;
            }
            if (rc != CURLE_AGAIN)
                throw MailError(MailError::Kind::Connection,
                                QStringLiteral("IMAP veza je prekinuta: ") + QString::fromUtf8(curl_easy_strerror(rc)));
            waitFor(POLLOUT, deadline);
        }
    }

    // Returns a line without its CRLF and leaves what follows in the buffer.
    QByteArray readLine(Clock::time_point deadline)
    {
        constexpr qsizetype kMaxLine = 1024 * 1024;
        qsizetype from = 0;
        while (true) {
            const qsizetype end = buffer.indexOf("\r\n", from);
            if (end >= 0) {
                QByteArray line = buffer.left(end);
                buffer.remove(0, end + 2);
                return line;
            }
            // Tested after the search and before the next read, so a line can pass the limit by
            // one chunk at most, while a server that sends no line end cannot fill the memory.
            if (buffer.size() > kMaxLine)
                throw MailError(MailError::Kind::Protocol, QStringLiteral("IMAP odgovor je predugačak."));
            // The search resumes on the last byte held, since CR and LF may come in different
            // reads. With "OK\r" in the buffer it starts at 2 and finds the pair once the LF
            // arrives.
            from = qMax<qsizetype>(0, buffer.size() - 1);
            readMore(deadline);
        }
    }

    // One reply with its literals, its lines and literals taken from `budget`; a literal above
    // the limit, or a reply past the budget, ends the connection's use.
    Reply readReply(Clock::time_point deadline, qint64 maxLiteral, qint64& budget)
    {
        // Twelve digits cannot overflow a qint64, and the longest match, braces and plus included,
        // is 15 characters, so the last 16 of the line are enough.
        static const QRegularExpression literalAtEnd(QStringLiteral("\\{(\\d{1,12})\\+?\\}$"));
        const auto spend = [&budget](qint64 bytes) {
            budget -= bytes;
            if (budget < 0)
                throw MailError(MailError::Kind::TooLarge, QStringLiteral("IMAP odgovor je prevelik."));
        };
        Reply r;
        while (true) {
            const QByteArray line = readLine(deadline);
            // The two bytes are the CRLF that readLine() removed. Counting them makes even an
            // empty line cost something.
            spend(line.size() + 2);
            r.line += line;
            const auto m = literalAtEnd.match(QString::fromLatin1(line.right(16)));
            if (!m.hasMatch())
                return r;
            const qint64 size = m.captured(1).toLongLong();
            // The announced size is checked before any memory is reserved for it, here against the
            // limit for one literal and below against what remains for the whole command.
            if (size > maxLiteral)
                throw MailError(MailError::Kind::TooLarge, QStringLiteral("IMAP odgovor je prevelik."));
            spend(size);
            // The literal (a whole message, up to its limit) goes into a buffer of its own size as
            // it arrives: the connection's buffer holds only what one read brings.
            QByteArray literal;
            literal.reserve(qsizetype(size));
            while (true) {
                // Takes no more than the literal still lacks, as the bytes after it are the rest
                // of the reply. For {0} it takes nothing and the loop ends without a read.
                const qsizetype take = std::min(buffer.size(), qsizetype(size) - literal.size());
                literal.append(buffer.constData(), take);
                buffer.remove(0, take);
                if (literal.size() == qsizetype(size))
                    break;
                readMore(deadline);
            }
            r.literals.append(std::move(literal));
            // The line goes on after its literal, with the {n} marker and CRLF left in place, so
            // the tokenizer can match each marker to the next entry in `literals`. A three-byte
            // body gives "* 1 FETCH (BODY[] {3}\r\n)" and one literal.
            r.line += "\r\n";
        }
    }

    // Sends one tagged command made of pieces (literals wait for the server's go-ahead) and
    // collects the untagged replies up to its tagged one, which must be OK. All a command collects
    // stays within its largest literal and room for the lines around it, however the server
    // splits it: lines of empty literals add up as surely as one large one.
    QList<Reply> command(const QList<QPair<QByteArray, bool>>& pieces, MailError::Kind refusal, qint64 maxLiteral = 1024 * 1024)
    {
        check();
        // With the default limit this is 1 MiB plus 8 MiB, or 9,437,184 bytes, shared by all
        // replies of the command.
        qint64 budget = maxLiteral + kRepliesBeyondLiteral;
        // One deadline covers the sending, each wait for a go-ahead and all the replies, so a slow
        // trickle of data does not prolong it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(o.commandTimeoutMs);
        const QByteArray t = "Z" + QByteArray::number(++tag);
        QByteArray pending = t;
        QList<Reply> untagged;
        // The flag marks a literal. For the user č and password x, "Z1 LOGIN {2}" goes out first;
        // after the server's "+" come the two bytes of č, then a space, "x" in quotes and the
        // CRLF.
        for (const auto& [bytes, literal] : pieces) {
            if (!literal) {
                pending += ' ' + bytes;
                continue;
            }
            pending += " {" + QByteArray::number(bytes.size()) + "}\r\n";
            sendAll(pending, deadline);
            pending.clear();
            while (true) {
                Reply r = readReply(deadline, maxLiteral, budget);
                if (r.line.startsWith('+'))
                    break;
                // A tagged reply in place of the go-ahead ends the command, so the literal must
                // not be sent. The caller's kind says what was refused.
                if (r.line.startsWith(t + ' '))
                    throw MailError(refusal, QStringLiteral("IMAP: ") + serverText(r.line.mid(t.size() + 1)));
                untagged.append(std::move(r));
            }
            pending = bytes;
        }
        sendAll(pending + "\r\n", deadline);
        while (true) {
            Reply r = readReply(deadline, maxLiteral, budget);
            // The space after the tag keeps Z1 from matching a reply to Z10.
            if (r.line.startsWith(t + ' ')) {
                const QByteArray status = r.line.mid(t.size() + 1);
                if (!status.startsWith("OK"))
                    throw MailError(refusal, QStringLiteral("IMAP: ") + serverText(status));
                // The tagged OK goes into the list too, as its last entry. Callers must therefore
                // pick replies by their prefix and not take each one for data.
                untagged.append(std::move(r));
                return untagged;
            }
            if (r.line.startsWith("* BYE"))
                throw MailError(MailError::Kind::Connection, QStringLiteral("IMAP server je zatvorio vezu: ") + serverText(r.line.mid(6)));
            untagged.append(std::move(r));
        }
    }

    void closeNow()
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl = nullptr;
        sock = CURL_SOCKET_BAD;
        buffer.clear();
    }
};

ImapClient::ImapClient(Options options)
    : d(std::make_unique<Private>())
{
    d->o = std::move(options);
    // Non-blocking, so the write in abort() cannot hold up the thread that calls it.
    d->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ImapClient::~ImapClient()
{
    d->closeNow();
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
}

void ImapClient::connect()
{
    if (d->aborted.load())
        throw MailError(MailError::Kind::Aborted, QStringLiteral("IMAP veza je prekinuta."));
    // Drops an earlier connection with its unread bytes, which would otherwise be taken for
    // replies on the new one.
    d->closeNow();
    d->curl = curl_easy_init();
    if (!d->curl)
        throw MailError(MailError::Kind::Connection, QStringLiteral("IMAP klijent nije mogao da se pokrene."));
    CURL* c = d->curl;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    setMailConnection(c, "imaps", d->o.host, d->o.port, QStringLiteral("/"), "imaps", errorBuffer);
    // Makes curl_easy_perform() stop once the connection is ready, leaving it open for
    // curl_easy_send() and curl_easy_recv().
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    // The socket and TLS, and then the server's greeting, each within the limit.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(d->o.connectTimeoutMs));
    // This option counts whole seconds: 1500 ms becomes 1, and 500 ms would become 0, so it is
    // raised to 1.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(qMax(1, d->o.connectTimeoutMs / 1000)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(2 * d->o.connectTimeoutMs));
    // An abort ends the connecting too (libcurl asks at least once a second).
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortCheck);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &d->aborted);
    // Without this libcurl does not call the progress callback, and an abort would go unnoticed
    // while connecting.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        d->closeNow();
        switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK: throw MailError(MailError::Kind::Aborted, QStringLiteral("IMAP veza je prekinuta."));
        case CURLE_OPERATION_TIMEDOUT:
            throw MailError(MailError::Kind::Timeout, QStringLiteral("IMAP server nije odgovorio na vreme (") + detail + u')');
        case CURLE_COULDNT_RESOLVE_HOST:
            throw MailError(MailError::Kind::Connection, QStringLiteral("Failed host lookup: ") + detail);
        default:
            if (isTlsFailure(rc))
                throw MailError(MailError::Kind::Tls, QStringLiteral("TLS veza sa IMAP serverom nije uspela (") + detail + u')');
            throw MailError(MailError::Kind::Connection, QStringLiteral("Povezivanje sa IMAP serverom nije uspelo (") + detail + u')');
        }
    }
    curl_socket_t sock = CURL_SOCKET_BAD;
    curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &sock);
    if (sock == CURL_SOCKET_BAD) {
        d->closeNow();
        throw MailError(MailError::Kind::Connection, QStringLiteral("Povezivanje sa IMAP serverom nije uspelo."));
    }
    d->sock = sock;
}

// Each value is sent quoted or as a literal on its own merits, the user before the password. Any
// refusal by the server becomes the Login kind.
void ImapClient::login(const QString& user, const QString& password)
{
    const QByteArray u = user.toUtf8();
    const QByteArray p = password.toUtf8();
    QList<QPair<QByteArray, bool>> pieces{{"LOGIN", false}};
    for (const QByteArray& value : {u, p}) {
        if (needsLiteral(value))
            pieces.append({value, true});
        else
            pieces.append({quoted(value), false});
    }
    d->command(pieces, MailError::Kind::Login);
}

QList<ImapFolder> ImapClient::list()
{
    QList<ImapFolder> out;
    for (const Reply& r : d->command({{"LIST \"\" \"*\"", false}}, MailError::Kind::Refused)) {
        if (!r.line.startsWith("* LIST "))
            continue;
        // "* LIST " is seven characters. The literals go along because a folder name may itself be
        // one.
        Reply rest{r.line.mid(7), r.literals};
        Tokenizer t(rest);
        const Token flags = t.next();
        const Token delimiter = t.next();
        const Token name = t.next();
        // A reply without a flag list or a usable name is passed over, and the other folders are
        // still returned.
        if (flags.type != Token::List || name.type == Token::List || name.type == Token::Nil)
            continue;
        ImapFolder f;
        for (const Token& flag : flags.items)
            f.flags.append(flag.text);
        f.delimiter = delimiter.text;
        // The server's own spelling is kept beside the decoded path, as examine() has to send the
        // name in that form.
        f.encoded = name.text;
        f.path = decodeFolderName(name.text);
        out.append(f);
    }
    return out;
}

std::optional<quint32> ImapClient::examine(const QByteArray& encodedFolder)
{
    QList<QPair<QByteArray, bool>> pieces{{"EXAMINE", false}};
    pieces.append(needsLiteral(encodedFolder) ? qMakePair(encodedFolder, true) : qMakePair(quoted(encodedFolder), false));
    static const QRegularExpression validity(QStringLiteral("\\[UIDVALIDITY (\\d{1,10})\\]"), QRegularExpression::CaseInsensitiveOption);
    std::optional<quint32> out;
    for (const Reply& r : d->command(pieces, MailError::Kind::Refused)) {
        if (!r.line.startsWith("* "))
            continue;
        const auto m = validity.match(QString::fromLatin1(r.line));
        bool ok = false;
        const qulonglong v = m.hasMatch() ? m.captured(1).toULongLong(&ok) : 0;
        // Ten digits can exceed 32 bits: 4294967295 is taken, 4294967296 is not. If several
        // replies carry a value, the last one stands.
        if (ok && v <= 0xffffffffULL)
            out = quint32(v);
    }
    return out;
}

// The criteria go into the command line as they are, so the caller must supply valid IMAP syntax
// without line breaks.
QList<quint32> ImapClient::uidSearch(const QByteArray& criteria)
{
    QList<quint32> out;
    for (const Reply& r : d->command({{"UID SEARCH " + criteria, false}}, MailError::Kind::Refused)) {
        if (!r.line.startsWith("* SEARCH"))
            continue;
        // The prefix has no trailing space because an empty result is just "* SEARCH". For "*
        // SEARCH 4 9" the parts are an empty one, 4 and 9, and the empty one fails to convert.
        for (const QByteArray& part : r.line.mid(8).split(' ')) {
            bool ok = false;
            const qulonglong uid = part.trimmed().toULongLong(&ok);
            if (ok && uid > 0 && uid <= 0xffffffffULL)
                out.append(quint32(uid));
        }
    }
    return out;
}

QList<ImapFetchItem> ImapClient::uidFetch(quint32 uid, const QByteArray& items)
{
    static const QRegularExpression fetchHead(QStringLiteral("^\\* \\d+ FETCH "), QRegularExpression::CaseInsensitiveOption);
    QList<ImapFetchItem> out;
    const auto replies = d->command({{"UID FETCH " + QByteArray::number(uid) + " (" + items + ")", false}}, MailError::Kind::Refused,
                                    d->o.maxMessageBytes);
    for (const Reply& r : replies) {
        // The longest head with 32-bit numbers, "* 4294967295 FETCH ", is 19 characters, so 32
        // suffice and a long reply is not converted whole.
        const auto m = fetchHead.match(QString::fromLatin1(r.line.left(32)));
        if (!m.hasMatch())
            continue;
        Reply rest{r.line.mid(m.capturedLength()), r.literals};
        Tokenizer t(rest);
        const Token list = t.next();
        if (list.type != Token::List)
            continue;
        ImapFetchItem item;
        // Names and values alternate: (UID 7 RFC822.SIZE 1200) gives two entries. A name left
        // without a value at the end is dropped, and a repeated name keeps its last value.
        for (qsizetype i = 0; i + 1 < list.items.size(); i += 2)
            item.insert(list.items[i].text.toUpper(), list.items[i + 1].text);
        // A server may send unsolicited FETCH replies (flag changes) of other messages.
        if (item.value("UID").toULongLong() != uid)
            continue;
        out.append(item);
    }
    return out;
}

void ImapClient::close() { d->closeNow(); }

void ImapClient::abort()
{
    // The flag is set before the wake-up, so the thread that poll() releases already sees it. The
    // handle is left alone, as that thread may be using it.
    d->aborted = true;
    if (d->wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto n = ::write(d->wakeFd, &one, sizeof one);
    }
}

bool ImapClient::isConnected() const { return d->curl != nullptr; }

// Copies plain characters and decodes each run from & to the next hyphen, which holds UTF-16 in
// base64 with a comma for the slash.
QString ImapClient::decodeFolderName(const QByteArray& encoded)
{
    QString out;
    qsizetype i = 0;
    while (i < encoded.size()) {
        const char c = encoded[i];
        if (c != '&') {
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        const qsizetype end = encoded.indexOf('-', i + 1);
        // A run with no closing hyphen is kept as written, so the name stays recognisable.
        if (end < 0) {
            out += QString::fromLatin1(encoded.mid(i));
            break;
        }
        if (end == i + 1) {
            out += u'&';
        } else {
            QByteArray b64 = encoded.mid(i + 1, end - i - 1);
            b64.replace(',', '/');
            const QByteArray utf16 = QByteArray::fromBase64(b64);
            // Two bytes, high one first, make one UTF-16 unit: "AQ0" decodes to 01 0D, which is č.
            // Surrogate pairs come through as two units, and an odd last byte is dropped.
            for (qsizetype k = 0; k + 1 < utf16.size(); k += 2)
                out += QChar(char16_t((uchar(utf16[k]) << 8) | uchar(utf16[k + 1])));
        }
        i = end + 1;
    }
    return out;
}

QByteArray ImapClient::encodeFolderName(const QString& name)
{
    QByteArray out;
    QByteArray pending;
    // Writes the units gathered so far as one encoded run. Neighbouring characters outside ASCII
    // must share a run, so this is called when a plain character follows or the name ends.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        QByteArray b64 = pending.toBase64(QByteArray::OmitTrailingEquals);
        b64.replace('/', ',');
        out += '&' + b64 + '-';
        pending.clear();
    };
    for (QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            // A bare & would open an encoded run, so it is written as "&-".
            out += u == u'&' ? QByteArray("&-") : QByteArray(1, char(u));
        } else {
            pending += char(u >> 8);
            pending += char(u & 0xff);
        }
    }
    // A name such as "Пошта" ends inside a run, which would be lost without this.
    flush();
    return out;
}

} // namespace zuv::mail

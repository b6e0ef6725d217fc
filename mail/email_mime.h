#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv::mail {

// One part of a message that carries a file name and content, decoded from its transfer encoding.
struct MimeAttachment
{
    QString fileName; // as sent (decoded), path parts included
    QByteArray bytes;
};

// What the intake reads of one message (GMime does the parsing).
struct MimeMessage
{
    QString subject;                 // decoded
    QStringList from, sender, replyTo; // addresses only, no display names
    std::optional<QDateTime> date;   // the Date header, when it reads
    QString plainText;               // the first text/plain part that is no file (the body when plain)
    QString htmlText;                // the first text/html part that is no file
    QList<MimeAttachment> attachments; // the message first, then depth first

    // Who sent it: From, else Sender; a Reply-To is what anyone may write and never counts first.
    QString senderAddresses() const;
};

// Parses a whole message (RFC 5322 with MIME); what does not read stays empty. It fails (AppError)
// only on a machine without the MIME library. Given the only copy of the message (moved in), that
// copy is let go as soon as the parser holds its own, before the attachments are decoded.
MimeMessage parseMimeMessage(QByteArray raw);

// An IMAP INTERNALDATE ("7-Mar-2025 08:05:00 +0100") as a moment; none when it does not read.
std::optional<QDateTime> readImapInternalDate(const QByteArray& text);

// One message with a plain-text body and one attachment, ready for SMTP (CRLF line ends); AppError
// on a machine without the MIME library.
QByteArray buildMimeMessage(const QString& fromName, const QString& fromAddress, const QString& to, const QString& subject,
                            const QString& body, const QString& fileName, const QByteArray& bytes);

} // namespace zuv::mail

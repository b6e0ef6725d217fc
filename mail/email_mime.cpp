// GMime before Qt: glib names a member "signals", which Qt defines as a word of its own.
#include <gmime/gmime.h>

#include "mail/email_mime.h"

#include "mail/gmime_on_demand.h"
#include "platform/app_error.h"

#include <QRegularExpression>

#include <mutex>

namespace zuv::mail {
namespace {

// GMime is opened on first use; without it a message can neither be read nor written, and the
// intake and the sending say so instead of taking the message for an empty one.
void initGMime(const QString& refused)
{
    // Asked before the once-guard below: a refusal leaves that guard unused, so a later call asks
    // again. `refused` is the first half of the user's sentence, and the reason is added after it.
    if (!gmimeAvailable())
        throw AppError(refused + QStringLiteral(": biblioteka gmime nije dostupna."));
    static std::once_flag once;
    // One initialisation serves the whole process; threads that arrive meanwhile wait until it has
    // finished.
    std::call_once(once, [] { g_mime_init(); });
}

// Gives up one reference, which need not destroy the object: whatever else holds it keeps it
// alive. Use it only for pointers the caller owns; those GMime merely lends stay raw.
template <typename T>
struct Unref
{
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

void addresses(InternetAddressList* list, QStringList& out)
{
    if (!list)
        return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (addr && *addr)
                out.append(QString::fromUtf8(addr));
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            addresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out);
        }
    }
}

QByteArray decodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    // Writing the wrapper out undoes the transfer encoding, so base64 arrives here as the file's
    // own bytes.
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The array belongs to the stream, which goes when this function returns, hence the deep copy.
    return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len)) : QByteArray();
}

// Carried through GMime's untyped callback pointer. The flags are kept apart from the texts so
// that a first part with empty text still counts as the first.
struct Walk
{
    MimeMessage* out;
    bool havePlain = false;
    bool haveHtml = false;
};

void visit(GMimeObject*, GMimeObject* object, gpointer data)
{
    auto* walk = static_cast<Walk*>(data);
    // A multipart container is no GMimePart and ends here; the walk brings its children in their
    // own calls.
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const char* name = g_mime_part_get_filename(part);
    // A file name decides before the type does: a text/plain part named notes.txt becomes an
    // attachment and never the body. One that decodes to nothing is dropped.
    if (name && *name) {
        if (!g_mime_part_get_content(part))
            return;
        QByteArray bytes = decodedContent(part);
        if (!bytes.isEmpty())
            walk->out->attachments.append({QString::fromUtf8(name), std::move(bytes)});
        return;
    }
    if (!GMIME_IS_TEXT_PART(object))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const bool plain = g_mime_content_type_is_type(type, "text", "plain");
    const bool html = g_mime_content_type_is_type(type, "text", "html");
    // The first of each kind wins, so a text/plain footer after the body is ignored, as is another
    // text type such as text/calendar.
    if ((plain && walk->havePlain) || (html && walk->haveHtml) || (!plain && !html))
        return;
    // GMime returns a new string, already converted to UTF-8 from the part's charset; it is ours
    // to free.
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
    QString value = text ? QString::fromUtf8(text) : QString();
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    g_free(text);
    if (plain) {
        walk->out->plainText = value;
        walk->havePlain = true;
    } else {
        walk->out->htmlText = value;
        walk->haveHtml = true;
    }
}

} // namespace

QString MimeMessage::senderAddresses() const
{
    // The address a reply reaches is the one shown: banks and shops send from a no-reply box and
    // name their own in Reply-To. It is display only (every header is as easy to forge as From).
    for (const QStringList* list : {&replyTo, &sender}) {
        if (!list->isEmpty())
            return list->join(QStringLiteral(", "));
    }
    return from.join(QStringLiteral(", "));
}

MimeMessage parseMimeMessage(QByteArray raw)
{
    initGMime(QStringLiteral("Poruka nije pročitana"));
    MimeMessage out;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    // The memory stream has copied the bytes, so this must stay below its creation. The memory is
    // freed only if no other QByteArray shares it.
    raw = QByteArray();
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        return out;
    if (const char* subject = g_mime_message_get_subject(message.get()))
        out.subject = QString::fromUtf8(subject);
    addresses(g_mime_message_get_from(message.get()), out.from);
    addresses(g_mime_message_get_sender(message.get()), out.sender);
    addresses(g_mime_message_get_reply_to(message.get()), out.replyTo);
    // The date is lent by the message, so it is not unreferenced. The offset is folded into the
    // moment: 08:05 +0100 becomes 07:05 UTC.
    if (GDateTime* date = g_mime_message_get_date(message.get()))
        out.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::UTC);
    Walk walk{&out};
    // The message's own body first (a message that is one file), then its parts depth first.
    g_mime_message_foreach(message.get(), visit, &walk);
    return out;
}

std::optional<QDateTime> readImapInternalDate(const QByteArray& text)
{
    QString t = QString::fromLatin1(text);
    t.remove(u'"');
    // After the quotes are gone, since a one-digit day may be padded inside them (" 7-Mar-2025
    // ..."), and the pattern below matches only at the very start.
    t = t.trimmed();
    // Turns 7-Mar-2025 into 7 Mar 2025, the form Qt's RFC 2822 reader takes. Anchored to the date,
    // it leaves the minus of a zone such as -0500 alone.
    static const QRegularExpression dashes(QStringLiteral("^(\\d{1,2})-([A-Za-z]{3})-(\\d{4})"));
    t.replace(dashes, QStringLiteral("\\1 \\2 \\3"));
    const QDateTime moment = QDateTime::fromString(t, Qt::RFC2822Date);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

QByteArray buildMimeMessage(const QString& fromName, const QString& fromAddress, const QString& to, const QString& subject,
                            const QString& body, const QString& fileName, const QByteArray& bytes)
{
    initGMime(QStringLiteral("Poruka nije formirana"));
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, fromName.toUtf8().constData(), fromAddress.toUtf8().constData());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, to.toUtf8().constData());
    g_mime_message_set_subject(message.get(), subject.toUtf8().constData(), "utf-8");
    // Local time, so the Date header carries this machine's offset. The message keeps its own
    // reference.
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);

    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    GPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(text.get(), body.toUtf8().constData());
    // The multipart takes its own reference, so `text` may let go of its one at the end; the same
    // holds for `file` and `mixed` below.
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));

    // The name alone picks the type, in either case of letters: a.PDF is application/pdf, a.xml is
    // application/octet-stream. The bytes are not looked at.
    const bool pdf = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    GPtr<GMimePart> file(pdf ? g_mime_part_new_with_type("application", "pdf") : g_mime_part_new_with_type("application", "octet-stream"));
    GPtr<GMimeStream> content(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    // DEFAULT describes the bytes as they are now, not encoded; the base64 set below is what they
    // are written in.
    GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(file.get(), wrapper.get());
    g_mime_part_set_filename(file.get(), fileName.toUtf8().constData());
    g_mime_part_set_content_encoding(file.get(), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(file.get()), "attachment");
    g_mime_part_set_filename(file.get(), fileName.toUtf8().constData());
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(file.get()));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    // A clone, so that the CRLF setting does not reach the shared defaults. It is no GObject and
    // is therefore freed by its own function, not by GPtr.
    GMimeFormatOptions* options = g_mime_format_options_clone(g_mime_format_options_get_default());
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get());
    g_mime_format_options_free(options);
    GByteArray* written = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return written ? QByteArray(reinterpret_cast<const char*>(written->data), qsizetype(written->len)) : QByteArray();
}

} // namespace zuv::mail

/*
 * Shrinks large exports before they are sent. fiscalSalesTransport decides by the UTF-8 size of
 * the text and hands the same bytes to fiscalSalesGzip and to the hash, so the digest describes
 * what the receiver gets after inflating.
 */
#include "fiscal/sales/fiscal_sales_transport.h"

#include "platform/app_error.h"

#include <QCryptographicHash>
#include <zlib.h>

namespace zuv {

QByteArray fiscalSalesGzip(const QByteArray& bytes)
{
    z_stream stream{};
    // 16 + 15 window bits ask zlib for the gzip container rather than a zlib one.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw AppError(QStringLiteral("Sažimanje XML-a nije uspelo."));
    QByteArray out;
    // Room for the worst case, so that the single deflate call with Z_FINISH can complete; any
    // status but Z_STREAM_END therefore counts as failure.
    out.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    // Released before the status check, so that the throw does not leak the zlib state.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw AppError(QStringLiteral("Sažimanje XML-a nije uspelo."));
    out.truncate(written);
    return out;
}

ZuvJsonMap fiscalSalesTransport(const ZuvJsonMap& arguments)
{
    const ZuvJsonValue* xml = arguments.find(QStringLiteral("xml"));
    if (!xml || !xml->isText())
        return arguments;
    const QByteArray utf8 = xml->text().toUtf8();
    if (utf8.size() <= kFiscalSalesPlainXmlLimit)
        return arguments;
    ZuvJsonMap sent;
    // One key goes and two come, hence one more entry.
    sent.reserve(arguments.size() + 1);
    for (const ZuvJsonMapEntry& entry : arguments.entries())
        if (entry.key != u"xml")
            sent.set(entry.key, entry.value);
    sent.set(QStringLiteral("xml_gzip"), QString::fromLatin1(fiscalSalesGzip(utf8).toBase64()));
    sent.set(QStringLiteral("xml_sha256"), QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex()));
    return sent;
}

} // namespace zuv

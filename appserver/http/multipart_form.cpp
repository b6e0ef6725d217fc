/*
 * Cuts a form body into text fields and files in one forward pass over its bytes. The delimiter is
 * built from the Content-Type, then each round of the loop starts with pos on one delimiter and
 * ends with it on the next. Once a first delimiter is found, only the closing one or an HttpError
 * ends the loop.
 */
#include "appserver/http/multipart_form.h"

#include "appserver/http/zuv_server_routes.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv::appserver::support {

MultipartForm parseMultipartBody(const QByteArray& type, const QByteArray& body, bool fileRequired)
{
    const qsizetype at = type.indexOf("boundary=");
    if (!type.toLower().startsWith("multipart/form-data") || at < 0)
        throw HttpError(400, QStringLiteral("Zahtev nije multipart obrazac."));
    QByteArray boundary = type.mid(at + 9);
    if (const qsizetype end = boundary.indexOf(';'); end >= 0)
        boundary = boundary.left(end);
    boundary = "--" + boundary.trimmed().replace("\"", "");
    MultipartForm form;
    qsizetype pos = body.indexOf(boundary);
    while (pos >= 0) {
        pos += boundary.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CR LF after the boundary
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + boundary, pos);
        // When the headers end right at the delimiter, next is headEnd + 2: that passes here, and
        // the content length is -2 before the clamp.
        if (headEnd < 0 || next < 0 || headEnd > next)
            throw HttpError(400, QStringLiteral("Multipart obrazac nije ispravan."));
        const QByteArray head = body.mid(pos, headEnd - pos);
        // Headers ending at the delimiter ("...\r\n\r\n--b") share its line break: the part is empty
        // (never "the rest of the body", which a negative length would give).
        const QByteArray content = body.mid(headEnd + 4, std::max<qsizetype>(0, next - headEnd - 4));
        static const QRegularExpression nameOf(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression fileNameOf(QStringLiteral("filename=\"([^\"]*)\""));
        const QString headText = QString::fromUtf8(head);
        const QString name = nameOf.match(headText).captured(1);
        // Tested before the name, because the name pattern also matches inside filename="...".
        if (const auto f = fileNameOf.match(headText); f.hasMatch()) {
            // With several files, fileName and file hold the last one.
            form.fileName = f.captured(1);
            form.file = content;
            form.hasFile = true;
            form.files.append({f.captured(1), content});
        } else if (!name.isEmpty()) {
            // A repeated field name keeps its last value.
            form.fields.insert(name, QString::fromUtf8(content));
        }
        pos = next + 2;
    }
    // A body without any delimiter skips the loop and arrives here with an empty form.
    if (!form.hasFile && fileRequired)
        throw HttpError(400, QStringLiteral("Zahtev ne sadrži fajl."));
    return form;
}

} // namespace zuv::appserver::support

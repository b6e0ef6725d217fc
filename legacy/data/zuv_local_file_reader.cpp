/*
 * Answers one read-only JSON request about a local path: whether it is a file, whether it is a
 * folder, or its whole content as base64. The operation is checked first, then the name, and only
 * then is the disk touched. A failed open or read comes back as found false with a numeric error
 * code, while a refused request or an oversized file throws.
 */
#include "legacy/data/zuv_local_file_reader.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace zuv {

namespace {

constexpr qint64 kLimit = 8388608;

QJsonObject notFound()
{
    return {{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), 2}};
}

QString tooLarge()
{
    return QStringLiteral("Lokalni fajl prelazi ograničenje od 8 MiB");
}

} // namespace

QJsonObject zuvReadLocalFile(const QJsonObject& request)
{
    const QString operation = request.value(QStringLiteral("operation")).toString();
    if (operation != u"exists" && operation != u"read" && operation != u"isdir")
        throw ZuvError(QStringLiteral("Nepodržana lokalna operacija čitanja"));
    const QString name = request.value(QStringLiteral("name")).toString();
    // A blank name must stop here, because an empty one would resolve to the current folder.
    if (name.trimmed().isEmpty())
        return operation == u"read" ? notFound() : QJsonObject{{QStringLiteral("value"), false}};
    static const QRegularExpression logical(QStringLiteral("^PATH_[A-Za-z0-9_]*[/\\\\]"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (name.contains(QChar(0)) || name.contains(QLatin1StringView("://")) || logical.match(name).hasMatch())
        throw ZuvError(QStringLiteral("Nerazrešena lokalna putanja fajla"));
    const QString path = QDir::current().absoluteFilePath(name);

    if (operation != u"read") {
        const QFileInfo info(path);
        return {{QStringLiteral("value"), operation == u"exists" ? info.isFile() : info.isDir()}};
    }
    const QFileInfo info(path);
    if (!info.exists())
        return notFound();
    if (info.size() > kLimit)
        throw ZuvError(tooLarge());
    QFile file(path);
    // Cleared first so that a value left by an earlier call is not reported as the reason; 5 is
    // used when the failed open sets none.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int code = errno != 0 ? errno : 5;
        // The file can vanish between the checks above and the open, so this gets the same answer
        // as a missing file.
        if (code == ENOENT)
            return notFound();
        return {{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), code}};
    }
    // Read one byte past the limit, so a file that grew since the size check is still caught.
    const QByteArray bytes = file.read(kLimit + 1);
    if (bytes.size() > kLimit)
        throw ZuvError(tooLarge());
    // A failed read can still return some or no bytes, so the error state decides before the
    // content is reported as found.
    if (file.error() != QFileDevice::NoError)
        return {{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), 5}};
    return {{QStringLiteral("found"), true},
            {QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())},
            {QStringLiteral("error"), 0}};
}

} // namespace zuv

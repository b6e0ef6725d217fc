/*
 * Turns the text of a firm list into entries sorted by code and refuses the whole list with an
 * AppError at the first line it cannot accept. Control runs from the folder to the file's bytes,
 * through zuvDecodeIni to text, and then to the line-by-line parser, which can also be called with
 * text directly. A caller gets either a non-empty list or an exception, not a partial result.
 */
#include "app/assets/zuv_firm_catalog.h"

#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zuv {

QList<ZuvFirmEntry> parseZuvFirmCatalog(const QString& source)
{
    static const QRegularExpression firmLine(
        QString::fromLatin1(R"re(^\s*(\d{3})\s*=\s*\{\s*"((?:[^"]|"")*)"\s*(?:,\s*"(?:[^"]|"")*"\s*)*\}\s*(?:[;#].*)?$)re"));
    // \r\n stands first so that a Windows line end counts as one break and the row numbers in
    // messages stay right.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text = source;
    if (const qsizetype bom = text.indexOf(QChar(0xFEFF)); bom >= 0)
        text.remove(bom, 1);
    const QStringList lines = text.split(lineBreak);
    QList<ZuvFirmEntry> entries;
    QSet<QString> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')
            || (trimmed.startsWith(u'[') && trimmed.endsWith(u']')))
            continue;
        const QRegularExpressionMatch m = firmLine.match(lines[i]);
        if (!m.hasMatch())
            throw AppError(QStringLiteral("FIRME.INI: neispravan zapis u redu %1.").arg(i + 1));
        const QString code = m.captured(1);
        if (seen.contains(code))
            throw AppError(QStringLiteral("FIRME.INI: oznaka ") + code + QStringLiteral(" je navedena više puta."));
        // Recorded before the name is looked at, so a firm without a name still takes up its code.
        seen.insert(code);
        QString name = m.captured(2);
        name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (!name.trimmed().isEmpty())
            entries.append({code, name});
    }
    if (entries.isEmpty())
        throw AppError(QStringLiteral("FIRME.INI ne sadrži firme sa nazivom."));
    // Codes are unique and three digits long, so text order is also numeric order.
    std::sort(entries.begin(), entries.end(), [](const ZuvFirmEntry& a, const ZuvFirmEntry& b) { return a.code < b.code; });
    return entries;
}

QList<ZuvFirmEntry> readZuvFirmCatalog(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("SYS/FIRME.INI"));
    if (!QFileInfo::exists(path))
        throw AppError(QStringLiteral("Nije pronađen fajl ") + path + QLatin1Char('.'));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Nije moguće pročitati fajl ") + path + QLatin1Char('.'));
    const QByteArray bytes = file.readAll();
    // readAll() cannot report a failure through its result, so a file read only in part is caught
    // here.
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Nije moguće pročitati fajl ") + path + QLatin1Char('.'));
    return parseZuvFirmCatalog(zuvDecodeIni(bytes));
}

} // namespace zuv

/*
 * Resolves an "@PIC/" name to one file below the picture folder and returns its bytes. read checks
 * the name's form and type before touching the disk, then has walk follow the path first in the
 * firm's folder, then the user's, then the shared root, and stops at the first regular file. A
 * refused name, a link or an ambiguous name ends the search with an error instead of falling
 * through to the next folder. The path found is compared once more in canonical form before it is
 * opened.
 */
#include "legacy/layout/zuv_cmd_report_pictures.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zuv {

namespace {

// 8 × 1024 × 1024 bytes; a picture of exactly this size is still accepted.
constexpr qint64 kMaxPicture = 8388608;

// Pads the id with zeros to five characters, so "12" gives "FIRMA_00012"; a longer id is kept
// whole.
QString tenant(const char* prefix, const QString& id)
{
    return QLatin1String(prefix) + id.rightJustified(5, QLatin1Char('0'));
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Walks the segments from the folder, matching each against the folder's entries without regard
// to letter case; the path as stored on disk, or the path as written where nothing matches.
QString walk(const QString& root, const QStringList& segments)
{
    QString current = root;
    for (const QString& segment : segments) {
        const QFileInfo info(current);
        QString next = current + QLatin1Char('/') + segment;
        if (info.isDir()) {
            const QStringList entries =
                QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            QStringList matches;
            for (const QString& entry : entries)
                if (entry.compare(segment, Qt::CaseInsensitive) == 0)
                    matches.append(entry);
            // Two entries that differ just in letter case are refused even when one of them is
            // spelled exactly as asked, so the outcome does not depend on the order of the
            // listing.
            if (matches.size() >= 2)
                throw ZuvError(QStringLiteral("Dupli naziv u PIC folderu"));
            if (matches.size() == 1)
                next = current + QLatin1Char('/') + matches.first();
        }
        current = next;
        // Tested at each step, before the next segment lists the folder, so a link in the middle
        // of a path is not followed.
        if (isLink(current))
            throw ZuvError(QStringLiteral("Veza u PIC folderu nije dozvoljena"));
    }
    return current;
}

} // namespace

ZuvCmdReportPictures::ZuvCmdReportPictures(QString folder, QString firmId, QString userId)
    : m_folder(std::move(folder))
    , m_firmId(std::move(firmId))
    , m_userId(std::move(userId))
{}

std::optional<QByteArray> ZuvCmdReportPictures::read(const QString& name) const
{
    if (!name.startsWith(QLatin1String("@PIC/")))
        return std::nullopt;
    QString rest = name.mid(5);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = rest.split(QLatin1Char('/'));
    // An empty part covers "@PIC/", "a//x.png" and a leading slash. The colon shuts out drive
    // letters, and the two prefixes keep a name from addressing another firm's or user's folder
    // directly.
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char(':'))
            || part.startsWith(QLatin1Char('@')) || part.startsWith(QLatin1String("FIRMA_"), Qt::CaseInsensitive)
            || part.startsWith(QLatin1String("USER_"), Qt::CaseInsensitive))
            throw ZuvError(QStringLiteral("Nedozvoljena putanja slike eRačuna"));
    }
    const QString last = parts.last().toLower();
    static const char* const kTypes[] = {".bmp", ".jpg", ".jpeg", ".png", ".gif"};
    bool allowed = false;
    for (const char* type : kTypes)
        allowed = allowed || last.endsWith(QLatin1String(type));
    if (!allowed)
        throw ZuvError(QStringLiteral("Nedozvoljen tip slike eRačuna"));

    // Made absolute but not canonical: resolving links here would hide a linked root from the
    // isLink test below.
    const QString root = QFileInfo(m_folder).absoluteFilePath();
    const QStringList tenants = {tenant("FIRMA_", m_firmId), tenant("USER_", m_userId), QString()};
    std::optional<QString> found;
    for (const QString& folder : tenants) {
        if (isLink(root))
            throw ZuvError(QStringLiteral("Veza ka PIC folderu nije dozvoljena"));
        QStringList segments = parts;
        if (!folder.isEmpty())
            segments.prepend(folder);
        const QString path = walk(root, segments);
        if (QFileInfo(path).isFile()) {
            found = path;
            break;
        }
    }
    if (!found)
        return std::nullopt;
    // The added slash matters: without it a root ".../PIC" would also accept ".../PIC2/x.png".
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realPicture = QFileInfo(*found).canonicalFilePath();
    if (realRoot.isEmpty() || !realPicture.startsWith(realRoot + QLatin1Char('/')))
        throw ZuvError(QStringLiteral("Slika izlazi iz PIC foldera"));
    QFile file(realPicture);
    if (file.size() > kMaxPicture)
        throw ZuvError(QStringLiteral("Slika prelazi 8 MB"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte above the limit, so a file that grew after the size test is still noticed.
    QByteArray bytes = file.read(kMaxPicture + 1);
    if (bytes.size() > kMaxPicture)
        throw ZuvError(QStringLiteral("Slika prelazi 8 MB"));
    return bytes;
}

} // namespace zuv

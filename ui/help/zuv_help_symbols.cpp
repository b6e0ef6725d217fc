/*
 * Holds the fixed table of symbols and stores each owner's recent ones as a JSON list in a file
 * named by a hash of the owner. Loading and remembering share one reader, and what is read or
 * about to be written goes through the same filter, so a list altered outside the program brings
 * in no unknown symbol. The history object keeps just the folder; the lists themselves live on
 * disk, so separate objects for one folder see the same history. Reading takes no lock and relies
 * on the file being replaced whole by a rename.
 */
#include "ui/help/zuv_help_symbols.h"

#include "platform/app_error.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zuv {

namespace {

// A missing file is an empty history, but a file of zero bytes is malformed JSON and throws.
// Remembering reads through here too, so a damaged file stops it before anything is written.
QStringList read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Istorija simbola se ne može pročitati: %1").arg(file.errorString()));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Istorija simbola nije ispravna."));
    if (!json.isArray())
        return {};
    QStringList symbols;
    // An entry that is not a string becomes an empty one, which has no name in the table and is
    // dropped by the filter.
    for (const QJsonValue& value : json.array())
        symbols.append(value.isString() ? value.toString() : QString());
    return ZuvHelpSymbolHistory::clean(symbols);
}

} // namespace

const std::vector<std::pair<QString, QString>>& zuvHelpSymbols()
{
    // Built once, on the first call, even when threads call it together; the returned reference
    // stays good while the program runs.
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("✓"), QStringLiteral("Potvrda")},
        {QStringLiteral("✔"), QStringLiteral("Potvrđeno")},
        {QStringLiteral("✗"), QStringLiteral("Odbijeno")},
        {QStringLiteral("✖"), QStringLiteral("Netačno")},
        {QStringLiteral("☑"), QStringLiteral("Označeno polje")},
        {QStringLiteral("☒"), QStringLiteral("Precrtano polje")},
        {QStringLiteral("⊗"), QStringLiteral("Krug sa krstićem")},
        {QStringLiteral("⚠"), QStringLiteral("Upozorenje")},
        {QStringLiteral("ℹ"), QStringLiteral("Informacija")},
        {QStringLiteral("←"), QStringLiteral("Strelica levo")},
        {QStringLiteral("→"), QStringLiteral("Strelica desno")},
        {QStringLiteral("↑"), QStringLiteral("Strelica gore")},
        {QStringLiteral("↓"), QStringLiteral("Strelica dole")},
        {QStringLiteral("★"), QStringLiteral("Zvezda")},
        {QStringLiteral("☆"), QStringLiteral("Prazna zvezda")},
        {QStringLiteral("±"), QStringLiteral("Plus–minus")},
        {QStringLiteral("≤"), QStringLiteral("Manje ili jednako")},
        {QStringLiteral("≥"), QStringLiteral("Veće ili jednako")},
        {QStringLiteral("€"), QStringLiteral("Evro")},
        {QStringLiteral("©"), QStringLiteral("Autorsko pravo")},
        {QStringLiteral("®"), QStringLiteral("Registrovani znak")},
    };
    return table;
}

// An empty name means that the symbol is not in the table. The filter and remember test membership
// this way, so every entry needs a name.
QString zuvHelpSymbolName(const QString& symbol)
{
    for (const auto& [known, name] : zuvHelpSymbols())
        if (known == symbol)
            return name;
    return {};
}

ZuvHelpSymbolHistory::ZuvHelpSymbolHistory(QString folder) : m_folder(std::move(folder)) {}

QString ZuvHelpSymbolHistory::key(const ZuvHelpSymbolOwner& owner)
{
    // A JSON list keeps the borders between the texts: "ab","c" and "a","bc" would be the same if
    // simply joined. Changing the order or form of the list gives owners new file names, and their
    // old histories are no longer found.
    const QJsonArray parts{owner.masterServerUrl, owner.userId, owner.operId, owner.deviceId};
    const QByteArray json = QJsonDocument(parts).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
}

QStringList ZuvHelpSymbolHistory::clean(const QStringList& symbols)
{
    QStringList out;
    for (const QString& symbol : symbols) {
        // The limit counts symbols kept, so unknown and repeated ones use up no place.
        if (out.size() >= kLimit)
            break;
        if (!zuvHelpSymbolName(symbol).isEmpty() && !out.contains(symbol))
            out.append(symbol);
    }
    return out;
}

QString ZuvHelpSymbolHistory::file(const ZuvHelpSymbolOwner& owner) const
{
    // Makes the folder as well, so merely asking for the path, or loading, creates it.
    const QString folder = m_folder + QStringLiteral("/help-symbols");
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Fascikla istorije simbola se ne može napraviti."));
    return folder + QLatin1Char('/') + key(owner) + QStringLiteral(".json");
}

QStringList ZuvHelpSymbolHistory::load(const ZuvHelpSymbolOwner& owner) const { return read(file(owner)); }

QStringList ZuvHelpSymbolHistory::remember(const ZuvHelpSymbolOwner& owner, const QString& symbol) const
{
    // Tested before the disk is touched, so an unknown symbol leaves no lock file behind.
    if (zuvHelpSymbolName(symbol).isEmpty())
        throw AppError(QStringLiteral("Nepoznat simbol: ") + symbol);
    const QString path = file(owner);
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    // The lock is on a file of its own because the rename puts a new file in the history's place,
    // and a lock on the old one would no longer keep writers apart.
    const int lock = ::open(lockPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        throw AppError(QStringLiteral("Istorija simbola se ne može zaključati."));
    // In the same folder as the history, so the rename stays within one file system.
    const QString temporary = QStringLiteral("%1.%2.%3.tmp")
                                  .arg(path)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // Closing the descriptor gives up the lock. After a successful rename the temporary name is
    // gone and the removal does nothing.
    auto release = [&] {
        QFile::remove(temporary);
        ::close(lock);
    };
    try {
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
            throw AppError(QStringLiteral("Istoriju simbola upravo menja drugi prozor."));
        // Read under the lock, so that a symbol another window has just stored is not lost.
        QStringList list = read(path);
        list.prepend(symbol);
        // The first copy wins, which moves a known symbol forward: remembering b in [a, b] gives
        // [b, a, b], then [b, a].
        list = clean(list);
        QFile out(temporary);
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
        // The bytes must leave Qt's buffer before fsync can put them on disk, and both come before
        // the rename, so the final name does not point to a half-written list.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(json) != json.size() || !out.flush()
            || ::fsync(out.handle()) != 0)
            throw AppError(QStringLiteral("Istorija simbola se ne može upisati."));
        out.close();
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
            throw AppError(QStringLiteral("Istorija simbola se ne može upisati."));
        release();
        return list;
    } catch (...) {
        release();
        throw;
    }
}

} // namespace zuv

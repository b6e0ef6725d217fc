/*
 * Turns the two INI texts of a ZUV installation into the JSON settings of a PostgreSQL connection.
 * readZuvPostgresConfig picks the folder, decodes both files and hands their texts to
 * parseZuvPostgresConfig, which takes single lines with entry, strips quotes with unquote and
 * splits the connection line with session. The checks run in a fixed order, so the first fault met
 * decides the message. Faults leave as exceptions; a partly filled result is not returned.
 */
#include "admin/data/zuv_postgres_config.h"

#include "platform/zuv_ini_text.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace zuv::admin {

namespace {

// The value of the one active line "key=..." of an INI text. Sections do not matter; with
// exactColumn the line must begin in the first column and the value is taken as written.
QString entry(QString text, const QString& key, const QString& fileName, bool exactColumn = false)
{
    // A byte-order mark would otherwise stand in front of the first key and keep that line from
    // matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // The "=" must follow the key directly and case counts, so "DB_Prefiks =x" and ";Server=x" are
    // not active. "Session=Server=a" does not count as a Server line either, because the match is
    // at the line's start.
    const QString prefix = key + u'=';
    QStringList found;
    for (QString line : text.split(breaks)) {
        if (!exactColumn) {
            qsizetype blanks = 0;
            while (blanks < line.size() && line[blanks].isSpace())
                ++blanks;
            line.remove(0, blanks);
        }
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    }
    // Two matching lines are refused instead of letting the first or the last win, and a blank
    // value counts as missing.
    if (found.size() != 1 || found.first().trimmed().isEmpty())
        throw ZuvPostgresConfigFormat(fileName + QStringLiteral(": očekuje se jedan aktivan red ") + key + QStringLiteral("=."));
    return exactColumn ? found.first() : found.first().trimmed();
}

QString unquote(const QString& text)
{
    // One pair is removed. The length check keeps a lone quote from serving as both ends.
    if (text.size() >= 2 && ((text.startsWith(u'"') && text.endsWith(u'"')) || (text.startsWith(u'\'') && text.endsWith(u'\''))))
        return text.mid(1, text.size() - 2);
    return text;
}

// The parameters of a connection line "Server=...;Port=...;UID=...;PWD={a;b}}c}": names lower-cased,
// values as written; a braced value keeps its ";" and "}}" stands for "}".
QHash<QString, QString> session(const QString& line)
{
    const QString malformed = QStringLiteral("SERVER.INI: neispravna Session konfiguracija.");
    QStringList parts;
    QString current;
    bool braced = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // The pair is copied undecoded and does not close the braces; decoding waits until the
        // outer braces are gone. "PWD={a;b}}c}" thus stays one part and ends as "a;b}c".
        if (braced && c == u'}' && i + 1 < line.size() && line[i + 1] == u'}') {
            current += QStringLiteral("}}");
            ++i;
        } else if (c == u'{') {
            braced = true;
            current += c;
        } else if (c == u'}') {
            braced = false;
            current += c;
        } else if (c == u';' && !braced) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (braced)
        throw ZuvPostgresConfigFormat(malformed);
    parts.append(current);
    QHash<QString, QString> out;
    for (const QString& part : std::as_const(parts)) {
        if (part.trimmed().isEmpty())
            continue;
        const qsizetype eq = part.indexOf(u'=');
        // -1 means there is no "=", 0 an empty name. The first "=" divides, so a value may contain
        // further ones.
        if (eq <= 0)
            throw ZuvPostgresConfigFormat(malformed);
        const QString name = part.left(eq).trimmed().toLower();
        QString value = part.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}'))
            value = value.mid(1, value.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
        if (out.contains(name))
            throw ZuvPostgresConfigFormat(QStringLiteral("SERVER.INI: ponovljen parametar u Session konfiguraciji."));
        out.insert(name, value);
    }
    return out;
}

} // namespace

QJsonObject parseZuvPostgresConfig(const QString& zuvIni, const QString& serverIni)
{
    if (unquote(entry(serverIni, QStringLiteral("Server"), QStringLiteral("SERVER.INI")).trimmed()) != u"POSTGRE")
        throw ZuvPostgresConfigFormat(QStringLiteral("SERVER.INI: aktivni Server nije POSTGRE."));
    const QHash<QString, QString> params = session(entry(serverIni, QStringLiteral("Session"), QStringLiteral("SERVER.INI"), true));
    const QString prefix = unquote(entry(zuvIni, QStringLiteral("DB_Prefiks"), QStringLiteral("ZUV.INI")).trimmed()).trimmed();
    if (prefix.isEmpty())
        throw ZuvPostgresConfigFormat(QStringLiteral("ZUV.INI: DB_Prefiks je prazan."));
    // The default covers a missing parameter; "Port=" gives an empty text, which the pattern below
    // refuses.
    const QString port = params.value(QStringLiteral("port"), QStringLiteral("5432"));
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,5}$"));
    // Five digits at most keep toInt from overflowing. "x" becomes 0, while 70000 passes the
    // pattern and falls to the range check.
    const int portNumber = whole.match(port).hasMatch() ? port.toInt() : 0;
    if (params.value(QStringLiteral("server")).isEmpty() || params.value(QStringLiteral("uid")).isEmpty() || portNumber < 1
        || portNumber > 65535)
        throw ZuvPostgresConfigFormat(QStringLiteral("SERVER.INI: proverite Server, Port i UID u aktivnoj Session liniji."));
    auto given = [&](const char* name, const QString& fallback) { return params.value(QString::fromLatin1(name), fallback); };
    // The "*" after the prefix holds the place of the year, which resolveZuvPostgresConfig fills
    // in later. Parameters not named here, such as driver, are dropped.
    return {{"host", params.value(QStringLiteral("server"))},
            {"port", port},
            {"database", prefix + u'*'},
            {"schema", given("schema", QStringLiteral("public"))},
            {"user", params.value(QStringLiteral("uid"))},
            {"password", given("pwd", QString())},
            {"sslmode", given("sslmode", QStringLiteral("prefer"))}};
}

ZuvPostgresConfig readZuvPostgresConfig(const QString& folder)
{
    const QDir chosen(folder);
    for (const QString& sub : {QStringLiteral("SYS"), QStringLiteral("ZUVSQL/SYS")}) {
        const QString dir = QDir::cleanPath(chosen.absoluteFilePath(sub));
        // The first folder with a SERVER.INI decides: if its ZUV.INI is missing or its text is
        // refused, the second folder is not tried.
        if (!QFile::exists(dir + QStringLiteral("/SERVER.INI")))
            continue;
        const QString shown = QDir::toNativeSeparators(dir);
        if (!QFile::exists(dir + QStringLiteral("/ZUV.INI")))
            throw AppError(QStringLiteral("U folderu ") + shown + QStringLiteral(" nedostaje ZUV.INI."));
        QFile server(dir + QStringLiteral("/SERVER.INI"));
        QFile zuv(dir + QStringLiteral("/ZUV.INI"));
        if (!server.open(QIODevice::ReadOnly) || !zuv.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Nije moguće pročitati ZUV konfiguraciju u folderu ") + shown + u'.');
        const QByteArray serverBytes = server.readAll();
        const QByteArray zuvBytes = zuv.readAll();
        // readAll returns whatever it got even after a failure, so the error state is checked
        // before a shortened text can be parsed.
        if (server.error() != QFileDevice::NoError || zuv.error() != QFileDevice::NoError)
            throw AppError(QStringLiteral("Nije moguće pročitati ZUV konfiguraciju u folderu ") + shown + u'.');
        return {shown, parseZuvPostgresConfig(zuvDecodeIni(zuvBytes), zuvDecodeIni(serverBytes))};
    }
    throw AppError(QStringLiteral("SERVER.INI nije pronađen u SYS ni ZUVSQL\\SYS izabranog foldera."));
}

} // namespace zuv::admin

/*
 * Turns the settings file into folders and starts a report run from them. zuvIniSection cuts the
 * [ZUV] lines out of the file, entries makes a key table of them, and zuvAplDirectory and
 * zuvAssetDirectories take a folder from that table or derive it from a neighbouring one.
 * generateZuvCmdReport joins this to ZuvAplLocal, whose sources it hands to the report generator
 * together with the folder. Failures leave as ZuvError with the message for the user.
 */
#include "reports/host/zuv_apl_local.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/reports/zuv_cmd_report_generation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zuv {

namespace {

// Trimming of the settings file: Unicode white space and the byte-order mark.
QString trimmed(const QString& text)
{
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Keys are stored in capitals, so look-ups must use capitals too. When a key occurs twice, the
// later line wins.
QHash<QString, QString> entries(const QString& section)
{
    QHash<QString, QString> result;
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=", the section header among them, and lines that begin with it,
        // which would give an empty key.
        if (eq <= 0)
            continue;
        qsizetype start = 0;
        while (start < line.size() && (line[start].isSpace() || line[start] == QChar(0xFEFF)))
            ++start;
        // Tested after the indentation, since a line such as "  ;APL_DIR=/x" holds "=" and would
        // otherwise be stored under the key ";APL_DIR".
        if (line.mid(start).startsWith(QLatin1Char(';')) || line.mid(start).startsWith(QLatin1Char('#')))
            continue;
        QString value = trimmed(line.mid(eq + 1));
        // One matching pair of quotes comes off after the trimming, so spaces inside the quotes
        // stay. The size test keeps a lone quote character from counting as both ends.
        if (value.size() >= 2
            && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        result.insert(trimmed(line.left(eq)).toUpper(), value);
    }
    return result;
}

QString folderOf(const QString& iniFile)
{
    return QFileInfo(iniFile).absolutePath();
}

// With the settings in /data/ROZERAD.INI, "../apl" becomes /apl, while an absolute path comes back
// untouched.
QString inSettingsFolder(const QString& iniFile, const QString& path)
{
    if (QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(folderOf(iniFile) + QLatin1Char('/') + path);
}

} // namespace

QString zuvIniFile(const QString& activeIniPath)
{
    if (!activeIniPath.isEmpty())
        return activeIniPath;
    // A run from the development tree may keep its settings beside the project, but only when the
    // developer asks for it: a working folder is no place to take the installation's paths from.
    if (qEnvironmentVariable("ZUV_DEV_TREE_INI") == u"1") {
        const QString working = QDir::currentPath();
        // The project line must lie in the first 4096 bytes. If the manifest is missing or lacks
        // it, the choice falls through to the installation's path.
        QFile manifest(working + QStringLiteral("/CMakeLists.txt"));
        if (manifest.open(QIODevice::ReadOnly) && manifest.read(4096).contains("project(zuv_web"))
            return working + QStringLiteral("/ROZERAD.INI");
    }
    QString data = qEnvironmentVariable("PROGRAMDATA");
    if (data.isEmpty())
        data = QStringLiteral("C:\\ProgramData");
    return QDir(data).filePath(QStringLiteral("ZUVWEB/Data/ROZERAD.INI"));
}

QString zuvIniSection(const QString& iniFile)
{
    QFile file(iniFile);
    // No file counts as no settings. A file that exists but cannot be read or decoded is an error,
    // so that damaged settings do not pass for absent ones.
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw ZuvError(QStringLiteral("Podešavanja nisu pročitana: ") + iniFile);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError())
        throw ZuvError(QStringLiteral("Podešavanja nisu u UTF-8 zapisu: ") + iniFile);
    static const QRegularExpression lineEnds(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList taken;
    bool inside = false;
    QStringList lines = text.split(lineEnds);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    for (const QString& line : lines) {
        const QString header = trimmed(line);
        // Every line starting with "[" sets the state anew: [ZUV] in any case turns it on, another
        // header turns it off. A section that occurs twice is therefore taken from both places.
        if (header.startsWith(QLatin1Char('[')))
            inside = header.toUpper() == QLatin1String("[ZUV]");
        if (inside)
            taken.append(line);
    }
    if (taken.isEmpty())
        return QString();
    return QLatin1Char('\n') + taken.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<QString> zuvAplDirectory(const QString& iniFile, bool allowMissing, bool useDefault)
{
    const QHash<QString, QString> values = entries(zuvIniSection(iniFile));
    QString apl = values.value(QStringLiteral("APL_DIR"));
    // With ZUV_DIR=zuv in /data/ROZERAD.INI this gives zuv/ZUVSQL/APL, which inSettingsFolder
    // below makes /data/zuv/ZUVSQL/APL.
    if (apl.isEmpty() && !values.value(QStringLiteral("ZUV_DIR")).isEmpty())
        apl = values.value(QStringLiteral("ZUV_DIR")) + QStringLiteral("/ZUVSQL/APL");
    if (apl.isEmpty() && useDefault)
        apl = folderOf(iniFile) + QStringLiteral("/ZUV/ZUVSQL/APL");
    if (apl.isEmpty())
        return std::nullopt;
    apl = inSettingsFolder(iniFile, apl);
    if (!allowMissing && !QFileInfo(apl).isDir())
        throw ZuvError(QStringLiteral("Lokalni APL folder ne postoji: ") + apl + QStringLiteral(" (podešavanje: ") + iniFile
                       + QLatin1Char(')'));
    return apl;
}

QString zuvReportAplDirectory(const QString& iniFile)
{
    const std::optional<QString> apl = zuvAplDirectory(iniFile, false, true);
    if (!apl)
        throw ZuvError(QStringLiteral("Lokalni APL nije podešen"));
    return *apl;
}

QHash<QString, QString> zuvAssetDirectories(const QString& iniFile, const QString& aplFolder)
{
    const QHash<QString, QString> all = entries(zuvIniSection(iniFile));
    // The empty test must come before inSettingsFolder, which would turn an unset key into the
    // settings folder itself and so hide the fallback.
    const auto configured = [&](const char* key) {
        const QString value = all.value(QLatin1String(key));
        return value.isEmpty() ? QString() : inSettingsFolder(iniFile, value);
    };
    const QString parent = QFileInfo(aplFolder).dir().path();
    QString root = configured("ZUV_DIR");
    // For /x/ZUVSQL/APL the parent is /x/ZUVSQL and the root /x, so DOC falls to /x/DOC but SYS to
    // /x/ZUVSQL/SYS. For /x/APL both start from /x.
    if (root.isEmpty())
        root = QFileInfo(parent).fileName().toUpper() == u"ZUVSQL" ? QFileInfo(parent).dir().path() : parent;
    const auto either = [](const QString& value, const QString& otherwise) { return value.isEmpty() ? otherwise : value; };
    return {{QStringLiteral("SYS"), either(configured("SYS_DIR"), parent + QStringLiteral("/SYS"))},
            {QStringLiteral("DOC"), either(configured("DOC_DIR"), root + QStringLiteral("/DOC"))},
            {QStringLiteral("TRANSFER"),
             either(configured("TRANSFER_DIR"), either(configured("TRN_DIR"), parent + QStringLiteral("/TRANSFER")))},
            {QStringLiteral("TEMPLATE"), either(configured("TEMPLATE_DIR"), parent + QStringLiteral("/TEMPLATE"))}};
}

// The sources are built from m_folder because the parameter has been moved from by then. This
// relies on m_folder being declared before m_sources in the class.
ZuvAplLocal::ZuvAplLocal(QString folder, const QString& firmId, const QString& userId, ZuvDiskSources::Lookup lookup,
                         ZuvDiskSources::Reader reader)
    : m_folder(std::move(folder))
    , m_sources(m_folder, firmId, userId, std::move(lookup), std::move(reader))
{}

QJsonObject generateZuvCmdReport(const ZuvCmdReportSession& session, const QJsonObject& request)
{
    // Taken first, so that a folder that does not exist ends the run before any sources are built.
    const QString apl = zuvReportAplDirectory(session.iniFile);
    ZuvAplLocal local(apl, session.firmId, session.userId, session.lookup, session.reader);
    return zuvGenerateCmdReport(apl, session.firmId, session.userId, local.sources(), request);
}

} // namespace zuv

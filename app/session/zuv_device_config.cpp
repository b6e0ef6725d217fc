/*
 * Finds the folder that holds this device's INI file, reads that file into the login's record,
 * writes it again after a registration, and keeps tokens out of it. The folder lookup feeds
 * everything else: iniFile() builds the path from configDirectory(), and load(), writeActivated()
 * and ensureDeviceInfo() start from that path. Secrets live in the credential store, so load()
 * moves a token found in the file there before it rewrites the file without it. Folder probes, the
 * active path and the preparing thread are shared state of the process, each behind its own mutex.
 * prepareFirstReadsBeside() may run the first folder lookup on another thread, and
 * finishFirstReadsBeside() waits for it.
 */
#include "app/session/zuv_device_config.h"

#include "app/session/app_session.h"
#include "app/session/zuv_device_registrations.h"

#include "platform/app_error.h"
#include "platform/zuv_credential_store.h"
#include "platform/zuv_ini_text.h"
#include "platform/zuv_standard_paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>

#include <filesystem>
#include <mutex>
#include <thread>
#include <system_error>

namespace zuv {
namespace {

const QString kIniName = QStringLiteral("ROZERAD.INI");
// Packages for the category "duvan" when the INI names none; load() splits this text, and
// writeActivated() puts it in the generated file.
const QString kDefaultPackages = QStringLiteral("Paleta,Box,Masterkejs,Paklica");

// A function-local static is built at its first use, so it does not depend on the initialisation
// order of other files. Hold activePathMutex() around each use of the returned reference.
QString& activePathSlot()
{
    static QString path;
    return path;
}

QMutex& activePathMutex()
{
    static QMutex mutex;
    return mutex;
}

// Throws when the file cannot be opened, so an empty result means an empty file and not a missing
// one. Callers that accept a missing file test for it first.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Nije moguće pročitati fajl ") + path + QLatin1Char('.'));
    return zuvDecodeIni(file.readAll());
}

// Writes beside the target, then renames over it, so a reader never sees half a file.
void replaceFile(const QString& path, const QByteArray& bytes, const QString& suffix)
{
    // The suffix is added to the full path, so the temporary file lies in the target's own folder
    // and the rename stays on one volume.
    const QString temp = path + suffix;
    QFile out(temp);
    // A short write or a failed flush, as on a full disk, counts as not written, and the old file
    // then stays in place.
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && out.flush();
    out.close();
    // Renamed over the old file in one step: there is never a moment without a device file.
    std::error_code renamed;
    // The file is closed before this step because Windows does not rename a file that is held open
    // this way. UTF-16 paths keep letters such as š and đ intact whatever the narrow code page is.
    if (written)
        std::filesystem::rename(temp.toStdU16String(), path.toStdU16String(), renamed);
    if (!written || renamed) {
        QFile::remove(temp);
        throw AppError(QStringLiteral("Podešavanja uređaja nisu sačuvana: ") + path);
    }
}

bool writeProbe(const QString& folder)
{
    // Only a real write tells whether a folder takes files, since permission flags can mislead on
    // Windows. The file object is declared after the directory object, so it is closed first and
    // the directory can then be removed with its contents.
    QTemporaryDir probe(folder + QStringLiteral("/.zuv-write-check-XXXXXX"));
    if (!probe.isValid())
        return false;
    QFile file(probe.filePath(QStringLiteral("probe")));
    return file.open(QIODevice::WriteOnly) && file.write("1", 1) == 1 && file.flush();
}

// The device file's folder is asked for at every step of the login and its start: a folder found
// writable is probed once a process, and only made again if it is gone. One that was not is probed
// again at its next use, so that a mended folder is taken. A folder being probed on another thread
// (the start's, prepareFirstReadsBeside) is not probed twice: its answer is waited for.
bool writable(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    static QMutex mutex;
    static QWaitCondition probed;
    static QSet<QString> found;
    static QSet<QString> probing;
    // Different spellings of one folder, such as "a/../b" and "b", share one key, so the folder is
    // probed once and not once per spelling.
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    {
        QMutexLocker lock(&mutex);
        // The wait releases the mutex, and the loop checks again because wakeAll() also wakes
        // threads that wait for other folders. If the other thread's probe failed, the key is in
        // neither set and this thread goes on to probe for itself.
        while (probing.contains(key))
            probed.wait(&mutex);
        if (found.contains(key))
            return true;
        probing.insert(key);
    }
    // The probe runs outside the lock, so a slow disk or network folder does not hold up threads
    // that ask about other folders.
    const bool ok = writeProbe(folder);
    QMutexLocker lock(&mutex);
    // The key leaves the probing set whether the probe worked or not; otherwise the threads
    // waiting for it would sleep for good.
    probing.remove(key);
    if (ok)
        found.insert(key);
    probed.wakeAll();
    return ok;
}

// Reads a number of at least 1 and caps it at the maximum; text that is not a number, zero and
// negative values give the fallback. With fallback 5 and maximum 3600, "7200" gives 3600, while
// "0" and "abc" give 5.
int period(const QString& text, int fallback, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1)
        return fallback;
    return std::min(value, maximum);
}

// Matches the whole key name in any letter case and in any section: "User_Token = x" is a token
// line, "user_token_old=x" is not. The names must cover the token keys that load() reads, or a
// token would be taken from the file and still be left in it.
bool isTokenLine(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("^[ \\t]*(user_token|api_nvx|key_nvx)[ \\t]*="),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(line).hasMatch();
}

// Moves a token found in the file into the credential store, then rewrites the file without its
// token lines; the store is read back before the file changes, so no token is ever lost.
QString protectIniToken(const QString& path, const QString& text, const QString& fileToken)
{
    ZuvCredentialStore& store = ZuvCredentialStore::system();
    QString stored = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
    // A token already in the store wins; the one in the file is then not used, but its line is
    // still removed below.
    if (stored.isEmpty() && !fileToken.isEmpty()) {
        // With registrations the device token belongs to the active registration's own entry.
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::store();
        // While a new registration is under way the active id is left empty, so the token goes
        // under the plain "user_token" name and does not overwrite the entry of the registration
        // still active.
        const QString activeId = ZuvDeviceRegistrations::newRegistration() ? QString() : registrations.activeId();
        const QString tokenKey = registrations.stored() && !activeId.isEmpty() ? server::ServerRegistrationStore::tokenKey(activeId)
                                                                               : QStringLiteral("user_token");
        try {
            store.writeVerified(tokenKey, fileToken);
        } catch (const AppError&) {
            throw AppError(QStringLiteral("Token nije sačuvan u zaštićenom skladištu. INI nije promenjen."));
        }
        stored = fileToken;
    }
    const QString cleaned = ZuvDeviceConfig::withoutIniTokens(text);
    if (cleaned != text) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        // The key is a hash of the absolute path, so INI files in different folders keep separate
        // backups, and a later backup of the same file replaces the earlier one. The backup holds
        // the full text with its tokens, which is why it goes into the credential store and not
        // beside the file.
        const QString backupKey = QStringLiteral("rozerad_backup_")
            + QString::fromLatin1(QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex());
        try {
            store.writeVerified(backupKey, text);
        } catch (const AppError&) {
            throw AppError(QStringLiteral("Zaštićena kopija INI fajla nije potvrđena."));
        }
        // The file is read again just before it is replaced: if another program changed it since
        // load() read it, writing the cleaned old text would undo that change.
        if (readText(path) != text)
            throw AppError(QStringLiteral("INI je promenjen tokom zaštite tokena. Ponovite učitavanje."));
        replaceFile(path, cleaned.toUtf8(),
                    QStringLiteral(".protected-") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QStringLiteral(".tmp"));
    }
    return stored;
}

} // namespace

// Stores each value under its bare key and, inside a section, also under "section.key", all in
// lower case. "[User]" with "Pib = 123" gives "pib" and "user.pib". The bare key belongs to the
// whole file, so the last section that has it wins, which is why lookups name the section form
// first.
ZuvDeviceIni ZuvDeviceIni::parse(const QString& text, bool stripQuotes)
{
    ZuvDeviceIni ini;
    QString section;
    // "\r\n" stands first in the pattern so that a Windows line end counts as one break and not as
    // two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& raw : text.split(lineBreak)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // The first equals sign divides key and value, so a value may contain more of them. A line
        // without one, or with nothing before it, is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 1)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        if (stripQuotes && value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        ini.m_values.insert(key, value);
        if (!section.isEmpty())
            ini.m_values.insert(section + QLatin1Char('.') + key, value);
    }
    return ini;
}

// Returns the first name that is present, even if its value is empty: an empty "user.pib" hides a
// filled "general.pib". Names must be given in lower case, as parse() stores them, and an unknown
// name reads the same as an empty value.
QString ZuvDeviceIni::value(std::initializer_list<const char*> names) const
{
    for (const char* name : names) {
        const auto it = m_values.constFind(QLatin1String(name));
        if (it != m_values.constEnd())
            return *it;
    }
    return {};
}

QString ZuvDeviceIni::value(const QStringList& names) const
{
    for (const QString& name : names) {
        const auto it = m_values.constFind(name);
        if (it != m_values.constEnd())
            return *it;
    }
    return {};
}

const QStringList& ZuvDeviceConfig::defaultUnits()
{
    static const QStringList units = {"kWh", "kom", "kg",  "km", "g",   "m",  "l",   "t",       "m2",  "m3", "min", "h",
                                      "d",   "M",   "god", "s",  "akt", "ha", "a",   "cm2",     "set", "komplet", "par", "kW"};
    return units;
}

const QStringList& ZuvDeviceConfig::defaultExciseCategories()
{
    static const QStringList categories = {"Duvan", "Kafa", "Alkohol", "Naftni derivati", "Nikotinski proizvodi"};
    return categories;
}

QString ZuvDeviceConfig::sharedDataDirectory()
{
    const QString root = paths::programData();
    const QString folder = root + QStringLiteral("/ZUVWEB/Data");
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Nije moguće napraviti folder ") + folder + QLatin1Char('.'));
    const QString older = root + QStringLiteral("/ZUV WEB/") + kIniName;
    // The older file is copied only while the new folder has none, so later changes in the new
    // place are not overwritten. The old file stays where it is.
    if (!QFile::exists(folder + QLatin1Char('/') + kIniName) && QFile::exists(older))
        QFile::copy(older, folder + QLatin1Char('/') + kIniName);
    return folder;
}

// Picks the folder in a fixed order: the pending registration's file, the active registration's
// file, the registration store's folder, the shared folder, the user's own folder. It looks again
// at each call, so the answer can change when a registration starts, ends or is switched. Throws
// when the chosen folder cannot be made, or when the last one cannot be written.
QString ZuvDeviceConfig::configDirectory()
{
    // A registration's file lives in its own folder; the shared file serves only a device that
    // has never saved a registration.
    QString registrationFile = ZuvDeviceRegistrations::pendingIniPath();
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    // During a new registration the active one is passed over, so that the new device file does
    // not land in the old registration's folder.
    if (registrationFile.isEmpty() && !ZuvDeviceRegistrations::newRegistration()) {
        if (const auto active = registrations.active())
            registrationFile = active->iniPath;
    }
    if (!registrationFile.isEmpty()) {
        const QString folder = QFileInfo(registrationFile).absolutePath();
        if (!QDir().mkpath(folder))
            throw AppError(QStringLiteral("Nije moguće napraviti folder ") + folder + QLatin1Char('.'));
        return folder;
    }
    // Reached when registrations are saved but no file path came from them, as when a new one has
    // begun without a pending path. The shared file is not used then, since it would bring in the
    // data of an unregistered device.
    if (registrations.stored())
        return server::ServerRegistrationStore::directory();

    QString sharedFile;
    try {
        const QString shared = sharedDataDirectory();
        if (writable(shared))
            return shared;
        // The shared folder exists but does not take writes; its file is remembered so that the
        // user's own folder can start from a copy of it.
        sharedFile = shared + QLatin1Char('/') + kIniName;
    } catch (const AppError&) {
        // An unusable machine-wide folder sends the device file to the user's own folder.
    }
    const QString own = paths::localAppData() + QStringLiteral("/ZUVWEB/Data");
    if (!writable(own))
        throw AppError(QStringLiteral("Nije moguće pisati u folder ") + own + QLatin1Char('.'));
    const QString ownFile = own + QLatin1Char('/') + kIniName;
    if (!sharedFile.isEmpty() && !QFile::exists(ownFile) && QFile::exists(sharedFile))
        QFile::copy(sharedFile, ownFile); // a failed copy only means the user enrols again
    return own;
}

// Also records the path as the active one, so a call is more than a lookup. The file itself need
// not exist yet.
QString ZuvDeviceConfig::iniFile()
{
    const QString path = configDirectory() + QLatin1Char('/') + kIniName;
    setActiveIniPath(path);
    return path;
}

// Returns a copy made while the lock is held, so another thread may set a new path at any time.
// Empty until iniFile() or setActiveIniPath() has run.
QString ZuvDeviceConfig::activeIniPath()
{
    QMutexLocker lock(&activePathMutex());
    return activePathSlot();
}

void ZuvDeviceConfig::setActiveIniPath(const QString& path)
{
    QMutexLocker lock(&activePathMutex());
    activePathSlot() = path;
}

// Tells whether a path lies in a program folder, which resolveXmlDir() refuses as a place for XML
// files. Both sides are compared in lower case and with backslashes.
bool ZuvDeviceConfig::isProtectedFolder(const QString& path)
{
    QString normal = QDir::cleanPath(path).toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        QString root = qEnvironmentVariable(name).toLower().replace(QLatin1Char('/'), QLatin1Char('\\'));
        while (root.endsWith(QLatin1Char('\\')))
            root.chop(1);
        // An unset variable gives an empty root, which must be skipped, or a network path that
        // starts with a backslash would match. The backslash added to the root keeps "c:\program
        // files2" from matching "c:\program files".
        if (!root.isEmpty() && (normal == root || normal.startsWith(root + QLatin1Char('\\'))))
            return true;
    }
    // Catches the usual names and their short forms on any drive, even where the variables point
    // elsewhere: "D:/Program Files/App" becomes "d:\program files\app" and matches.
    static const QRegularExpression drive(QStringLiteral("^[a-z]:\\\\(program files|program files \\(x86\\)|progra~1|progra~2)(\\\\|$)"));
    return drive.match(normal).hasMatch();
}

// Returns a folder that exists and takes writes: the configured one if possible, else the one
// named beside the INI file. An empty or protected setting goes straight to the fallback.
// writable() creates the folder, so asking for it has an effect on the disk.
QString ZuvDeviceConfig::resolveXmlDir(const QString& configured, const QString& name)
{
    const QString fallback = configDirectory() + QLatin1Char('/') + name;
    QString folder = configured.trimmed();
    if (folder.isEmpty() || isProtectedFolder(folder))
        folder = fallback;
    if (writable(folder))
        return QDir::cleanPath(folder);
    // The fallback is tried only if it was not the folder that has just failed.
    if (QDir::cleanPath(folder) != QDir::cleanPath(fallback) && writable(fallback))
        return QDir::cleanPath(fallback);
    throw AppError(QStringLiteral("Nije moguće pisati u folder ") + fallback + QLatin1Char('.'));
}

// Turns a category's name into the form used in INI keys: "Naftni derivati" becomes
// "naftni_derivati" and "Đačka kafa" becomes "djacka_kafa". Lowering comes first because the
// replacements list small letters only, and the letters are replaced before the pattern would turn
// them into underscores.
QString ZuvDeviceConfig::normIniKey(const QString& text)
{
    QString key = text.trimmed().toLower();
    key.replace(QStringLiteral("š"), QStringLiteral("s"))
        .replace(QStringLiteral("đ"), QStringLiteral("dj"))
        .replace(QStringLiteral("č"), QStringLiteral("c"))
        .replace(QStringLiteral("ć"), QStringLiteral("c"))
        .replace(QStringLiteral("ž"), QStringLiteral("z"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    key.replace(others, QStringLiteral("_"));
    while (key.startsWith(QLatin1Char('_')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('_')))
        key.chop(1);
    return key;
}

// Splits at commas and semicolons, drops empty parts and keeps the first spelling of a repeated
// item: "kom; KG,kg,," gives "kom" and "KG".
QStringList ZuvDeviceConfig::splitIniList(const QString& text)
{
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : text.split(separators)) {
        const QString item = part.trimmed();
        if (item.isEmpty() || out.contains(item, Qt::CaseInsensitive))
            continue;
        out.append(item);
    }
    return out;
}

// Drops the text of token lines but keeps their line breaks, so each leaves an empty line and the
// other lines and their line ends stay exactly as they were. protectIniToken() relies on this: a
// file without tokens comes back equal and is not rewritten.
QString ZuvDeviceConfig::withoutIniTokens(const QString& text)
{
    static const QRegularExpression lines(QStringLiteral("(\r\n|\r|\n)"));
    QString out;
    qsizetype start = 0;
    auto it = lines.globalMatch(text);
    while (true) {
        const bool more = it.hasNext();
        const auto match = more ? it.next() : QRegularExpressionMatch();
        const qsizetype end = more ? match.capturedStart() : text.size();
        const QString line = text.mid(start, end - start);
        if (!isTokenLine(line))
            out += line;
        if (!more)
            break;
        out += match.captured();
        start = match.capturedEnd();
    }
    return out;
}

// Puts the registration's values into an existing file and leaves the user's own settings there.
// With "[USER] pib=1, user_token=x, [JM] jedinice=kg" on file and "[USER] user_id=7, pib=2"
// generated, the result is "[USER] pib=2, user_id=7, [JM] jedinice=kg", each on its own line. An
// empty existing text takes the generated one whole, with its defaults.
QString ZuvDeviceConfig::mergeRegistrationIni(const QString& existing, const QString& generated)
{
    if (existing.isEmpty())
        return generated;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    static const QRegularExpression header(QStringLiteral("^\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression keyLine(QStringLiteral("^\\s*([A-Za-z0-9_]+)\\s*="));
    static const QStringList kGeneralKeys = {"activated", "user_id", "oper_id", "device_id"};

    // Section -> ordered (key, value) taken from the generated text.
    QList<QPair<QString, QList<QPair<QString, QString>>>> collected;
    QString section;
    for (const QString& line : generated.split(lineBreak)) {
        if (const auto h = header.match(line); h.hasMatch()) {
            section = h.captured(1).trimmed().toUpper();
            continue;
        }
        const auto k = keyLine.match(line);
        if (!k.hasMatch())
            continue;
        const QString key = k.captured(1).toLower();
        // From GENERAL only the identity keys are taken. Generated folders, sync periods, units
        // and excise categories therefore reach a new file but do not replace or extend those of
        // an existing one.
        const bool take = section == QLatin1String("SERVER") || section == QLatin1String("USER") || section == QLatin1String("DEVICE")
            || (section == QLatin1String("GENERAL") && kGeneralKeys.contains(key));
        if (!take)
            continue;
        auto found = std::find_if(collected.begin(), collected.end(), [&](const auto& s) { return s.first == section; });
        if (found == collected.end()) {
            collected.append({section, {}});
            // Appending can move the list's storage, so the iterator is fetched again.
            found = collected.end() - 1;
        }
        // A repeated key keeps its first place and takes its last value.
        const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
        const auto same = std::find_if(found->second.begin(), found->second.end(), [&](const auto& kv) { return kv.first == key; });
        if (same != found->second.end())
            same->second = value;
        else
            found->second.append({key, value});
    }
    auto collectedFor = [&](const QString& name) -> QList<QPair<QString, QString>>* {
        for (auto& s : collected) {
            if (s.first == name)
                return &s.second;
        }
        return nullptr;
    };

    QStringList out;
    QStringList seenSections;
    QStringList seenKeys;
    QString current;
    // Adds the generated keys that the section just ended did not have. It runs at each header,
    // before the current section changes, and once more after the last line for the section that
    // no header follows.
    auto flushMissing = [&]() {
        if (auto* keys = collectedFor(current)) {
            for (const auto& [key, value] : *keys) {
                if (!seenKeys.contains(key))
                    out.append(key + QLatin1Char('=') + value);
            }
        }
    };
    for (const QString& line : existing.split(lineBreak)) {
        if (const auto h = header.match(line); h.hasMatch()) {
            flushMissing();
            current = h.captured(1).trimmed().toUpper();
            seenSections.append(current);
            seenKeys.clear();
            out.append(line);
            continue;
        }
        const auto k = keyLine.match(line);
        if (k.hasMatch()) {
            const QString key = k.captured(1).toLower();
            // Token lines are left out of the result, whatever section they stand in, so a
            // registration does not carry an old token forward.
            if (isTokenLine(line))
                continue;
            if (auto* keys = collectedFor(current)) {
                const auto it = std::find_if(keys->begin(), keys->end(), [&](const auto& kv) { return kv.first == key; });
                if (it != keys->end()) {
                    // The line keeps its place but is written anew, with a lower-case key and no
                    // spaces before the equals sign.
                    out.append(key + QLatin1Char('=') + it->second);
                    seenKeys.append(key);
                    continue;
                }
            }
        }
        out.append(line);
    }
    // The existing text's last line break leaves an empty last element; new keys go before it.
    const bool endedWithBreak = !out.isEmpty() && out.last().isEmpty();
    if (endedWithBreak)
        out.removeLast();
    flushMissing();
    // Sections that the existing file lacks follow at the end, in the order of the generated text.
    for (const auto& [name, keys] : collected) {
        if (seenSections.contains(name))
            continue;
        out.append(QLatin1Char('[') + name + QLatin1Char(']'));
        for (const auto& [key, value] : keys)
            out.append(key + QLatin1Char('=') + value);
    }
    if (endedWithBreak)
        out.append(QString());
    // One Windows line end in the old text makes the whole result use them, so a file with mixed
    // line ends comes out uniform.
    return out.join(existing.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n"));
}

// Returns the trimmed value, or an empty text when there is none. For "user_token" the answer
// depends on the registrations: during a new one it is empty, so the old registration's token is
// not used for it.
QString ZuvDeviceConfig::readSecureValue(const QString& name)
{
    if (name == QLatin1String("user_token")) {
        // Once registrations exist, the device token is the active registration's own entry.
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::store();
        if (registrations.stored())
            return ZuvDeviceRegistrations::newRegistration() ? QString() : registrations.token().trimmed();
    }
    // The store itself drops an entry it cannot decrypt and reads it as empty.
    return ZuvCredentialStore::system().read(name).value_or(QString()).trimmed();
}

namespace {

// The thread that prepares the first reads; the process's end joins it.
struct Preparing
{
    // Guards the thread object between the call that starts it and the call that joins it.
    std::mutex mutex;
    std::thread thread;
    // Destroying a std::thread that is still joinable ends the process, so it is joined here if
    // finishFirstReadsBeside() has not done so.
    ~Preparing()
    {
        if (thread.joinable())
            thread.join();
    }
};

Preparing& preparing()
{
    static Preparing p;
    return p;
}

} // namespace

// Starts the slow first reads on another thread, once per process; later calls do nothing. Call it
// from the main thread, because of the Qt rule below.
void ZuvDeviceConfig::prepareFirstReadsBeside()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt takes the first thread that asks for its thread data for the main one; the thread's
        // files (the probe's, the store's) would ask first when this one has not yet.
        QThread::currentThread();
        // Without a secret service to ask, the first read opens the file store at once.
        const bool storeAtOnce = ZuvCredentialStore::systemIsTheFileStoreAtOnce();
        const std::lock_guard lock(preparing().mutex);
        try {
            preparing().thread = std::thread([storeAtOnce] {
                if (!storeAtOnce)
                    ZuvCredentialStore::system();
                try {
                    // The returned path is dropped. What remains is the folder's entry in
                    // writable(), so that a later ask for the shared or the user's own folder need
                    // not probe again.
                    configDirectory();
                } catch (const AppError&) {
                    // The login's own ask for the folder meets the same failure and shows it.
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the first reads open the store and probe the folder, as they would without one.
        }
    });
}

// Waits for the preparing thread; a second call, or one without a thread, returns at once. The
// lock is held during the wait, so nothing that runs on that thread may call this method.
void ZuvDeviceConfig::finishFirstReadsBeside()
{
    const std::lock_guard lock(preparing().mutex);
    if (preparing().thread.joinable())
        preparing().thread.join();
}

QString ZuvDeviceConfig::platformName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

// A host name that is empty or "localhost" tells devices apart no better than none, so the
// platform's name stands in for it.
QString ZuvDeviceConfig::deviceName()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? platformName() : host;
}

// Takes the device id from the credential store, else from the INI file, else derives one from the
// machine's names. An id found by the last two ways is stored, so later calls return the same one
// even if the file or the host name changes.
ZuvDeviceIdentity ZuvDeviceConfig::ensureDeviceInfo()
{
    ZuvDeviceIdentity device;
    device.id = readSecureValue(QStringLiteral("device_id"));
    if (device.id.isEmpty()) {
        const QString path = iniFile();
        if (QFile::exists(path)) {
            try {
                const ZuvDeviceIni ini = ZuvDeviceIni::parse(readText(path), false);
                device.id = ini.value({"device.device_id", "user.device_id", "general.device_id", "device_id"}).trimmed();
            } catch (const AppError&) {
                // An unreadable file only means no id is taken from it.
            }
        }
        if (device.id.isEmpty()) {
            // Without a stored id, the same names give the same id again, so changing this text or
            // its order would give such devices a new identity. Base64 makes 4 characters from 3
            // bytes, so the 64 kept cover the first 48 bytes, 8 of them "windows|".
            const QString source = QStringList{QStringLiteral("windows"), QSysInfo::machineHostName(),
                                               qEnvironmentVariable("COMPUTERNAME"), qEnvironmentVariable("HOSTNAME")}
                                       .join(QLatin1Char('|'));
            device.id = QString::fromLatin1(
                source.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)).left(64);
        }
        ZuvCredentialStore::system().writeVerified(QStringLiteral("device_id"), device.id);
    }
    device.name = deviceName();
    device.platform = platformName();
    return device;
}

// Decides which server the record belongs to; an active registration has the last word over the
// address in the INI. Addresses are passed through registrationServerUrl() before they are
// compared, so both sides have the same form.
QString ZuvDeviceConfig::chooseServer(const ZuvDeviceIni& ini, const ZuvZevaIni& record)
{
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::store();
    const auto active = ZuvDeviceRegistrations::newRegistration() ? std::nullopt : registrations.active();
    const QString central = server::registrationServerUrl(centralServerUrl());
    QString chosen;
    if (active) {
        // A file whose user, operator or PIB differs belongs to another registration; going on
        // would pair its data with this registration's server.
        if (record.userId != active->userId || record.operId != active->operId || record.pib != active->pib)
            throw AppError(QStringLiteral("INI ne pripada izabranoj registraciji servera."));
        chosen = active->serverUrl;
    } else if (record.pib.isEmpty() || record.email.isEmpty()) {
        chosen = central;
    } else {
        const QString written = ini.value({"server.server_url", "server_url"}).trimmed();
        if (written.isEmpty()) {
            chosen = ZuvDeviceRegistrations::registrationServer(record.pib, record.email, QStringLiteral("auto"));
        } else if (server::registrationServerUrl(written) == central) {
            chosen = central;
        } else if (ZuvDeviceRegistrations::savedRoute(record.pib, record.email, written)) {
            chosen = written;
        } else {
            // The file names a server that is neither the central one nor a saved route. It is
            // accepted only if the lookup names the same server; otherwise loading stops before
            // the file or the stored token is changed.
            chosen = ZuvDeviceRegistrations::registrationServer(record.pib, record.email, QStringLiteral("local"));
            if (server::registrationServerUrl(chosen) != server::registrationServerUrl(written))
                throw AppError(QStringLiteral("Centrala nije potvrdila server prethodne registracije. Stari podaci su sačuvani."));
        }
    }
    // The LAN route of a customer server is probed by the login, off the UI thread: reading the
    // device file never waits for the network.
    return server::registrationServerUrl(chosen);
}

// Takes a path, so it can read a file other than the active one, and it leaves the active path
// alone. A missing file gives an empty key, while one that cannot be opened throws.
QString ZuvDeviceConfig::assetAuthorityKey(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    return ZuvDeviceIni::parse(readText(path)).value({"server.asset_authority_key", "asset_authority_key"}).trimmed();
}

// Builds the login's record from the INI file and throws when the file is missing. The server and
// folder checks come before the token is moved, so a failure in them leaves the file and the
// stored token as they were. Values are read from the text parsed at the start, so the rewrite in
// between does not affect them.
ZuvZevaIni ZuvDeviceConfig::load()
{
    const QString path = iniFile();
    if (!QFile::exists(path))
        throw AppError(QStringLiteral("ROZERAD.INI ne postoji."));
    const QString text = readText(path);
    const ZuvDeviceIni ini = ZuvDeviceIni::parse(text);

    ZuvZevaIni record;
    record.userId = ini.value({"user.user_id", "general.user_id", "user_id"}).trimmed();
    record.operId = ini.value({"user.oper_id", "general.oper_id", "oper_id"}).trimmed();
    record.userName = ini.value({"user.user_name", "general.user_name", "user_name", "user.user_naziv", "user_naziv"}).trimmed();
    record.pib = ini.value({"user.pib", "general.pib", "pib", "user.user_pib", "user_pib"}).trimmed();
    record.email = ini.value({"user.email", "general.email", "email"}).trimmed();
    record.serverUrl = chooseServer(ini, record);
    record.assetAuthorityKey = ini.value({"server.asset_authority_key", "asset_authority_key"}).trimmed();

    record.zevaDraftXmlDir = resolveXmlDir(ini.value({"general.zeva_draft_xml_dir", "zeva_draft_xml_dir"}), QStringLiteral("ZEVA_DRAFT_XML"));
    record.zevaXmlDir = resolveXmlDir(ini.value({"general.zeva_xml_dir", "zeva_xml_dir"}), QStringLiteral("ZEVA_XML"));
    record.eracXmlDir = resolveXmlDir(ini.value({"general.erac_xml_dir", "erac_xml_dir"}), QStringLiteral("ERAC_XML"));
    record.eracDraftXmlDir = resolveXmlDir(ini.value({"general.erac_draft_xml_dir", "erac_draft_xml_dir"}), QStringLiteral("ERAC_DRAFT_XML"));
    record.zuvEracDir = ini.value({"general.zuv_erac_dir", "zuv_erac_dir"}).trimmed();

    const QString fileToken = ini.value({"user.user_token", "general.user_token", "user_token", "api_nvx", "key_nvx"}).trimmed();
    record.userToken = protectIniToken(path, text, fileToken);

    record.deviceId = ini.value({"device.device_id", "user.device_id", "general.device_id", "device_id"}).trimmed();
    // Here the file's id wins over the stored one, unlike in ensureDeviceInfo(). Writing it to the
    // store makes both methods give the same id afterwards.
    if (!record.deviceId.isEmpty() && readSecureValue(QStringLiteral("device_id")) != record.deviceId)
        ZuvCredentialStore::system().writeVerified(QStringLiteral("device_id"), record.deviceId);

    const QString units = ini.value({"jm.jedinice", "jm.jedinice_mere", "jedinice_mere"});
    record.zevaJediniceMere = units.isEmpty() ? defaultUnits() : splitIniList(units);
    const QString categories = ini.value({"akciza.kategorije", "akciza.akcizne_kategorije", "akcizne_kategorije"});
    record.zevaAkcizneKategorije = categories.isEmpty() ? defaultExciseCategories() : splitIniList(categories);
    for (const QString& category : record.zevaAkcizneKategorije) {
        const QString k = normIniKey(category);
        // For "Naftni derivati" the section becomes "akciza_naftni_derivati", which matches
        // "[AKCIZA_NAFTNI_DERIVATI]" because parse() lowers section names.
        const QString section = QStringLiteral("akciza_") + k;
        QString packages = ini.value(QStringList{section + QStringLiteral(".tipovi_pakovanja"), section + QStringLiteral(".tipovi"),
                                                 QStringLiteral("akciza.tipovi_") + k});
        if (packages.isEmpty() && k == QLatin1String("duvan"))
            packages = kDefaultPackages;
        // Stored under the category as the file spells it, not under the normalised key, so look
        // it up by the entries of zevaAkcizneKategorije. A category without packages gets an empty
        // list.
        record.zevaTipoviPakovanjaByAkciza.insert(category, splitIniList(packages));
        QString brand = ini.value(QStringList{section + QStringLiteral(".sifra_robne_marke"),
                                              QStringLiteral("akciza.sifra_robne_marke_") + k}).trimmed();
        // The default applies only to an empty setting, so "0" in the file still turns the brand
        // code off for "duvan".
        if (brand.isEmpty() && k == QLatin1String("duvan"))
            brand = QStringLiteral("*");
        const QString b = brand.toLower();
        if (b == QLatin1String("*") || b == QLatin1String("1") || b == QLatin1String("true") || b == QLatin1String("da"))
            record.zevaAkcizeSaSifromRobneMarke.append(category);
    }
    // The largest int as maximum leaves this period without an upper bound, while the next one is
    // held to an hour: 3600 seconds.
    record.zevaAutoSyncSeconds = period(ini.value({"general.zeva_auto_sync_seconds", "general.zeva_sync_interval_seconds",
                                                   "general.zeva_refresh_seconds", "zeva_auto_sync_seconds",
                                                   "zeva_sync_interval_seconds", "zeva_refresh_seconds"}),
                                        300, std::numeric_limits<int>::max());
    record.sifSyncSeconds = period(ini.value({"general.sif_sync_seconds", "sif_sync_seconds"}), 5, 3600);
    return record;
}

// Writes the device file after a registration. It reads the old file, builds a full new text,
// backs the old one up and then merges the two, so a failure before the last step leaves the INI
// unchanged. The token is not among the values written.
void ZuvDeviceConfig::writeActivated(const ZuvDeviceIdentity& device, const QString& email, const QString& operId,
                                     const QString& pib, const QString& serverName, const QString& serverUrl,
                                     const QString& userId, const QString& userName, const QString& assetAuthorityKey)
{
    const QString path = iniFile();
    const QString existing = QFile::exists(path) ? readText(path) : QString();
    const ZuvDeviceIni old = ZuvDeviceIni::parse(existing);
    const QString zevaXml = resolveXmlDir(old.value({"general.zeva_xml_dir"}), QStringLiteral("ZEVA_XML"));
    const QString eracXml = resolveXmlDir(old.value({"general.erac_xml_dir"}), QStringLiteral("ERAC_XML"));
    const QString zevaDraft = resolveXmlDir(old.value({"general.zeva_draft_xml_dir"}), QStringLiteral("ZEVA_DRAFT_XML"));
    if (!pib.trimmed().isEmpty())
        QDir().mkpath(zevaDraft + QLatin1Char('/') + pib.trimmed());
    QString url = serverUrl.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);

    // The device id stands in three sections because load() and ensureDeviceInfo() look in all
    // three. The first three entries must stay the SERVER section, since the key line is inserted
    // by its position below.
    const QStringList lines = {
        "[SERVER]", "server_url=" + url, "server_name=" + serverName,
        "[USER]", "user_id=" + userId, "oper_id=" + operId, "user_name=" + userName, "pib=" + pib, "email=" + email,
        "device_id=" + device.id, "",
        "[DEVICE]", "device_id=" + device.id, "device_name=" + device.name, "device_platform=" + device.platform, "",
        "[GENERAL]", "activated=1", "user_id=" + userId, "oper_id=" + operId, "device_id=" + device.id,
        "zeva_xml_dir=" + zevaXml, "erac_xml_dir=" + eracXml, "zuv_erac_dir=" + old.value({"general.zuv_erac_dir"}),
        "erac_draft_xml_dir=" + old.value({"general.erac_draft_xml_dir"}), "zeva_draft_xml_dir=" + zevaDraft,
        "zeva_auto_sync_seconds=300", "sif_sync_seconds=5", "",
        "[JM]", "jedinice=" + defaultUnits().join(QLatin1Char(',')), "",
        "[AKCIZA]", "kategorije=" + defaultExciseCategories().join(QLatin1Char(',')), "",
        "[AKCIZA_DUVAN]", "tipovi_pakovanja=" + kDefaultPackages, "sifra_robne_marke=*",
    };
    QStringList all = lines;
    // The key that signs this server's asset manifests is public; the device trusts it from here on.
    all.insert(3, assetAuthorityKey.isEmpty() ? QString() : QStringLiteral("asset_authority_key=") + assetAuthorityKey);
    if (!assetAuthorityKey.isEmpty())
        all.insert(4, QString());
    const QString generated = all.join(QLatin1Char('\n')) + QLatin1Char('\n');

    if (!existing.isEmpty()) {
        const QString backup = path + QStringLiteral(".before-registration-") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
        // The backup is a plain file beside the INI, so the token lines are taken out first.
        const QByteArray bytes = withoutIniTokens(existing).toUtf8();
        QFile out(backup);
        const bool ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
        out.close();
        // The backup is read back and compared byte by byte, and the INI is replaced only when
        // both agree.
        QFile back(backup);
        if (!ok || !back.open(QIODevice::ReadOnly) || back.readAll() != bytes)
            throw AppError(QStringLiteral("Backup podešavanja nije potvrđen."));
    }
    replaceFile(path, mergeRegistrationIni(existing, generated).toUtf8(), QStringLiteral(".registration.tmp"));
    setActiveIniPath(path);
}

} // namespace zuv

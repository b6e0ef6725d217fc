#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zuv {

// The lookup table of a device configuration file: every key line under its bare key and under
// "section.key", both in lower case; a later line replaces an earlier one of the same name.
class ZuvDeviceIni
{
public:
    static ZuvDeviceIni parse(const QString& text, bool stripQuotes = true);
    // The value of the first name present, else empty text.
    QString value(std::initializer_list<const char*> names) const;
    QString value(const QStringList& names) const;

private:
    QHash<QString, QString> m_values;
};

// What the login screen reads from ROZERAD.INI.
struct ZuvZevaIni
{
    QString serverUrl;
    QString userId;
    QString operId;
    QString userName;
    QString pib;
    QString email;
    QString userToken;
    QString deviceId;
    QString zevaXmlDir;
    QString eracXmlDir;
    QString zuvEracDir;
    QString eracDraftXmlDir;
    QString zevaDraftXmlDir;
    int zevaAutoSyncSeconds = 300;
    int sifSyncSeconds = 5;
    QStringList zevaJediniceMere;
    QStringList zevaAkcizneKategorije;
    QMap<QString, QStringList> zevaTipoviPakovanjaByAkciza;
    QStringList zevaAkcizeSaSifromRobneMarke;
    // Base64 Ed25519 key of the authority that signs this device's asset manifests.
    QString assetAuthorityKey;
};

struct ZuvDeviceIdentity
{
    QString id;
    QString name;
    QString platform;
};

// The device configuration file, its folders and the device identity. Tokens never stay in the
// file: they move into the credential store the first time the file is read.
class ZuvDeviceConfig
{
public:
    // <PROGRAMDATA>/ZUVWEB/Data, created; an older <PROGRAMDATA>/ZUV WEB/ROZERAD.INI is copied in once.
    static QString sharedDataDirectory();
    // The folder of the device file: the shared data folder when writable, else the per-user one.
    static QString configDirectory();
    // <configDirectory>/ROZERAD.INI; also becomes the process-wide active path.
    static QString iniFile();
    static QString activeIniPath();
    static void setActiveIniPath(const QString& path);

    // Reads the file; throws AppError ("ROZERAD.INI ne postoji." and the token-step failures).
    static ZuvZevaIni load();
    // The key of the authority that signs this device's asset manifests, read from the file at
    // `path` alone, with nothing else of load() done; empty without a file or a key.
    static QString assetAuthorityKey(const QString& path);
    // Writes the file after an enrolment, keeping what an existing file holds beyond the identity.
    static void writeActivated(const ZuvDeviceIdentity& device, const QString& email, const QString& operId,
                               const QString& pib, const QString& serverName, const QString& serverUrl,
                               const QString& userId, const QString& userName, const QString& assetAuthorityKey = {});

    static ZuvDeviceIdentity ensureDeviceInfo();
    static QString deviceName();
    // The operating system this program runs on, as the device reports it: "windows" or "linux".
    static QString platformName();
    // A credential-store entry, trimmed; an entry that can no longer be decrypted is deleted.
    static QString readSecureValue(const QString& name);
    // Opens the device's secret store and finds the device file's folder (probing it for writing)
    // on a thread of its own, so that the start's first reads find both done: on a desktop with a
    // session bus, opening the store (the secret service's libraries and its bus) costs the first
    // window more than anything else the start reads, and the probe makes and removes a folder and
    // a file, which a busy disk makes wait. What they find is read as before. Once a process, from
    // the main thread; the process's end waits for it.
    static void prepareFirstReadsBeside();
    // Waits for what prepareFirstReadsBeside started: main(), before the program's objects go, or
    // a test, before its store and folders go.
    static void finishFirstReadsBeside();

    // The folder to use for configured (may be empty), falling back to configDirectory()/name.
    static QString resolveXmlDir(const QString& configured, const QString& name);
    static bool isProtectedFolder(const QString& path);

    static QString normIniKey(const QString& text);
    static QStringList splitIniList(const QString& text);
    static QString withoutIniTokens(const QString& text);
    // Existing file text with the identity keys of generated replaced or added.
    static QString mergeRegistrationIni(const QString& existing, const QString& generated);
    static const QStringList& defaultUnits();
    // The server of the device file: the active registration's, else the one the file names once
    // the central server confirms it. Its LAN route is the login's to probe.
    static QString chooseServer(const ZuvDeviceIni& ini, const ZuvZevaIni& record);
    static const QStringList& defaultExciseCategories();
};

} // namespace zuv

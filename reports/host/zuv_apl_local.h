#pragma once

#include "reports/host/zuv_disk_sources.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zuv {

// Where the legacy installation lies on this workstation, from the [ZUV] section of the settings
// file ROZERAD.INI. Nothing is cached: every call reads the file anew.
//
// The settings file in force: the active path the login set (empty for none), else ROZERAD.INI
// in the working folder of a run from the development tree when ZUV_DEV_TREE_INI=1 (off by
// default), else <PROGRAMDATA>/ZUVWEB/Data/ROZERAD.INI.
QString zuvIniFile(const QString& activeIniPath);
// The lines of the [ZUV] section (its header included) between line feeds, or the empty text.
QString zuvIniSection(const QString& iniFile);
// The APL folder: APL_DIR, else ZUV_DIR/ZUVSQL/APL, else with useDefault the settings file's
// folder + ZUV/ZUVSQL/APL; relative paths count from the settings file's folder. Without
// allowMissing a folder that does not exist is a ZuvError "Lokalni APL folder ne postoji: ...".
std::optional<QString> zuvAplDirectory(const QString& iniFile, bool allowMissing = false, bool useDefault = false);
// The existing APL folder of report runs; ZuvError "Lokalni APL nije podešen" when there is none.
QString zuvReportAplDirectory(const QString& iniFile);

// The folders of the legacy installation beside an APL folder: "SYS", "DOC", "TRANSFER" and
// "TEMPLATE", from SYS_DIR, DOC_DIR, TRANSFER_DIR (else TRN_DIR) and TEMPLATE_DIR of the [ZUV]
// section, else beside the APL folder (DOC under ZUV_DIR, else above a ZUVSQL parent). Nothing is
// checked on disk.
QHash<QString, QString> zuvAssetDirectories(const QString& iniFile, const QString& aplFolder);

// A file's bytes, or none when it does not exist or cannot be read.
std::optional<QByteArray> zuvFileBytes(const QString& path);
// The revision of a program or settings file: the Base64 of its whole content, null for none.
QJsonValue zuvFileRevision(const std::optional<QByteArray>& bytes);
// The same revision in short: "sha256:" and the hex SHA-256 of the content, null for none. A large
// program opens without its whole content sent back a second and third time.
QJsonValue zuvFileDigestRevision(const std::optional<QByteArray>& bytes);
// Whether a sent revision, in either form, names exactly these bytes (none for a missing file).
bool zuvSameRevision(const std::optional<QByteArray>& bytes, const QJsonValue& sent);
// Writes the bytes through a temporary file beside the target, flushed and renamed over it, so
// that a failure at any moment leaves the old content or the new one; ZuvError failure + path.
void zuvReplaceFile(const QString& path, const QByteArray& bytes, const QString& failure);

// The local program folder of one firm and one user: the public path under which legacy programs
// name it, the answers of a run's "source", "source-resolve" and "file" routes, and the path rules
// of the report editor. Every name goes through the program sources' path rules.
class ZuvAplLocal
{
public:
    ZuvAplLocal(QString folder, const QString& firmId, const QString& userId, ZuvDiskSources::Lookup lookup = {},
                ZuvDiskSources::Reader reader = {});
    const QString& folder() const { return m_folder; }
    ZuvDiskSources& sources() { return m_sources; }

    // The folder made absolute, with one trailing separator (PATH_APL of the run).
    QString publicPath() const;
    // A name relative to the folder, written with "PATH_APL/" or under the public path, as the
    // relative name; any other name unchanged.
    QString clean(const QString& name) const;
    bool ownsPath(const QString& name) const;
    // The file's path relative to the folder, "/"-separated; ZuvError "Neispravna APL putanja"
    // for a file outside it.
    QString relative(const QString& file) const;
    // The canonical name of the first candidate that the sources resolve.
    std::optional<QString> entry(const QJsonArray& candidates);
    // The "source" reply: {found, file, text} or {found: false}.
    QJsonObject source(const QString& file);
    // The "source-resolve" reply: {files: each name as received to its canonical name or null}.
    QJsonObject resolveMany(const QJsonArray& files);
    // The "file" reply of a legacy file operation on the folder; viewOnly refuses every change.
    QJsonObject fileOperation(const QJsonObject& body, bool viewOnly);
    // ZuvError "Lokalni fajl je promenjen. Ponovo ga učitajte." unless the body's `file` still
    // holds the content of its `revision`.
    void checkRevision(const QJsonObject& body);
    // The existing program file a name denotes: with a folder in it exactly, a bare program name
    // firm, user, then shared; any other name as the sources resolve it.
    std::optional<QString> exactEditor(const QString& name);
    // The file that saving the name at the level ("firm", "user", "shared") writes, existing or not.
    QString target(const QString& name, const QString& level);

private:
    QJsonObject folderOperation(const QString& name, bool make, bool parents);
    QJsonObject listing(const QString& operation, const QString& name, const QJsonObject& body);
    QString destination(const QString& name);
    QJsonObject write(const QString& name, const QJsonObject& body);

    QString m_folder;
    ZuvDiskSources m_sources;
};

// Who a server-prepared CMD report is drawn for: the settings file in force, the firm and the
// user, and the signed asset store's look-up and read when assets were prepared at login.
struct ZuvCmdReportSession
{
    QString iniFile;
    QString firmId;
    QString userId;
    ZuvDiskSources::Lookup lookup;
    ZuvDiskSources::Reader reader;
};

// A "report_generate" prompt of the server's CMD run drawn with the firm's own program files from
// the local APL folder and its PIC pictures: {"ok": true, "pdf", "variables"}, or a ZuvError.
QJsonObject generateZuvCmdReport(const ZuvCmdReportSession& session, const QJsonObject& request);

} // namespace zuv

#pragma once

#include "legacy/report_host/zuv_disk_sources.h"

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

// The local program folder of one firm and one user.
class ZuvAplLocal
{
public:
    ZuvAplLocal(QString folder, const QString& firmId, const QString& userId, ZuvDiskSources::Lookup lookup = {},
                ZuvDiskSources::Reader reader = {});
    const QString& folder() const { return m_folder; }
    ZuvDiskSources& sources() { return m_sources; }

private:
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

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zuv {

// The report picture folder PIC beside the local APL folder, with the firm's and the user's own
// folders (FIRMA_00012, USER_00001) searched before the shared pictures. Names are "@PIC/" and a
// relative path; nothing may lead out of the folder.
class ZuvCmdReportPictures
{
public:
    ZuvCmdReportPictures(QString folder, QString firmId, QString userId);

    // The picture's bytes; nothing for a name without "@PIC/" or a picture that is not there.
    // ZuvError for a refused name, a link, a name that matches two entries, a picture outside the
    // folder or one above 8 MiB.
    std::optional<QByteArray> read(const QString& name) const;

private:
    QString m_folder;
    QString m_firmId;
    QString m_userId;
};

} // namespace zuv

#pragma once

// AlatiEmailService: hands a file to the system's e-mail client. The client gets a new message
// (recipient, subject, body, each the default of the tools INI file ZUVALATI.INI when empty) by an
// argument vector, never a shell line; the file itself is then shown selected in the file manager,
// or its folder opened, for the user to attach. Attachment files made for it live in a private
// folder and go after a day.

#include "tools/engine/alati_ini.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace zuv {

class AlatiEmailService
{
public:
    // The tools INI file: PROGRAMDATA/ZUVWEB/Data/ZUVALATI.INI; a debug build started in a source
    // checkout uses the checkout's own copy instead.
    static QString getZuvAlatiIniFile();
    // The [EMAIL] section, written back in its normal form (and made with the defaults when the file
    // is missing); AppError when the file cannot be read or written.
    static AlatiEmailSettings loadSettings();
    // Rewrites the [EMAIL] section only, through a temporary file moved over the old one.
    static void saveSettings(const AlatiEmailSettings& settings);

    // Starts the e-mail client, then shows the file when the settings ask for it; AppError when a
    // program cannot be started or the settings cannot be read.
    static QCoro::Task<void> sendFileByEmail(QString file, QString subject, QString body, QString to);
    static QCoro::Task<void> sendPdfByEmail(QString file, QString subject);

    // The programs and their arguments, as sendFileByEmail starts them (for tests).
    static QStringList mailArguments(const QString& to, const QString& subject, const QString& body);

    // The private folder of attachments (0700), made when missing; files older than a day removed.
    static QString attachmentFolder();
    // Writes bytes under a safe name in that folder (0600) and gives the path.
    static QString writeAttachment(const QString& fileName, const QByteArray& bytes);
    // A name without folders, separators or characters a file system refuses ("../x.pdf" gives "x.pdf").
    static QString safeAttachmentName(const QString& fileName);
};

} // namespace zuv

#pragma once

// AlatiEmailService: hands a file to the system's e-mail client. The client gets a new message
// (recipient, subject, body, each the configured default when empty) by an argument vector, never a
// shell line; the file itself is then shown selected in the file manager, or its folder opened, for
// the user to attach. Attachment files made for it live in a private folder and go after a day.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace zuv {

struct AlatiEmailSettings
{
    QString to;
    QString subject;
    QString body;
};

class AlatiEmailService
{
public:
    // The tools' e-mail settings, stored with their (empty) defaults when missing.
    static AlatiEmailSettings settings();
    static void saveSettings(const AlatiEmailSettings& settings);

    // Starts the e-mail client, then shows the file; AppError when a program cannot be started.
    static QCoro::Task<void> sendFileByEmail(QString file, QString subject, QString body, QString to);

    // The programs and their arguments, as sendFileByEmail starts them (for tests).
    static QStringList mailArguments(const QString& to, const QString& subject, const QString& body);

    // The private folder of attachments (0700), made when missing; files older than a day removed.
    static QString attachmentFolder();
    // Writes bytes under a safe name in that folder (0600) and gives the path.
    static QString writeAttachment(const QString& fileName, const QByteArray& bytes);
    // A name without folders, separators or characters a file system refuses ("../x.pdf" gives "x.pdf").
    static QString safeAttachmentName(const QString& fileName);

    // The program starter (tests record it); default QProcess::startDetached.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void setStarter(Starter starter);
};

} // namespace zuv

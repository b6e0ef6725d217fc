/*
 * Starts the mail client with a prepared message, then shows the file to attach, filling empty
 * fields from the [EMAIL] section of the tools INI. A send loads the settings first, starts
 * xdg-email, and then tries the file manager over D-Bus before falling back to xdg-open on a
 * folder. Loading also saves, so it can fail on a write as well as on a read. Attachments are a
 * separate step: the caller writes one with writeAttachment and passes the returned path to the
 * send.
 */
#include "tools/alati_email_service.h"

#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStandardPaths>
#include <QUrl>

namespace zuv {

namespace {

// Shows the file selected through the desktop's file manager service; false without one.
bool showItem(const QString& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // The calling thread waits up to 3 seconds. An error reply, such as for a missing service or a
    // time-out, gives false and sends the caller to its fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QString AlatiEmailService::getZuvAlatiIniFile()
{
    QString folder;
#ifndef NDEBUG
    // A developer's run from the source checkout keeps its INI beside the sources; a release build
    // never takes its settings from whatever folder it was started in.
    if (QFileInfo::exists(QDir::current().filePath(QStringLiteral("CMakePresets.json")))
        && QFileInfo::exists(QDir::current().filePath(QStringLiteral("scripts/build.sh"))))
        folder = QDir::currentPath();
#endif
    if (folder.isEmpty())
        folder = paths::programData() + QStringLiteral("/ZUVWEB/Data");
    return folder + QStringLiteral("/ZUVALATI.INI");
}

namespace {

QString readIni(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Datoteka ") + path + QStringLiteral(" nije pročitana: ") + in.errorString());
    const QByteArray bytes = in.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Bytes that are not UTF-8 stop the read, because saveSettings writes the decoded text back
    // and would otherwise put replacement characters into other programs' sections.
    if (utf8.hasError())
        throw AppError(QStringLiteral("Datoteka ") + path + QStringLiteral(" nije u kodu UTF-8."));
    return text;
}

} // namespace

AlatiEmailSettings AlatiEmailService::loadSettings()
{
    const QString path = getZuvAlatiIniFile();
    if (!QFileInfo::exists(path)) {
        const AlatiEmailSettings defaults;
        saveSettings(defaults);
        return defaults;
    }
    const AlatiEmailSettings s = alati_ini::settingsFromText(readIni(path));
    // Written back on each load, so keys absent from the file appear there with their defaults.
    saveSettings(s);
    return s;
}

void AlatiEmailService::saveSettings(const AlatiEmailSettings& s)
{
    const QString path = getZuvAlatiIniFile();
    // QSaveFile does not make folders, so the path must exist first; mkpath also succeeds when it
    // already does.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError(QStringLiteral("Folder ") + QFileInfo(path).absolutePath() + QStringLiteral(" nije napravljen."));
    const QStringList lines = alati_ini::sectionLines(s);
    // An existing file is read again so that its other sections survive; a new one holds just this
    // section.
    const QString text = QFileInfo::exists(path) ? alati_ini::replaceSection(readIni(path), lines) : lines.join(u'\n') + u'\n';
    // A temporary file moved over the old one: a full disk or a crash never leaves half an INI.
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    // The steps run in this order and stop at the first failure. Without a commit the temporary
    // file is dropped and the old INI stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(QStringLiteral("Datoteka ") + path + QStringLiteral(" nije upisana: ") + out.errorString());
}

QStringList AlatiEmailService::mailArguments(const QString& to, const QString& subject, const QString& body)
{
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    // "--" so that a recipient beginning with "-" is never read as an option.
    args << QStringLiteral("--");
    if (!to.isEmpty())
        args << to;
    return args;
}

QCoro::Task<void> AlatiEmailService::sendFileByEmail(QString file, QString subject, QString body, QString to)
{
    // Loaded before anything is started, so an unreadable INI ends the send with no mail window
    // opened.
    const AlatiEmailSettings defaults = loadSettings();
    to = to.trimmed().isEmpty() ? defaults.defaultTo.trimmed() : to.trimmed();
    subject = alati_ini::valueOrDefault(subject, defaults.defaultSubject);
    body = alati_ini::valueOrDefault(body, defaults.defaultBody);
    // Success means that the program was started; it tells nothing about whether the message was
    // sent.
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), mailArguments(to, subject, body)))
        throw AppError(QStringLiteral("E-mail klijent nije pokrenut (xdg-email)."));
    if (!defaults.openFolderAfterEmail)
        co_return;
    const QFileInfo info(file);
    if (!(info.exists() && showItem(info.absoluteFilePath()))) {
        // Picks the nearest folder that exists: the file's own, even when the file itself is gone,
        // or else the home folder.
        const QString folder = info.exists() ? info.absolutePath() : (info.dir().exists() ? info.absolutePath() : QDir::homePath());
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
            throw AppError(QStringLiteral("Folder sa prilogom nije otvoren (xdg-open)."));
    }
    co_return;
}

QCoro::Task<void> AlatiEmailService::sendPdfByEmail(QString file, QString subject)
{
    QCoro::Task<void> send = sendFileByEmail(std::move(file), std::move(subject), QStringLiteral("U prilogu šaljem PDF dokument."), QString());
    co_await std::move(send);
}

QString AlatiEmailService::attachmentFolder()
{
    const QString folder = QDir(paths::localAppData()).filePath(QStringLiteral("ZUVWEB/email-prilozi"));
    QDir().mkpath(folder);
    // Set on each call, so a folder that already existed with wider rights is narrowed too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    // The clean-up runs whenever the folder is asked for, not on a timer. It goes by the time of
    // last change and leaves subfolders alone.
    for (const QFileInfo& old : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (old.lastModified() < dayAgo)
            QFile::remove(old.absoluteFilePath());
    return folder;
}

QString AlatiEmailService::safeAttachmentName(const QString& fileName)
{
    QString name = fileName;
    // Backslashes become slashes first, so Windows paths lose their folders too: ..\..\a:b*.xlsx
    // is cut to a:b*.xlsx and then becomes a_b_.xlsx.
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringLiteral("<>:\"|?*").contains(c))
            c = u'_';
    // Leading dots go, so the result is neither a hidden file nor a parent folder.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.trimmed().isEmpty() ? QStringLiteral("prilog") : name.trimmed();
}

QString AlatiEmailService::writeAttachment(const QString& fileName, const QByteArray& bytes)
{
    // The folder is made and old files are cleared before the write; an attachment with the same
    // name is replaced.
    const QString path = QDir(attachmentFolder()).filePath(safeAttachmentName(fileName));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw AppError(QStringLiteral("Prilog nije upisan: ") + path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}


} // namespace zuv

// Stands in for Windows PowerShell starting the update installer elevated, so that the update's
// installer start is tested for real here. It takes the same arguments (-NoProfile
// -NonInteractive -EncodedCommand <Base64 of the UTF-16LE script>), reads the installer path out of
// the script the way PowerShell would unquote it, and answers with the script's exit codes:
//   ZUV_STANDIN_ELEVATION=accept  (default) the installer exists: writes <installer>.started, exit 0
//   ZUV_STANDIN_ELEVATION=decline the user cancelled the consent prompt: exit 23
//   ZUV_STANDIN_ELEVATION=hang    the prompt is never answered: sleeps a minute
// A missing installer, a missing switch or a malformed script: the error on stderr, exit 1.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4 || args[0] != u"-NoProfile" || args[1] != u"-NonInteractive" || args[2] != u"-EncodedCommand")
        return fail(QStringLiteral("Neočekivani argumenti."));
    const QByteArray utf16 = QByteArray::fromBase64(args[3].toLatin1());
    if (utf16.size() % 2 != 0)
        return fail(QStringLiteral("Skripta nije UTF-16."));
    QString script;
    for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
        script.append(QChar(char16_t(quint8(utf16[i]) | (quint8(utf16[i + 1]) << 8))));

    const QString head = QStringLiteral("try { Start-Process -FilePath '");
    if (!script.startsWith(head))
        return fail(QStringLiteral("Skripta ne pokreće instalaciju."));
    // A single-quoted PowerShell string ends at the first apostrophe that is not doubled.
    QString path;
    qsizetype i = head.size();
    for (; i < script.size(); ++i) {
        if (script[i] == u'\'') {
            if (i + 1 < script.size() && script[i + 1] == u'\'') {
                path.append(u'\'');
                ++i;
                continue;
            }
            break;
        }
        path.append(script[i]);
    }
    const QString rest = script.mid(i);
    if (!rest.startsWith(QStringLiteral("' -Verb RunAs -ArgumentList '/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS'"))
        || !rest.contains(QStringLiteral("-eq 1223)) { exit 23 }")))
        return fail(QStringLiteral("Skripta nema očekivane prekidače."));

    if (qEnvironmentVariable("ZUV_STANDIN_ELEVATION") == u"decline")
        return 23;
    if (qEnvironmentVariable("ZUV_STANDIN_ELEVATION") == u"hang") {
        QThread::sleep(60); // a consent prompt nobody answers
        return 0;
    }
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("This command cannot be run due to the error: The system cannot find the file specified."));
    QFile started(path + QStringLiteral(".started"));
    if (!started.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Oznaka pokretanja nije upisana."));
    started.write(path.toUtf8());
    return 0;
}

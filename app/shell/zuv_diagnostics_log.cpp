#include "app/shell/zuv_diagnostics_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zuv {
namespace {

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void rotate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() < ZuvDiagnosticsLog::kMaxBytes)
        return;
    QFile::remove(path + QLatin1Char('.') + QString::number(ZuvDiagnosticsLog::kKeptFiles));
    for (int i = ZuvDiagnosticsLog::kKeptFiles - 1; i >= 1; --i)
        QFile::rename(path + QLatin1Char('.') + QString::number(i), path + QLatin1Char('.') + QString::number(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ZuvDiagnosticsLog::write(message);
    if (previousHandler())
        previousHandler()(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(ZuvDiagnosticsLog::redact(message)));
}

} // namespace

QString ZuvDiagnosticsLog::folder()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    return (local.isEmpty() ? QDir::tempPath() : local) + QStringLiteral("/NUVEX/Logs");
}

QString ZuvDiagnosticsLog::filePath() { return folder() + QStringLiteral("/zuv_web_qt.log"); }

QString ZuvDiagnosticsLog::redact(const QString& text)
{
    static const QList<QPair<QRegularExpression, QString>> rules = {
        {QRegularExpression(QStringLiteral("(?i)(bearer\\s+)[A-Za-z0-9._~+/=-]+")), QStringLiteral("\\1***")},
        {QRegularExpression(QStringLiteral("(?i)((?:user_token|api_nvx|key_nvx|token|password|lozinka|master_token)\"?\\s*[:=]\\s*\"?)[^\"&\\s,}]+")),
         QStringLiteral("\\1***")},
    };
    QString out = text;
    for (const auto& [pattern, replacement] : rules)
        out.replace(pattern, replacement);
    return out;
}

void ZuvDiagnosticsLog::write(const QString& error, const QString& stack)
{
    if (!QDir().mkpath(folder()))
        return;
    const QString path = filePath();
    rotate(path);
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    const QString entry = QStringLiteral("\n[") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
        + QStringLiteral("] ") + redact(error) + QLatin1Char('\n') + redact(stack) + QLatin1Char('\n');
    file.write(entry.toUtf8());
    file.flush();
}

void ZuvDiagnosticsLog::install()
{
    // Once per process: a second install would make the handler its own predecessor.
    static const bool installed = [] {
        previousHandler() = qInstallMessageHandler(handler);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zuv

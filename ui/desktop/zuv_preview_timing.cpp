#include "ui/desktop/zuv_preview_timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

QString zuvPreviewTimingPath()
{
    return QDir::tempPath() + QStringLiteral("/zuv_preview_timing_") + QString::number(QCoreApplication::applicationPid())
           + QStringLiteral(".log");
}

void zuvPreviewTiming(const QString& phase, qint64 elapsedMs)
{
    QFile file(zuvPreviewTimingPath());
    // The log is diagnostics only: it is kept under 1 MiB and every failure is ignored.
    const bool truncate = file.exists() && file.size() > 1048576;
    if (!file.open(QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append)))
        return;
    // Keys in a fixed order, which QJsonObject would sort.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QByteArray line = "{\"time\":" + QJsonDocument(QJsonArray{time}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                            + ",\"pid\":" + QByteArray::number(QCoreApplication::applicationPid())
                            + ",\"phase\":" + QJsonDocument(QJsonArray{phase}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                            + ",\"elapsed_ms\":" + QByteArray::number(elapsedMs) + "}\n";
    file.write(line);
}

} // namespace zuv

#pragma once

// A zuv_server over a demo data folder of its own whose server_settings.json holds the given
// settings: the tests of limits and threads run servers with short limits that way.

#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace zuv::test {

// The demo data folder "server" in dir, with the settings; returns its path.
inline QString demoFolderWithSettings(QTemporaryDir& dir, const QJsonObject& settings)
{
    const QString data = dir.filePath(QStringLiteral("server"));
    QString error;
    if (!ZuvServerProcess::initDemo(data, 0, &error))
        ADD_FAILURE() << error.toStdString();
    QFile file(QDir(data).filePath(QStringLiteral("server_settings.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(settings).toJson());
    file.close();
    return data;
}

inline std::unique_ptr<ZuvServerProcess> startServer(QTemporaryDir& dir, const QJsonObject& settings)
{
    ZuvServerProcess::Options options;
    options.dataDir = demoFolderWithSettings(dir, settings);
    return std::make_unique<ZuvServerProcess>(options);
}

} // namespace zuv::test

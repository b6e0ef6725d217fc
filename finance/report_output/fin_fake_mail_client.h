#pragma once

// For the report pages' tests: stand-ins of the system's e-mail client and file browser on PATH,
// each writing the arguments it is given into "<tool>.args" beside it, one a line.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace zuv::test {

class FakeMailClient
{
public:
    // Installs them into `folder` and puts it first on PATH (the session bus unset, so that no
    // desktop service answers in their place); PATH comes back when this ends.
    explicit FakeMailClient(const QString& folder)
        : m_folder(folder)
        , m_path(qgetenv("PATH"))
    {
        QDir().mkpath(folder);
        for (const char* tool : {"xdg-email", "xdg-open"}) {
            QFile script(folder + u'/' + QLatin1StringView(tool));
            if (!script.open(QIODevice::WriteOnly))
                continue;
            script.write(QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"") + folder.toUtf8() + '/' + tool + ".args\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", folder.toUtf8() + ':' + m_path);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~FakeMailClient() { qputenv("PATH", m_path); }
    FakeMailClient(const FakeMailClient&) = delete;
    FakeMailClient& operator=(const FakeMailClient&) = delete;

    // The file a tool writes its arguments into.
    QString argsFile(const char* tool) const { return m_folder + u'/' + QLatin1StringView(tool) + QStringLiteral(".args"); }

private:
    QString m_folder;
    QByteArray m_path;
};

} // namespace zuv::test

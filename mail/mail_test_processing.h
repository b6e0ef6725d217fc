#pragma once

// The processing tests' common ground: a real zuv_server with operator 01 granted on
// "mail-device" and given the finance, goods and receipt applications, one evidence store per
// test, and items put into it as the download leaves them.

#include "mail/email_reading_store.h"
#include "mail/email_reading_store_worker.h"
#include "mail/mail_test_central.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace zuv::test {

class IntakeProcessingSuite : public ::testing::Test
{
protected:
    static void startCentral()
    {
        s_appData = new QTemporaryDir();
        qputenv("LOCALAPPDATA", s_appData->path().toUtf8());
        s_central = new IntakeCentral;
        s_skip = s_central->skip;
        if (!s_skip.empty())
            return;
        s_central->chooseDevices(QJsonArray{"mail-device"});
        // The warehouse operator of the demo firm is given the finance application here.
        intakeApplications(s_central->server, QStringLiteral("RrFx"));
    }
    static void stopCentral()
    {
        delete s_central;
        delete s_appData;
        s_central = nullptr;
        s_appData = nullptr;
        qunsetenv("LOCALAPPDATA");
    }
    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        m_store = std::make_unique<mail::EmailReadingStore>(s_central->server.url(), s_central->userId, QStringLiteral("01"), m_dir.path());
        m_store->saveConfig(QJsonObject{{"host", "127.0.0.1"}, {"bank", true}, {"fiscal", true}});
        m_worker = std::make_unique<mail::EmailReadingStoreWorker>(s_central->server.url(), s_central->userId, QStringLiteral("01"), m_dir.path());
    }
    void TearDown() override
    {
        m_worker.reset();
        m_store.reset();
    }

    static AppSession session(QList<AppFirmAccess> more = {}) { return intakeSession(s_central->server, s_central->token01, more); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("files/") + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // One attachment of message uid, as the download leaves it; answers its id.
    qint64 item(qint64 uid, const QString& name, const QString& candidate, const QString& path, const QString& status = "DOWNLOADED")
    {
        m_store->remember({{"mailbox_key", "mb"},
                           {"uid_validity", "9"},
                           {"uid", uid},
                           {"item_key", QStringLiteral("attachment:") + name},
                           {"received_at", "2026-05-05T08:00:00.000"},
                           {"sender", "izvodi@banka.example"},
                           {"subject", "Izvod"},
                           {"kind", ""},
                           {"status", status},
                           {"detail", ""},
                           {"local_path", path},
                           {"candidate_kind", candidate},
                           {"filename", name},
                           {"is_document", 0}});
        for (const QVariantMap& row : m_store->messageItems("mb", "9", uid)) {
            if (row.value("filename") == name)
                return row.value("id").toLongLong();
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return -1;
    }
    QVariantMap row(qint64 id) { return m_store->item(id); }

    QTemporaryDir m_dir;
    // The test's own look at the store, and the store's thread the intake works through.
    std::unique_ptr<mail::EmailReadingStore> m_store;
    std::unique_ptr<mail::EmailReadingStoreWorker> m_worker;
    static inline QTemporaryDir* s_appData = nullptr;
    static inline IntakeCentral* s_central = nullptr;
    static inline std::string s_skip;
};

} // namespace zuv::test

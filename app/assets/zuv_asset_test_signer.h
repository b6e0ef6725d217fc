#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv::assets::test {

// A key pair made for one test run, and the envelopes a server would sign with it.
struct TestKeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
    static TestKeyPair generate();
};

QByteArray signLabelled(const TestKeyPair& key, const char* label, const QByteArray& message);

// A manifest object for user, operator and firms, listing files.
QJsonObject manifestObject(const QString& user, const QString& oper, const QJsonArray& firms, const QJsonArray& files,
                           const QString& distribution = {});
// A file entry for the given bytes.
QJsonObject fileEntry(const QString& path, const QByteArray& bytes, const QString& modified = QStringLiteral("2026-01-02T03:04:05Z"));

// An envelope signed directly with key (the central authority).
QJsonObject signEnvelope(const TestKeyPair& key, const QJsonObject& manifest);
// An envelope signed by a local server key certified by central.
QJsonObject signLocalEnvelope(const TestKeyPair& central, const TestKeyPair& local, const QJsonObject& authority,
                              const QJsonObject& manifest);

} // namespace zuv::assets::test

#pragma once

#include "legacy/data/zuv_route.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace zuv {

// The server's side of an e-invoice document program run locally: its work files under "@TMP/"
// and "@TXT/" live in memory for the run, and its document variables are read from the state the
// server handed over and saved through the server, with a local copy (<basename>.VAR in the user
// folder) that keeps a save the server has not confirmed for the next run.
class ZuvDocumentWorkspace
{
public:
    // Told when a pending local state could not be applied.
    using Notice = std::function<void(const QString& message)>;

    ZuvDocumentWorkspace(ZuvRouteRequest transport, QString userFolder, Notice notice = {});

    // Fills the workspace from the document session's `workspace` object and makes it ready.
    // A pending local state replaces the server's only when it was made over the revision the
    // server still holds; otherwise the user is told and the server's state is kept.
    void initialize(const QJsonObject& workspace);
    // The run's document request channel: work files and document variables once ready,
    // everything else forwarded unchanged.
    QJsonObject request(const QString& route, const QJsonObject& body);

    QByteArray put(const QString& path, const QByteArray& bytes);
    // Forgets the work file, when there is one.
    void remove(const QString& path);
    // "Nedozvoljena radna putanja" for a refused path.
    static QString key(const QString& path);
    static bool owns(const QJsonValue& value);
    static bool matches(const QString& pattern, const QString& key);

    bool ready() const { return m_ready.load(); }
    const QJsonObject& variableState() const { return m_state; }
    const QString& variableFile() const { return m_variableFile; }

    static inline const QString kStaleLocalState = QStringLiteral(
        "Lokalne izmene promenljivih dokumenta nisu primenjene: dokument je u međuvremenu promenjen na serveru.");

private:
    // Writes {state, pending} through a temporary file renamed over the old one, so that a
    // failure at any moment leaves either the old file or the new one.
    void saveLocal(bool pending);
    QJsonObject fileRequest(const QJsonObject& body);
    std::optional<qsizetype> indexOf(const QString& key) const;

    ZuvRouteRequest m_transport;
    QString m_userFolder;
    Notice m_notice;
    QList<std::pair<QString, QByteArray>> m_files; // in the order they entered
    QJsonObject m_state;
    QString m_variableFile;
    // Read also by the document session's keep-alive, which passes through.
    std::atomic<bool> m_ready{false};
};

} // namespace zuv

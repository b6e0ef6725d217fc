#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zuv::sql {
class Database;
class Statement;
}

namespace zuv::mail {

// What an attachment may be, by its name among the names of its message: "BANK", "COMPANION",
// "BANK_DATA" or "OTHER".
QString emailAttachmentCandidate(const QString& name, const QStringList& messageNames);
// The base names, case folded, of the PDFs among a message's names: what a companion pairs with.
QSet<QString> emailPdfBaseNames(const QStringList& messageNames);
// The same as by the names, with their PDFs' base names read once for the whole message.
QString emailAttachmentCandidate(const QString& name, const QSet<QString>& pdfBaseNames);
// A file name's extension from its last dot, dot included; none for a name whose only dot leads.
QString emailFileExtension(const QString& name);

// One stored item as the list reads it, typed: no map is built per row on a reload.
struct EmailItem
{
    qint64 id = 0;
    QString mailboxKey;
    QString uidValidity;
    qint64 uid = 0;
    QString itemKey;
    QString receivedAt;
    QString sender;
    QString subject;
    QString kind;
    QString status;
    QString detail;
    QString localPath;
    QString firmId;
    QString candidateKind;
    bool recognized = false;
    bool isDocument = false;
    QString filename;
    QString bankName;
    QString documentNumber;
    QString fiscalType;
    QString documentJson;
    QString previewPath;
    bool hidden = false;
    // Not stored: the business year the list shows (emailBusinessYear), set when grouped.
    QString businessYear;

    // The row as the store's other readers give it (column names, integers for the flags).
    QVariantMap toMap() const;
};

// The local evidence of the e-mail intake: one SQLite database per central server, user and
// operator, with the saved attachments beside it. Opened on first use, closed by its screen.
class EmailReadingStore
{
public:
    static constexpr int kVersion = 3;

    // identity: the central server URL, user id and operator id the folder is named by; baseDir:
    // where "EmailReading" lies (the per-user data folder; a temporary one in tests).
    EmailReadingStore(const QString& masterServerUrl, const QString& userId, const QString& operId, QString baseDir);
    ~EmailReadingStore();

    sql::Database& database();
    QString root() const;
    QJsonObject config();
    void saveConfig(const QJsonObject& config);
    std::optional<QString> state(const QString& key);
    void setStateValue(const QString& key, const QString& value);
    QList<QVariantMap> items(const QString& from, const QString& to);
    // The same rows as items, typed.
    QList<EmailItem> itemRows(const QString& from, const QString& to);
    bool hasVisibleItems();
    QList<QVariantMap> messageItems(const QString& mailboxKey, const QString& uidValidity, qint64 uid);
    QVariantMap item(qint64 id);
    void remember(const QVariantMap& row);
    void result(qint64 id, const QString& status, const QString& detail, const QVariantMap& further = {},
                const std::optional<QString>& firmId = std::nullopt);
    bool downloaded(const QString& mailboxKey, const QString& uidValidity, qint64 uid);
    void markDownloaded(const QString& mailboxKey, const QString& uidValidity, qint64 uid);
    void hideMessages(const QList<QVariantMap>& messages);
    void close();

    // The store's date-time form: local time, milliseconds, no zone.
    static QString dateTimeText(const QDateTime& moment);

private:
    QList<QVariantMap> rows(const QString& sql, const QVariantList& args);

    QString m_folder;
    QString m_root;
    std::unique_ptr<sql::Database> m_db;
    // itemRows' query, prepared on the open connection; declared after it, so it goes first.
    std::unique_ptr<sql::Statement> m_periodQuery;
};

} // namespace zuv::mail

// Texts and flags only: a growing list moves its rows as plain memory.
Q_DECLARE_TYPEINFO(zuv::mail::EmailItem, Q_RELOCATABLE_TYPE);

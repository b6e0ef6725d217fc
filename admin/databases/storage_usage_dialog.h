#pragma once

// "Zauzeće prostora": how much the server keeps for one of the user's firms, by group against its
// limit, with the firm's databases, and the browser of one group's folders. Opened from the login
// before a firm is open, with the login's server, token and firms; nothing is kept locally.

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuv::admin {

// One firm offered in the storage views.
struct StorageUsageFirm
{
    QString firmId;
    QString firmName;
    // "id - name", or the id alone when the name is blank (the name goes in untrimmed).
    QString label() const;
};

// Bytes as B, KB, MB or GB with two decimals; a number, or a text holding one (else 0).
QString storageSizeText(const QJsonValue& value);
// The browser's size: only a JSON number counts.
QString storageBrowserSizeText(const QJsonValue& value);
// An ISO date and time as "dd.MM.yyyy HH:mm" in local time; any other text unchanged.
QString storageDateText(const QJsonValue& value);
// The rows whose name holds the search text, in any letter case.
QJsonArray storageVisibleRows(const QJsonArray& rows, const QString& search);

// Shows the one-firm dialog; completes when it is closed.
QCoro::Task<> showStorageUsageDialog(QString serverUrl, QWidget* context, QList<StorageUsageFirm> firms, QString token);

} // namespace zuv::admin

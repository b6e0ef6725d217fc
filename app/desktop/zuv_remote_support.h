#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// Where the maker's support client comes from and which build of it may run. Both are settings of
// the workstation (preferences "zuv.remoteSupport.sha256" and "zuv.remoteSupport.downloadUrl"),
// installed with the build that is served; without a pinned digest no client is ever started.
struct ZuvRemoteSupportSettings
{
    QString pinnedSha256; // 64 lower-case hexadecimal characters
    QString downloadBaseUrl; // https://host, or http:// only on loopback
    qint64 sizeLimit = 157286400;
    int responseTimeoutMs = 30000;
    int idleTimeoutMs = 45000; // once the head is in: the longest wait without a received byte

    static ZuvRemoteSupportSettings load();
    bool pinned() const;
};

inline constexpr char kRemoteSupportDownloadPath[] = "/nuvex/download/podrska/ZUV_Podrska_Klijent.exe";

// The lower-case hex SHA-256 of a file; empty when it cannot be read.
QString zuvFileSha256(const QString& path);

// The first installed support client found whose digest is the pinned one; none without a pinned
// digest. Candidates: the registered application paths and install locations (Windows), the
// program's own folder, the program folders, and the user's Downloads folder.
QCoro::Task<std::optional<QString>> zuvInstalledRemoteSupportClient(ZuvRemoteSupportSettings settings);

// The download's status: the percentage of an announced size of at least one byte, else the
// received megabytes with one decimal.
QString zuvRemoteSupportProgressText(qint64 received, qint64 total);

// Makes sure a verified client exists in `directory` (downloading it when needed) and returns its
// path; throws AppError with the text to show.
QCoro::Task<QString> prepareZuvRemoteSupport(QString directory, std::function<void(const QString&)> onStatus,
                                             ZuvRemoteSupportSettings settings);

// Starts the verified client at `path` as a detached process in its own folder; false when it
// does not start.
bool zuvStartRemoteSupportClient(const QString& path);

// The "Remote Desktop — ZUV Podrška" dialog: finds or fetches the client, starts it by `start`
// and closes. One at a time; a second call while it is open does nothing.
QCoro::Task<void> showZuvRemoteSupport(QWidget* context,
                                       std::function<bool(const QString& path)> start = zuvStartRemoteSupportClient);

} // namespace zuv

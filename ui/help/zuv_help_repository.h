#pragma once

// Where help comes from: the help index and the topics' PDF documents of the session's signed DOC
// tree, read locally and fetched again when a local copy is missing or damaged. The asset store
// itself belongs to the start-up; it hands its help store in through ZuvHelpAssets.

#include "ui/help/zuv_help_topic.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace zuv {

// The verified local help files of one session. Failures are thrown with their message.
class ZuvHelpAssets
{
public:
    virtual ~ZuvHelpAssets() = default;
    // Loads the signed list of files.
    virtual void load() = 0;
    // The file's bytes when they match the signed list.
    virtual QByteArray readLocal(const QString& path) = 0;
    virtual QString localPath(const QString& path) const = 0;
    // Fetches a fresh signed list and the named files again from the server.
    virtual QCoro::Task<> refreshFiles(QStringList paths) = 0;
};

class ZuvHelpRepository
{
public:
    // Gives the session's help files, or none when there is no local DOC; may throw.
    using AssetsProvider = std::function<std::shared_ptr<ZuvHelpAssets>()>;

    explicit ZuvHelpRepository(AssetsProvider assets);

    static inline const QString kIndex = QStringLiteral("DOC/Help/help_index.json");

    // The registry's topics and the index's, by canonical id (the index's title wins), sorted by
    // title in lower case.
    QCoro::Task<QList<ZuvHelpTopic>> topics();
    // "DOC/Help/" + the topic's base name + ".pdf".
    QCoro::Task<QByteArray> pdf(ZuvHelpTopic topic);

private:
    QCoro::Task<QByteArray> readHelpFile(QString path);
    std::shared_ptr<ZuvHelpAssets> readyAssets(const QString& path);

    AssetsProvider m_assets;
};

} // namespace zuv

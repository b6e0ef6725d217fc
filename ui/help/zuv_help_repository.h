#pragma once

// Where help comes from: the help index and the topics' PDF documents of the session's signed DOC
// tree, read locally and fetched again when a local copy is missing or damaged. The asset store
// itself belongs to the start-up; it hands its help store in through ZuvHelpAssets.

#include "ui/help/document/zuv_help_json.h"
#include "ui/help/zuv_help_topic.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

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
    // One call of the central server's help service ("open", "save", "preview") with the fields;
    // the start-up adds firm, year and the token, and throws the reply's detail on failure.
    using Poster = std::function<QCoro::Task<QJsonObject>(QString action, QJsonObject fields)>;

    explicit ZuvHelpRepository(AssetsProvider assets, Poster poster = {});

    // A topic opened for editing: {"protocol", "id", "title", "delta"} and the stored revision
    // (none for a topic never saved).
    struct Opened
    {
        ZuvDocValue document;
        std::optional<QString> revision;
    };
    // The topic as stored; its RTF is read back and cleaned (the server's text is outside input too).
    QCoro::Task<Opened> openEditor(ZuvHelpTopic topic);
    // What a save answered: the new revision, and a warning when the local copy was not refreshed.
    struct Saved
    {
        QString revision;
        QString warning;
        QJsonObject reply;
    };
    // Stores the document (as RTF carrying it exactly) and brings the index, the topic's file and
    // its PDF into the local help folder.
    QCoro::Task<Saved> save(ZuvDocValue document, std::optional<QString> revision);
    // The PDF the server draws of an edited document, stored nowhere.
    QCoro::Task<QByteArray> preview(ZuvDocValue document);

    static inline const QString kIndex = QStringLiteral("DOC/Help/help_index.json");

    // The registry's topics and the index's, by canonical id (the index's title wins), sorted by
    // title in lower case.
    QCoro::Task<QList<ZuvHelpTopic>> topics();
    // "DOC/Help/" + the topic's base name + ".pdf".
    QCoro::Task<QByteArray> pdf(ZuvHelpTopic topic);

private:
    QCoro::Task<QByteArray> readHelpFile(QString path);
    std::shared_ptr<ZuvHelpAssets> readyAssets(const QString& path);

    QCoro::Task<QJsonObject> post(QString action, QJsonObject fields);

    AssetsProvider m_assets;
    Poster m_poster;
};

} // namespace zuv

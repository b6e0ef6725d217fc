// Help editing on the central server: a topic is opened as the RTF that carries its exact document,
// saved (decoded, cleaned, stored as <base>.rtf and drawn as <base>.pdf under DOC/Help of the
// signed asset tree, the help index updated; the manifest is signed from the tree on every
// request, so the new files are in it at once) and previewed as PDF without storing anything.
// Only the maker's support identity (user "00000") edits help, whatever the workstation asks.
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/app_error.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_topic_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QFileInfo>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace zuv::appserver {
namespace {

// Far above a long manual with its pictures, far below what would hurt the server.
constexpr qsizetype kMaxRtfBytes = 96 * 1024 * 1024;

QMutex& saveMutex()
{
    static QMutex mutex;
    return mutex;
}

void requireMakerSupport(const RequestContext& ctx)
{
    // Its own sign-in or a support session it works in (RequestContext::isMakerSupport).
    if (!ctx.isMakerSupport())
        throw HttpError(403, QStringLiteral("Uputstva uređuje samo podrška proizvođača."));
}

QString helpFolder(ServerState& server)
{
    return QDir(server.config().dataDir).filePath(QStringLiteral("assets/DOC/Help"));
}

struct Topic
{
    QString id;   // canonical
    QString base; // file base name
    QString title;
};

Topic topicOf(RequestContext& ctx, const QString& rawId, const QString& title)
{
    if (rawId.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje id teme."));
    Topic topic{zuvHelpCanonicalId(rawId.trimmed()), {}, title.trimmed().left(200)};
    topic.base = zuvHelpBaseName(topic.id);
    // The base name becomes a file name: it never holds anything but letters, digits and "_".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,160}$"));
    if (!plain.match(topic.base).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan id teme."));
    Q_UNUSED(ctx);
    return topic;
}

QString revisionOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<QByteArray> readIfPresent(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(500, QStringLiteral("Tema pomoći ne može da se pročita."));
    return file.readAll();
}

// The delta the workstation sent as RTF, decoded and cleaned; the RTF itself is never stored as it came.
ZuvDocList deltaOf(RequestContext& ctx)
{
    const QString text = ctx.bodyString(QStringLiteral("rtf"));
    if (text.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje RTF dokument."));
    if (text.size() > kMaxRtfBytes / 3 * 4 + 4)
        throw HttpError(413, QStringLiteral("RTF dokument je prevelik."));
    const auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw HttpError(400, QStringLiteral("RTF dokument nije ispravan Base64 zapis."));
    try {
        return ZuvAopRtf::decode(QString::fromUtf8(*bytes));
    } catch (const AppError& error) {
        throw HttpError(400, error.message());
    }
}

QByteArray pdfOf(const QString& title, const ZuvDocList& delta)
{
    ZuvDocMap document;
    document.set(QStringLiteral("title"), title);
    document.set(QStringLiteral("delta"), ZuvDocValue(delta));
    try {
        return ZuvHelpPdf::build(ZuvDocValue(std::move(document)));
    } catch (const AppError& error) {
        throw HttpError(400, error.message());
    }
}

[[noreturn]] void saveFailed()
{
    throw HttpError(500, QStringLiteral("Tema pomoći ne može da se sačuva."));
}

// Writes every file or none: each is written in full beside its place, then all are moved in; a
// move that fails puts back the files already moved, so the topic's PDF, RTF and the index never
// disagree. An existing file that may not be written is refused before anything changes.
void writeAll(const std::vector<std::pair<QString, QByteArray>>& files)
{
    const QString mark = QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128);
    std::vector<QString> written;
    auto dropWritten = [&written] {
        for (const QString& path : written)
            QFile::remove(path);
    };
    for (const auto& [path, bytes] : files) {
        const QFileInfo target(path);
        if (target.exists() && (!target.isFile() || !target.isWritable())) {
            dropWritten();
            saveFailed();
        }
        QFile file(path + mark + QStringLiteral(".new"));
        written.push_back(file.fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
            dropWritten();
            saveFailed();
        }
        file.close();
        if (file.error() != QFileDevice::NoError) {
            dropWritten();
            saveFailed();
        }
    }
    // (path, where its old file waits) for every file moved in so far.
    std::vector<std::pair<QString, std::optional<QString>>> moved;
    auto putBack = [&moved] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            QFile::remove(it->first);
            if (it->second)
                QFile::rename(*it->second, it->first);
        }
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const QString& path = files[i].first;
        std::optional<QString> old;
        if (QFileInfo(path).isFile()) {
            old = path + mark + QStringLiteral(".old");
            if (!QFile::rename(path, *old)) {
                putBack();
                dropWritten();
                saveFailed();
            }
        }
        if (!QFile::rename(written[i], path)) {
            if (old)
                QFile::rename(*old, path);
            putBack();
            dropWritten();
            saveFailed();
        }
        moved.emplace_back(path, old);
    }
    for (const auto& entry : moved)
        if (entry.second)
            QFile::remove(*entry.second);
}

// help_index.json with the topic under its canonical id, once, in the order topics were first saved.
// An index that cannot be read is kept as it is and the save refused: written anew it would hold
// only this topic.
QByteArray indexWith(const QString& folder, const Topic& topic)
{
    QJsonArray topics;
    if (const auto old = readIfPresent(folder + QStringLiteral("/help_index.json"))) {
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(*old, &parse);
        const QJsonValue list = document.object().value(QStringLiteral("topics"));
        if (parse.error != QJsonParseError::NoError || !document.isObject() || !list.isArray())
            throw HttpError(409, QStringLiteral("Indeks pomoći (help_index.json) na serveru nije ispravan; tema nije sačuvana, "
                                                "a indeks je ostao kakav je bio."));
        topics = list.toArray();
    }
    bool replaced = false;
    for (qsizetype i = 0; i < topics.size(); ++i) {
        const QString id = topics[i].toObject().value(QStringLiteral("id")).toString();
        if (zuvHelpCanonicalId(id) == topic.id) {
            topics[i] = QJsonObject{{"id", topic.id}, {"title", topic.title}};
            replaced = true;
        }
    }
    if (!replaced)
        topics.append(QJsonObject{{"id", topic.id}, {"title", topic.title}});
    return QJsonDocument(QJsonObject{{"topics", topics}}).toJson(QJsonDocument::Indented);
}

QJsonObject documentOf(const Topic& topic, const QJsonArray& delta)
{
    return QJsonObject{{"protocol", 1}, {"id", topic.id}, {"title", topic.title}, {"delta", delta}};
}

} // namespace

ZUV_SERVER_ROUTES(help)
{
    routes.post(QStringLiteral("/rob/reports/local/help/open"), Access::Authenticated, [](RequestContext& ctx) {
        requireMakerSupport(ctx);
        const Topic topic = topicOf(ctx, ctx.bodyString(QStringLiteral("id")), ctx.bodyString(QStringLiteral("title")));
        const QString folder = helpFolder(ctx.server);
        const auto rtf = readIfPresent(folder + u'/' + topic.base + QStringLiteral(".rtf"));
        if (!rtf) {
            return Reply::json({{"document", documentOf(topic, QJsonArray{QJsonObject{{"insert", "\n"}}})},
                                {"revision", QJsonValue::Null}});
        }
        return Reply::json({{"document", documentOf(topic, {})},
                            {"revision", revisionOf(*rtf)},
                            {"rtf", QString::fromLatin1(rtf->toBase64())}});
    });

    routes.post(QStringLiteral("/rob/reports/local/help/save"), Access::Authenticated, [](RequestContext& ctx) {
        requireMakerSupport(ctx);
        const QJsonObject document = ctx.bodyObject(QStringLiteral("document"));
        const Topic topic = topicOf(ctx, document.value(QStringLiteral("id")).toString(),
                                    document.value(QStringLiteral("title")).toString());
        const QString asked = ctx.bodyString(QStringLiteral("revision"));
        const ZuvDocList delta = deltaOf(ctx);
        // The server writes the RTF itself from the cleaned document, and draws its PDF.
        const QByteArray rtf = ZuvAopRtf::encode(delta).toLatin1();
        const QByteArray pdf = pdfOf(topic.title, delta);
        const QString folder = helpFolder(ctx.server);
        QMutexLocker lock(&saveMutex());
        const auto current = readIfPresent(folder + u'/' + topic.base + QStringLiteral(".rtf"));
        if ((current ? revisionOf(*current) : QString()) != asked)
            throw HttpError(409, QStringLiteral("Tema je u međuvremenu promenjena. Otvorite je ponovo."));
        if (!QDir().mkpath(folder))
            throw HttpError(500, QStringLiteral("Tema pomoći ne može da se sačuva."));
        const QByteArray index = indexWith(folder, topic);
        writeAll({{folder + u'/' + topic.base + QStringLiteral(".rtf"), rtf},
                  {folder + QStringLiteral("/help_index.json"), index},
                  {folder + u'/' + topic.base + QStringLiteral(".pdf"), pdf}});
        return Reply::json({{"revision", revisionOf(rtf)},
                            {"source", topic.base + QStringLiteral(".rtf")},
                            {"pdf", topic.base + QStringLiteral(".pdf")}});
    });

    routes.post(QStringLiteral("/rob/reports/local/help/preview"), Access::Authenticated, [](RequestContext& ctx) {
        requireMakerSupport(ctx);
        const QJsonObject document = ctx.bodyObject(QStringLiteral("document"));
        const ZuvDocList delta = deltaOf(ctx);
        const QByteArray pdf = pdfOf(document.value(QStringLiteral("title")).toString().trimmed().left(200), delta);
        return Reply::json({{"pdf", QString::fromLatin1(pdf.toBase64())}});
    });
}

} // namespace zuv::appserver

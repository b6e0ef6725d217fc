/*
 * Moves help topics between the server's help service, the local help folder and the caller.
 * Opening, saving and previewing go through post, which hands an action name and JSON fields to
 * the poster; listing topics and reading PDFs go through readHelpFile, which tries the local copy,
 * refreshes once and tries again. Saving uses both sides: the server stores first, then the local
 * files are refreshed. The object holds only its two callbacks, so each operation asks for the
 * asset store anew. Failures reach the caller as exceptions, except a failed refresh after a save,
 * which becomes a warning.
 */
#include "ui/help/zuv_help_repository.h"

#include "platform/app_error.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_document.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>

namespace zuv {

namespace {

QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

ZuvHelpRepository::ZuvHelpRepository(AssetsProvider assets, Poster poster)
    : m_assets(std::move(assets))
    , m_poster(std::move(poster))
{}

namespace {

// A file name the server gave for the help folder: a bare name, never a path that could lead the
// refresh elsewhere.
bool bareName(const QString& name)
{
    // A name such as "C:x.pdf" holds no slash, so the separator tests alone would let it through.
    // Two dots are refused anywhere, even in "a..b.pdf".
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QLatin1String(".."))
           && !drive.match(name).hasMatch();
}

QJsonValue jsonOf(const ZuvDocValue& value)
{
    QJsonParseError error;
    // QJsonDocument holds an array or object at its top, so the value's text is wrapped as a
    // one-element array and taken out again; this works for a value of whatever kind.
    const QJsonDocument document = QJsonDocument::fromJson("[" + zuvDocJson(value) + "]", &error);
    return document.array().first();
}

QString rtfField(const ZuvDocValue& document)
{
    // The document must be a map. One without a delta is encoded as an empty list, so the field is
    // present in each request. Base64 leaves only ASCII, which is why the Latin-1 conversion loses
    // nothing.
    const ZuvDocValue* delta = document.map().find(QStringLiteral("delta"));
    return QString::fromLatin1(ZuvAopRtf::encode(delta ? delta->list() : ZuvDocList{}).toUtf8().toBase64());
}

} // namespace

QCoro::Task<QJsonObject> ZuvHelpRepository::post(QString action, QJsonObject fields)
{
    // The poster defaults to empty, which leaves a repository that can read help but not edit it.
    // As this is a coroutine, the exception surfaces when the caller awaits the task.
    if (!m_poster)
        throw AppError(QStringLiteral("Uređivanje zahteva administrativnu prijavu."));
    fields.insert(QStringLiteral("edit_requested"), true);
    QCoro::Task<QJsonObject> call = m_poster(action, fields);
    co_return co_await std::move(call);
}

QCoro::Task<ZuvHelpRepository::Opened> ZuvHelpRepository::openEditor(ZuvHelpTopic topic)
{
    QCoro::Task<QJsonObject> call = post(QStringLiteral("open"), {{"id", topic.id()}, {"title", topic.title()}});
    const QJsonObject reply = co_await std::move(call);
    Opened opened;
    // Going through JSON text turns Qt's object into the editor's own value type. A missing
    // document reads as an empty object, and a result that is not a map is replaced below, because
    // map() is called on it later.
    opened.document = zuvParseDocJson(QJsonDocument(reply.value(QStringLiteral("document")).toObject()).toJson(QJsonDocument::Compact));
    if (!opened.document.isMap())
        opened.document = ZuvDocValue(ZuvDocMap{});
    ZuvDocList delta;
    // When the reply carries RTF, its text wins over the delta inside the document, which is then
    // overwritten.
    if (reply.value(QStringLiteral("rtf")).isString()) {
        // Strict decoding makes one stray character an error instead of silently yielding altered
        // text for the editor.
        const auto bytes = QByteArray::fromBase64Encoding(reply.value(QStringLiteral("rtf")).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            throw AppError(QStringLiteral("RTF teme nije ispravan Base64 zapis."));
        delta = ZuvAopRtf::decode(QString::fromUtf8(*bytes));
    } else {
        // Without RTF the plain delta needs an explicit cleanDelta, since it does not pass through
        // decode. Both branches then share the editableDelta step.
        const ZuvDocValue* sent = opened.document.map().find(QStringLiteral("delta"));
        delta = ZuvHelpDocument::cleanDelta(sent ? sent->list() : ZuvDocList{});
    }
    opened.document.map().set(QStringLiteral("delta"), ZuvDocValue(ZuvHelpDocument::editableDelta(delta)));
    // A null or absent revision leaves the optional empty, and save sends that back as JSON null,
    // distinct from an empty string.
    if (reply.value(QStringLiteral("revision")).isString())
        opened.revision = reply.value(QStringLiteral("revision")).toString();
    co_return opened;
}

QCoro::Task<ZuvHelpRepository::Saved> ZuvHelpRepository::save(ZuvDocValue document, std::optional<QString> revision)
{
    QJsonObject fields{{"document", jsonOf(document)},
                       {"revision", revision ? QJsonValue(*revision) : QJsonValue(QJsonValue::Null)},
                       {"rtf", rtfField(document)}};
    QCoro::Task<QJsonObject> call = post(QStringLiteral("save"), fields);
    Saved saved;
    saved.reply = co_await std::move(call);
    saved.revision = saved.reply.value(QStringLiteral("revision")).toString();
    const QString source = saved.reply.value(QStringLiteral("source")).toString();
    const QString pdf = saved.reply.value(QStringLiteral("pdf")).toString();
    QString problem;
    // The server has already stored the topic at this point. Whatever fails from here on is
    // caught, so that the caller still gets the new revision and does not take the save for a
    // failed one.
    try {
        std::shared_ptr<ZuvHelpAssets> assets = m_assets ? m_assets() : nullptr;
        if (!assets)
            throw AppError(QStringLiteral("Lokalni DOC nije podešen."));
        // Both names are checked before either is joined to the folder path. A name missing from
        // the reply reads as an empty string, which bareName refuses.
        for (const QString& name : {source, pdf})
            if (!bareName(name))
                throw AppError(QStringLiteral("Server je naveo neispravno ime fajla: ") + name);
        QCoro::Task<> refreshing =
            assets->refreshFiles({kIndex, QStringLiteral("DOC/Help/") + source, QStringLiteral("DOC/Help/") + pdf});
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        problem = messageOf(error);
    }
    if (!problem.isEmpty())
        saved.warning = QStringLiteral("Tema je sačuvana na serveru. Lokalno osvežavanje nije završeno: ") + problem;
    co_return saved;
}

QCoro::Task<QByteArray> ZuvHelpRepository::preview(ZuvDocValue document)
{
    QCoro::Task<QJsonObject> call = post(QStringLiteral("preview"), {{"document", jsonOf(document)}, {"rtf", rtfField(document)}});
    const QJsonObject reply = co_await std::move(call);
    // A reply without a PDF string is an error, so the caller does not receive empty bytes as if
    // they were a preview.
    if (!reply.value(QStringLiteral("pdf")).isString())
        throw AppError(QStringLiteral("Server nije poslao PDF pregleda."));
    co_return QByteArray::fromBase64(reply.value(QStringLiteral("pdf")).toString().toLatin1());
}

std::shared_ptr<ZuvHelpAssets> ZuvHelpRepository::readyAssets(const QString& path)
{
    std::shared_ptr<ZuvHelpAssets> assets = m_assets ? m_assets() : nullptr;
    if (!assets)
        throw AppError(QStringLiteral("Lokalni DOC nije dostupan."));
    try {
        // The signed list has to be loaded before readLocal can compare a file with it. The path
        // is used here only to make the error tell which file was wanted.
        assets->load();
    } catch (const std::exception& error) {
        throw AppError(QStringLiteral("Spisak pomoći nije učitan za ") + path + QStringLiteral(". DOC: ")
                       + assets->localPath(QStringLiteral("DOC/Help")) + QStringLiteral(". Uzrok: ") + messageOf(error));
    }
    return assets;
}

QCoro::Task<QByteArray> ZuvHelpRepository::readHelpFile(QString path)
{
    std::shared_ptr<ZuvHelpAssets> assets = readyAssets(path);
    // co_await is not allowed inside a catch handler, so the first failure is kept as text and the
    // refresh runs after the handler has ended.
    QString local;
    try {
        co_return assets->readLocal(path);
    } catch (const std::exception& error) {
        local = messageOf(error);
    }
    // A missing or damaged copy comes again from the server, with the index beside it.
    const QString file = assets->localPath(path);
    // The index is named once even when it is the file wanted: topics() refreshes one path, while
    // pdf() refreshes the index and the PDF.
    QStringList again{kIndex};
    if (path != kIndex)
        again.append(path);
    QString fetch;
    try {
        QCoro::Task<> refreshing = assets->refreshFiles(again);
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        fetch = messageOf(error);
    }
    if (fetch.isEmpty()) {
        try {
            // The refreshed copy is read through the same check. If that fails too, its message
            // takes the place of the download error, and the final exception shows both the first
            // cause and the later one.
            co_return assets->readLocal(path);
        } catch (const std::exception& error) {
            fetch = messageOf(error);
        }
    }
    throw AppError(QStringLiteral("Pomoć nije dostupna: ") + file + QStringLiteral(". Lokalno: ") + local
                   + QStringLiteral(". Preuzimanje: ") + fetch);
}

QCoro::Task<QList<ZuvHelpTopic>> ZuvHelpRepository::topics()
{
    QList<ZuvHelpTopic> listed;
    // Maps a topic id to its position in the list, so index entries can replace registry entries
    // in place. Positions stay valid because nothing is removed or sorted until the merge is done.
    QHash<QString, qsizetype> at;
    for (const ZuvHelpTopic& known : ZuvHelpTopic::registry()) {
        at.insert(known.id(), listed.size());
        listed.append(known);
    }
    QCoro::Task<QByteArray> reading = readHelpFile(kIndex);
    const QByteArray bytes = co_await std::move(reading);
    QJsonParseError parse;
    const QJsonDocument index = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Spisak pomoći nije ispravan JSON: ") + parse.errorString());
    if (!index.isObject() || !index.object().value(QLatin1String("topics")).isArray())
        throw AppError(QStringLiteral("Spisak pomoći nema listu tema."));
    for (const QJsonValue& value : index.object().value(QLatin1String("topics")).toArray()) {
        const QJsonObject entry = value.toObject();
        // One malformed entry fails the whole list. toObject() gives an empty object for other
        // kinds of value, hence the separate isObject() test.
        if (!value.isObject() || !entry.value(QLatin1String("id")).isString() || !entry.value(QLatin1String("title")).isString())
            throw AppError(QStringLiteral("Tema u spisku pomoći nema tekstualne oznake id i title."));
        const ZuvHelpTopic topic{entry.value(QLatin1String("id")).toString(), entry.value(QLatin1String("title")).toString()};
        // With registry topics A and B and index entries B and C, the list becomes A, B with the
        // index's title, C. If the index repeats an id, its last entry stays.
        if (const auto found = at.constFind(topic.id()); found != at.cend()) {
            listed[*found] = topic;
        } else {
            at.insert(topic.id(), listed.size());
            listed.append(topic);
        }
    }
    // Titles equal in lower case keep their merged order. The comparison goes by character code,
    // not by locale, so a title starting with "č" sorts after one starting with "z".
    std::stable_sort(listed.begin(), listed.end(), [](const ZuvHelpTopic& a, const ZuvHelpTopic& b) {
        return a.title().toLower() < b.title().toLower();
    });
    co_return listed;
}

QCoro::Task<QByteArray> ZuvHelpRepository::pdf(ZuvHelpTopic topic)
{
    QCoro::Task<QByteArray> reading = readHelpFile(QStringLiteral("DOC/Help/") + topic.pdfFile());
    co_return co_await std::move(reading);
}

} // namespace zuv

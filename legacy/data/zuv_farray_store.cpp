/*
 * Loads and saves arrays through one request function, as JSON made by the value codec. Both
 * operations first turn their arguments into a name, a scope and a cache key; a load then
 * completes the answer from the caller's default, and a save sends the array with the last
 * revision known for that key. Each answer's revision goes into m_revisions, so a save that
 * follows a load or another save needs no extra request.
 */
#include "legacy/data/zuv_farray_store.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

namespace {

// A string "7" and a number 7 both give the text "7". A missing or other value gives no revision,
// which save() sends as null.
std::optional<QString> revisionOf(const QJsonObject& answer)
{
    const QJsonValue r = answer.value(QStringLiteral("revision"));
    if (r.isString())
        return r.toString();
    if (r.isDouble())
        return QString::number(r.toInteger());
    return std::nullopt;
}

} // namespace

ZuvFArrayStore::ZuvFArrayStore(ZuvRouteRequest request)
    : m_request(std::move(request))
{}

void ZuvFArrayStore::install(ZuvRuntime& runtime)
{
    // Both functions capture this, so the store must outlive the runtime's use of them.
    runtime.registerFunction(QStringLiteral("LOAD_FARR"), [this](ZuvRuntime&, const ZuvArgs& a) { return load(a); });
    runtime.registerFunction(QStringLiteral("SAVE_FARR"), [this](ZuvRuntime&, const ZuvArgs& a) {
        save(a);
        return ZuvValue();
    });
}

ZuvFArrayStore::Key ZuvFArrayStore::key(const ZuvArgs& a)
{
    const ZuvValue name = a.has(0) ? a[0] : ZuvValue(QStringLiteral("ERAC_VF"));
    const ZuvValue mode = a.has(1) ? a[1] : ZuvValue(QStringLiteral("FIRM"));
    if (!name.isText() || name.text().isEmpty() || !mode.isText() || (mode.text() != u"FIRM" && mode.text() != u"USER"))
        throw ZuvError(QStringLiteral("Load_FArr/Save_FArr: potreban je naziv i obuhvat FIRM ili USER"));
    // JSON quotes and escapes both parts, so two different pairs cannot run together into one key:
    // the defaults give ["FIRM","ERAC_VF"].
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonArray{mode.text(), name.text()}).toJson(QJsonDocument::Compact));
    return {name.text(), mode.text(), text};
}

QJsonObject ZuvFArrayStore::loadRequest(const Key& k)
{
    const QJsonObject answer = m_request(QStringLiteral("farr"), {{QStringLiteral("operation"), QStringLiteral("load")},
                                                                  {QStringLiteral("name"), k.name},
                                                                  {QStringLiteral("mode"), k.mode}});
    // An answer without a revision is noted too, so save() does not ask again for that key.
    m_revisions.insert(k.text, revisionOf(answer));
    return answer;
}

ZuvValue ZuvFArrayStore::clone(const ZuvValue& value)
{
    // A JSON document holds an array or object at its root, so the value travels as the single
    // element of an array.
    const QByteArray json = QJsonDocument(QJsonArray{zuvEncode(value)}).toJson(QJsonDocument::Compact);
    return zuvDecode(QJsonDocument::fromJson(json).array().at(0));
}

// Changes loaded in place and returns it. With {"A", 5} and the default {"X", "Y", 0}, the first
// loop appends 0 and the second replaces 5 by "Y", giving {"A", "Y", 0}. Extra elements stay, and
// nested arrays are not compared inside.
ZuvArray ZuvFArrayStore::reconcile(const ZuvArray& loaded, const ZuvArray& fallback)
{
    ZuvList& items = loaded->items;
    const ZuvList& wanted = fallback->items;
    while (items.size() < wanted.size())
        items.push_back(clone(wanted[items.size()]));
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (zuvType(items[i]) != zuvType(wanted[i]))
            items[i] = clone(wanted[i]);
    }
    return loaded;
}

ZuvValue ZuvFArrayStore::load(const ZuvArgs& a)
{
    const Key k = key(a);
    const ZuvValue fallback = a.arg(2);
    if (!fallback.isNil() && !fallback.isArray())
        throw ZuvError::argument(QStringLiteral("Load_FArr: podrazumevana vrednost mora biti niz ili NIL"));
    const QJsonObject answer = loadRequest(k);
    ZuvValue value;
    // Only a JSON true counts as found; otherwise the default is copied, or an empty array made
    // when there is none.
    if (answer.value(QStringLiteral("found")) == QJsonValue(true))
        value = zuvDecode(answer.value(QStringLiteral("value")));
    else
        value = fallback.isArray() ? clone(fallback) : ZuvValue(zuvNewArray());
    if (!value.isArray())
        throw ZuvError(QStringLiteral("Load_FArr: server nije vratio niz"));
    ZuvArray result = clone(value).array();
    if (fallback.isArray())
        reconcile(result, fallback.array());
    return result;
}

void ZuvFArrayStore::save(const ZuvArgs& a)
{
    const Key k = key(a);
    const ZuvValue value = a.arg(2);
    if (!value.isNil() && !value.isArray())
        throw ZuvError::argument(QStringLiteral("Save_FArr: vrednost mora biti niz ili NIL"));
    if (!m_revisions.contains(k.text))
        loadRequest(k);
    const std::optional<QString> revision = m_revisions.value(k.text);
    const QJsonObject answer =
        m_request(QStringLiteral("farr"), {{QStringLiteral("operation"), QStringLiteral("save")},
                                          {QStringLiteral("name"), k.name},
                                          {QStringLiteral("mode"), k.mode},
                                          {QStringLiteral("value"), value.isNil() ? QJsonValue() : zuvEncode(value)},
                                          {QStringLiteral("revision"), revision ? QJsonValue(*revision) : QJsonValue()}});
    // The next save must send the revision this one produced. If the request throws, the earlier
    // revision stays.
    m_revisions.insert(k.text, revisionOf(answer));
}

} // namespace zuv

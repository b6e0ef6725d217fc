/*
 * Keeps finished VAT calculations as JSON files, each an envelope with a payload text and the
 * SHA-256 of that text. The ordered scope is hashed into the start of the file name, followed by a
 * rising time stamp, so sorting names sorts a scope's drafts by age. Saving builds the payload,
 * runs it through the decoder that reading uses, and only then writes a temporary file and renames
 * it. Loading walks a scope's files from the newest back and returns the first that passes.
 * Refusals travel as ZuvError, which is what lets loading pass over a bad file and go on.
 */
#include "vat/pdv_draft_store.h"

#include "app/session/app_session.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/pdv_page_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

#include <atomic>
#include <chrono>

namespace zuv {

namespace {

QString userDataFolder()
{
    // The first variable that is set and not empty wins; with neither, the usual folder under HOME
    // is taken.
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
    return qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
}

// Microseconds since the epoch, never the same twice in this process: newer drafts sort after older ones.
qint64 micros()
{
    // Shared by all threads of the process. If the clock steps back, the last value still rises:
    // with 500 given out and a clock at 480, the next is 501.
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    qint64 previous = last.load();
    qint64 next = std::max(now, previous + 1);
    // A failed exchange puts the current value into previous, so next has to be worked out again
    // from it; otherwise two threads could give out the same number. The weak form may also fail
    // without cause, which the loop absorbs.
    while (!last.compare_exchange_weak(previous, next))
        next = std::max(now, previous + 1);
    return next;
}

// Declared as not returning, so callers need no return after it. The type matters: load catches
// ZuvError and nothing else.
[[noreturn]] void fail(const QString& text)
{
    throw ZuvError(text);
}

void requireNoLink(const QString& folder)
{
    if (QFileInfo(folder).isSymLink())
        fail(QStringLiteral("Folder lokalnog PDV obračuna ne sme biti simbolička veza."));
}

// A key that is not in the scope gives an empty string.
QString scopeValue(const PdvScope& scope, const char* key)
{
    for (const auto& [k, v] : scope)
        if (k == QLatin1String(key))
            return v;
    return {};
}

QString textOf(const ZuvJsonMap& map, const char* key)
{
    return pdvJsonText(map, key);
}

// The draft as it is written: checked by the same reader, so that nothing load refuses is kept.
PdvDraft decodePayload(const QByteArray& payloadText, const PdvScope& scope)
{
    ZuvJsonValue parsed;
    try {
        // Only a format error is turned into the draft's own message here.
        parsed = zuvParseJson(payloadText);
    } catch (const ZuvJsonFormatError&) {
        fail(QStringLiteral("Neispravan lokalni PDV paket."));
    }
    if (!parsed.isMap())
        fail(QStringLiteral("Neispravan lokalni PDV paket."));
    const ZuvJsonMap& payload = parsed.map();
    const ZuvJsonValue* version = payload.find(QStringLiteral("version"));
    const ZuvJsonValue* sentScope = payload.find(QStringLiteral("scope"));
    // The scopes are compared as compact JSON text, so the order of the members counts as well as
    // their values. A draft of another user or operator is refused even when firm and period
    // agree.
    if (!version || version->toInteger() != 1 || !sentScope || zuvCompactJson(*sentScope) != PdvDraftStore::scopeJson(scope))
        fail(QStringLiteral("Lokalni PDV obračun pripada drugom kontekstu."));
    const ZuvJsonValue* snapshot = payload.find(QStringLiteral("snapshot"));
    if (!snapshot || !snapshot->isMap())
        fail(QStringLiteral("Izvorni podaci lokalnog obračuna ne odgovaraju firmi ili periodu."));
    const ZuvJsonMap& snap = snapshot->map();
    const ZuvJsonValue* parameters = snap.find(QStringLiteral("parameters"));
    // The snapshot names its own firm, year and dates, and they must agree with the scope. A
    // payload with the right scope around another month's rows is refused here.
    if (textOf(snap, "firm_id") != scopeValue(scope, "firm") || textOf(snap, "pos_god") != scopeValue(scope, "year") || !parameters
        || !parameters->isMap() || textOf(parameters->map(), "date_from") != scopeValue(scope, "from")
        || textOf(parameters->map(), "date_to") != scopeValue(scope, "to"))
        fail(QStringLiteral("Izvorni podaci lokalnog obračuna ne odgovaraju firmi ili periodu."));
    const QByteArray dbf = QByteArray::fromBase64(textOf(payload, "dbf").toLatin1());
    std::vector<ZuvRecord> ledger;
    if (const ZuvJsonValue* rows = payload.find(QStringLiteral("ledger")); rows && rows->isList()) {
        // The rows go through text into Qt's JSON because zuvDecode takes a QJsonValue. A row that
        // decodes to something other than a record is left out.
        const QJsonArray array = QJsonDocument::fromJson(zuvCompactJson(*rows)).array();
        for (const QJsonValue& row : array) {
            const ZuvValue value = zuvDecode(row);
            if (value.isRecord())
                ledger.push_back(value.record());
        }
    }
    // Diagnostics, companions and sources may be absent, which gives empty collections. An entry
    // that is not text stays as an empty string, so its place or key is kept.
    QStringList diagnostics;
    if (const ZuvJsonValue* lines = payload.find(QStringLiteral("diagnostics")); lines && lines->isList())
        for (const ZuvJsonValue& line : lines->list())
            diagnostics.append(line.isText() ? line.text() : QString());
    QMap<QString, QString> companions;
    if (const ZuvJsonValue* c = payload.find(QStringLiteral("companions")); c && c->isMap())
        for (const ZuvJsonMapEntry& e : c->map().entries())
            companions.insert(e.key, e.value.isText() ? e.value.text() : QString());
    QMap<QString, QString> sources;
    if (const ZuvJsonValue* c = payload.find(QStringLiteral("sources")); c && c->isMap())
        for (const ZuvJsonMapEntry& e : c->map().entries())
            sources.insert(e.key, e.value.isText() ? e.value.text() : QString());
    std::optional<QString> supersedes;
    if (const ZuvJsonValue* s = payload.find(QStringLiteral("supersedes")); s && s->isText())
        supersedes = s->text();
    std::optional<PdvRunChoices> ranWith;
    // Choices exist only when "options" is a map, and the answers are read only then. An empty map
    // therefore gives choices with no options, which is different from a draft that has none.
    if (const ZuvJsonValue* o = payload.find(QStringLiteral("options")); o && o->isMap()) {
        ranWith.emplace();
        for (const ZuvJsonMapEntry& e : o->map().entries())
            if (e.value.isBool())
                ranWith->options.insert(e.key, e.value.toBool());
        if (const ZuvJsonValue* a = payload.find(QStringLiteral("answers")); a && a->isList())
            ranWith->answers = a->list();
    }
    // The lambda lets the result be initialised directly from a call that may throw. A ZuvError
    // keeps its own message; any other standard exception becomes one, so that load can pass over
    // the file. The ledger is moved from here and must not be used afterwards.
    PdvCalculationResult result = [&] {
        try {
            return PdvCalculationResult::fromStoredDbf(dbf, std::move(ledger), diagnostics, companions);
        } catch (const ZuvError&) {
            throw;
        } catch (const std::exception&) {
            fail(QStringLiteral("Neispravan lokalni PDV paket."));
        }
    }();
    return {std::move(result), PdvSnapshot::fromMap(snap), sources, supersedes, std::move(ranWith)};
}

} // namespace

PdvDraftStore::PdvDraftStore()
    : m_folder(userDataFolder() + QStringLiteral("/ZUVWEB/pdv_drafts"))
{}

PdvDraftStore::PdvDraftStore(QString folder)
    : m_folder(std::move(folder))
{}

QString PdvDraftStore::identity(const AppSession& session)
{
    // When the local database can't be identified, the server address and firm stand in for it.
    // The identity is part of the scope, so drafts saved under one form are not found under the
    // other.
    try {
        return session.registrationId + u'|' + session.localDatabaseIdentity();
    } catch (const std::exception&) {
        return QStringLiteral("endpoint:") + session.displayWorkServerUrl() + u'|' + session.firmId();
    }
}

PdvScope PdvDraftStore::scope(const AppSession& session, const QString& from, const QString& to)
{
    // The order and names of these pairs are part of the format: they are serialised as they stand
    // and hashed into the file name. Changing either would leave the drafts already on disk
    // unfound.
    return {{QStringLiteral("database"), identity(session)}, {QStringLiteral("firm"), session.firmId()},
            {QStringLiteral("year"), session.displayPosGod()},  {QStringLiteral("user"), session.userId},
            {QStringLiteral("operator"), session.operId},       {QStringLiteral("from"), from},
            {QStringLiteral("to"), to}};
}

QByteArray PdvDraftStore::scopeJson(const PdvScope& scope)
{
    ZuvJsonMap map;
    for (const auto& [k, v] : scope)
        map.set(k, v);
    return zuvCompactJson(map);
}

QString PdvDraftStore::key(const PdvScope& scope)
{
    // Equal scopes give equal keys, and the file name shows none of the scope's values.
    return pdvSha256(scopeJson(scope));
}

QString PdvDraftStore::save(const PdvScope& scope, const PdvCalculationResult& result, const PdvSnapshot& snapshot,
                            const QMap<QString, QString>& sources, const std::optional<QString>& supersedes,
                            const std::optional<PdvRunChoices>& ranWith) const
{
    ZuvJsonMap scopeMap;
    for (const auto& [k, v] : scope)
        scopeMap.set(k, v);
    QJsonArray ledger;
    for (const ZuvRecord& row : result.ledger())
        ledger.append(zuvEncode(ZuvValue(row)));
    ZuvJsonList diagnostics;
    for (const QString& line : result.diagnostics())
        diagnostics.push_back(line);
    ZuvJsonMap companions;
    for (auto it = result.companions().begin(); it != result.companions().end(); ++it)
        companions.set(it.key(), it.value());
    ZuvJsonMap sourceMap;
    for (auto it = sources.begin(); it != sources.end(); ++it)
        sourceMap.set(it.key(), it.value());
    ZuvJsonMap payload;
    payload.set(QStringLiteral("version"), 1);
    payload.set(QStringLiteral("scope"), scopeMap);
    // Written from its rows' texts: a month's snapshot is not made whole again for the draft.
    payload.set(QStringLiteral("snapshot"), ZuvJsonValue());
    payload.set(QStringLiteral("dbf"), QString::fromLatin1(result.dbf().toBase64()));
    // zuvEncode gives Qt JSON values, so the array is written out and parsed again to fit into the
    // ordered map.
    payload.set(QStringLiteral("ledger"), zuvParseJson(QJsonDocument(ledger).toJson(QJsonDocument::Compact)));
    payload.set(QStringLiteral("diagnostics"), diagnostics);
    payload.set(QStringLiteral("companions"), companions);
    payload.set(QStringLiteral("sources"), sourceMap);
    payload.set(QStringLiteral("supersedes"), supersedes ? ZuvJsonValue(*supersedes) : ZuvJsonValue());
    payload.set(QStringLiteral("saved_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // After the members every draft has, so that an older reader passes them over.
    if (ranWith) {
        ZuvJsonMap options;
        for (auto it = ranWith->options.begin(); it != ranWith->options.end(); ++it)
            options.set(it.key(), it.value());
        payload.set(QStringLiteral("options"), options);
        payload.set(QStringLiteral("answers"), ranWith->answers);
    }
    // The null set above holds the snapshot's place, and its JSON text goes in there. This is the
    // text that is hashed, stored and checked.
    const QByteArray text = PdvSnapshot::spliced(payload, {{QStringLiteral("snapshot"), snapshot.json()}});
    // The limit is 128 × 1024 × 1024 = 134217728 bytes. It is tested again on the whole file,
    // because storing the payload as a JSON string escapes its quotes and makes it longer.
    if (text.size() > kLimit)
        fail(QStringLiteral("Lokalni PDV paket je veći od 128 MB."));
    ZuvJsonMap file;
    file.set(QStringLiteral("sha256"), pdvSha256(text));
    file.set(QStringLiteral("payload"), QString::fromUtf8(text));
    const QByteArray bytes = zuvCompactJson(file);
    // What load would refuse is refused here, before anything is written.
    if (bytes.size() > kLimit)
        fail(QStringLiteral("Lokalni PDV paket je veći od 128 MB."));
    // Called for its checks alone; the decoded draft is dropped, and a refusal leaves the disk
    // untouched.
    decodePayload(text, scope);

    requireNoLink(m_folder);
    if (!QDir().mkpath(m_folder))
        fail(QStringLiteral("Folder lokalnog PDV obračuna nije napravljen: ") + m_folder);
    // Looked at again after mkpath, since the permissions below would otherwise be set on whatever
    // a link points to.
    requireNoLink(m_folder);
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray random(12, Qt::Uninitialized);
    // fillRange counts in 32-bit units: 3 of them fill the 12 bytes, which become 24 hex digits in
    // the name.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), 3);
    // The stamp is padded to 20 digits so that order by text is order by number. 1700000000000000
    // becomes 00001700000000000000; unpadded, "9" would sort after "10".
    const QString name = key(scope) + u'_' + QString::number(micros()).rightJustified(20, u'0') + u'_'
                         + QString::fromLatin1(random.toHex()) + QStringLiteral(".json");
    const QString target = QDir(m_folder).filePath(name);
    // The name ends in .tmp, which load's *.json pattern does not match, so a half-written draft
    // is never offered.
    QFile temp(target + QStringLiteral(".tmp"));
    if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("Lokalni PDV obračun nije sačuvan: ") + temp.errorString());
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Flushing here brings a write error, such as a full disk, to light before the rename; a short
    // write counts as failure too.
    const bool written = temp.write(bytes) == bytes.size() && temp.flush();
    // Closed before renaming, as Windows may refuse to rename an open file.
    temp.close();
    // QFile::rename does not replace an existing target but fails, so an earlier draft can't be
    // overwritten. The temporary file is removed on either failure.
    if (!written || !QFile::rename(temp.fileName(), target)) {
        QFile::remove(temp.fileName());
        fail(QStringLiteral("Lokalni PDV obračun nije sačuvan: ") + target);
    }
    return target;
}

PdvDraft PdvDraftStore::read(const QString& path, const PdvScope& scope)
{
    const QFileInfo info(path);
    // The size is tested before reading, so an oversized file is not taken into memory.
    if (info.isSymLink() || info.size() > kLimit)
        fail(QStringLiteral("Neispravan lokalni PDV paket."));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Neispravan lokalni PDV paket."));
    ZuvJsonValue parsed;
    try {
        parsed = zuvParseJson(f.readAll());
    } catch (const ZuvJsonFormatError&) {
        fail(QStringLiteral("Neispravan lokalni PDV paket."));
    }
    const ZuvJsonValue* payload = parsed.isMap() ? parsed.map().find(QStringLiteral("payload")) : nullptr;
    const ZuvJsonValue* sum = parsed.isMap() ? parsed.map().find(QStringLiteral("sha256")) : nullptr;
    if (!payload || !payload->isText())
        fail(QStringLiteral("Neispravan lokalni PDV paket."));
    // The hash covers the payload's unescaped text, not the file's bytes, so it has to come back
    // as exactly the UTF-8 that save hashed. It is compared before the payload is parsed.
    const QByteArray text = payload->text().toUtf8();
    if (!sum || !sum->isText() || sum->text() != pdvSha256(text))
        fail(QStringLiteral("Lokalni PDV paket nije prošao proveru kontrolnog zbira."));
    return decodePayload(text, scope);
}

PdvDraftStore::Loaded PdvDraftStore::load(const PdvScope& scope) const
{
    requireNoLink(m_folder);
    Loaded out;
    QDir dir(m_folder);
    // No folder yet means no draft yet: an empty answer with nothing reported.
    if (!dir.exists())
        return out;
    const QString prefix = key(scope) + u'_';
    // With the same key in front of each name, the time stamp decides the order. The System filter
    // also lists links whose target is gone, so read refuses them and they are reported.
    QStringList names = dir.entryList({prefix + QStringLiteral("*.json")}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    // Newest first; a damaged or oversized newer file is reported, and the next valid one offered.
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        try {
            // The first valid file ends the search and older ones are not opened. With three files
            // and a damaged newest, the second is offered and skipped holds one line.
            out.draft = read(dir.filePath(*it), scope);
            return out;
        } catch (const ZuvError& e) {
            out.skipped.append(*it + QStringLiteral(": ") + e.message());
        }
    }
    // Reached when no file was valid: there is no draft, and skipped names each file tried.
    return out;
}

} // namespace zuv

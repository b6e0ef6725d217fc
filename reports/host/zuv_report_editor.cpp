/*
 * Serves the report program editor: it opens a program with its text, encoding and revisions, and
 * saves or creates one at the firm, user or shared level. Opening goes from zuvReportEditor() to
 * fullReply(); saving goes through saveOrCreate(), which recognises a repeated request, to
 * writeFile(), which checks, locks, backs up and replaces the file and then answers with
 * fullReply() too. Revisions tie the steps together: a client gets them on opening and sends them
 * back on saving, and a save fails when the file has changed since. The answers remembered for
 * repeats are shared by the whole process and are lost when it ends.
 */
#include "reports/host/zuv_report_editor.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <QCryptographicHash>
#include <QJsonDocument>

#include <chrono>
#include <deque>
#include <future>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace zuv {

namespace {

// The order matters to fullReply(), which pairs these names with the target paths by index.
const QStringList kLevels{QStringLiteral("firm"), QStringLiteral("user"), QStringLiteral("shared")};

bool validUtf8(const QByteArray& bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only prepares the conversion; turning it into a QString is what runs it. Without
    // this variable hasError() would have nothing to report.
    [[maybe_unused]] const QString text = d.decode(bytes);
    return !d.hasError();
}

// The server asks for short revisions ("revision_form" "digest"); the local folder keeps its Base64.
QJsonValue revisionOf(const std::optional<QByteArray>& bytes, const QJsonObject& access)
{
    return access.value(QStringLiteral("revision_form")).toString() == u"digest" ? zuvFileDigestRevision(bytes) : zuvFileRevision(bytes);
}

// Bytes from which a file's digest is taken beside its check.
constexpr qsizetype kDigestAside = 256 * 1024;

// Builds the reply for an opened or just written file on top of the server's check reply: the keys
// inserted below replace any of the same name, the others pass through to the client.
QJsonObject fullReply(ZuvAplLocal& apl, const QString& file, const ZuvEditorCall& server, const QJsonObject& access)
{
    const std::optional<QByteArray> read = zuvFileBytes(file);
    const QByteArray bytes = read.value_or(QByteArray());
    const QString relative = apl.relative(file);
    // Before the read, so that the text comes from the file as it is now and not from what the
    // sources held earlier.
    apl.sources().invalidate();
    const QString text = apl.sources().read(relative);
    // The target the file itself is (the level it was found at) has the file's revision: a large
    // program is read and digested once, on a thread of its own while the program is checked.
    std::future<QJsonValue> digesting = std::async(read && read->size() >= kDigestAside ? std::launch::async : std::launch::deferred,
                                                   [&read, &access] { return revisionOf(read, access); });
    // The path the program would have at each level, whether or not a file exists there. The
    // client needs the revision of each to save to a level other than the one it opened.
    QStringList levels;
    for (const QString& level : kLevels)
        levels.append(apl.target(relative, level));
    QJsonObject reply = server(QStringLiteral("check"), {{"file", relative}, {"text", text}});
    // For a file below the threshold the digest is computed here, on this thread. For a larger one
    // this waits for the thread; should the check throw first, the future waits in its destructor,
    // so `read` outlives the thread's use of it.
    const QJsonValue ownRevision = digesting.get();
    QJsonObject targets;
    for (qsizetype i = 0; i < kLevels.size(); ++i) {
        const QString& t = levels[i];
        // A program found at the shared level reuses the digest already taken for "shared"; "firm"
        // and "user" are read and digested on their own.
        targets.insert(kLevels[i], QJsonObject{{"file", apl.relative(t)}, {"revision", t == file ? ownRevision : revisionOf(zuvFileBytes(t), access)}});
    }
    reply.insert(QStringLiteral("ok"), true);
    reply.insert(QStringLiteral("file"), relative);
    reply.insert(QStringLiteral("name"), QFileInfo(file).fileName());
    reply.insert(QStringLiteral("text"), text);
    reply.insert(QStringLiteral("encoding"), validUtf8(bytes) ? QStringLiteral("utf-8") : QStringLiteral("cp852"));
    reply.insert(QStringLiteral("revision"), read ? ownRevision : revisionOf(bytes, access));
    reply.insert(QStringLiteral("targets"), targets);
    reply.insert(QStringLiteral("readonly"), access.value(QStringLiteral("readonly")).toBool());
    return reply;
}

// Keeps the newest backups of the file; older ones go.
void pruneBackups(const QString& destination)
{
    const QFileInfo info(destination);
    QDir folder(info.absolutePath());
    // Matches only the exact file name followed by digits and ".bak". The name is escaped, since
    // its dot would otherwise match any character and could draw in another file's backups.
    const QRegularExpression backup(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.(\\d+)\\.bak$"));
    QList<std::pair<qint64, QString>> found;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const auto m = backup.match(name);
        if (m.hasMatch())
            found.append({m.captured(1).toLongLong(), name});
    }
    // By number, newest first, not by name. Digits too long for the number type convert to 0 and
    // so count as the oldest.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = kZuvEditorBackups; i < found.size(); ++i)
        folder.remove(found[i].second);
}

// The first answers of saves and creates by operation id, so that a workstation that repeats a
// save after an uncertain outcome gets that answer and nothing is written twice. Keyed by the
// target file, the operator and the id; the request's digest tells a repeat from a reused id.
class OperationAnswers
{
public:
    struct Answer
    {
        QByteArray digest;
        QJsonObject reply;
    };
    // Held over a look-up, the write and the keeping, so that a repeat arriving while the first
    // is being written waits for its answer.
    std::mutex writing;

    std::optional<Answer> find(const QString& key)
    {
        // Guards the list alone. `writing` is a separate mutex because saveOrCreate() holds it
        // while it calls find() and keep(); a single non-recursive mutex would lock itself out.
        const std::lock_guard lock(m_mutex);
        for (const auto& [k, answer] : m_answers)
            if (k == key)
                return answer;
        return std::nullopt;
    }
    void keep(const QString& key, Answer answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answers.emplace_back(key, std::move(answer));
        // The oldest answer goes first: keeping the 257th drops the 1st, and a repeat of that one
        // is then handled as a new request.
        while (m_answers.size() > kKept)
            m_answers.pop_front();
    }

private:
    static constexpr size_t kKept = 256;
    std::mutex m_mutex;
    std::deque<std::pair<QString, Answer>> m_answers;
};

OperationAnswers& operationAnswers()
{
    static OperationAnswers answers;
    return answers;
}

// Leaves out the operation id, which is part of the key already, and the grant, which may
// therefore differ between a request and its repeat. The action goes in, so a create and a save
// with the same fields do not pass for each other. QJsonObject sorts its keys, so the order in
// which the client sent them does not matter.
QByteArray requestDigest(bool create, QJsonObject body)
{
    body.remove(QStringLiteral("operation_id"));
    body.remove(QStringLiteral("master_grant"));
    body.insert(QStringLiteral("_action"), create ? QStringLiteral("create") : QStringLiteral("save"));
    return QCryptographicHash::hash(QJsonDocument(body).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
}

QJsonObject writeFile(ZuvAplLocal& apl, bool create, const QJsonObject& body, const ZuvEditorCall& server, const QJsonObject& access,
                      const QString& name, const QString& destination);

QJsonObject saveOrCreate(ZuvAplLocal& apl, bool create, const QJsonObject& body, const ZuvEditorCall& server, const QJsonObject& access)
{
    if (access.value(QStringLiteral("readonly")).toBool())
        throw ZuvError(QStringLiteral("Operater ima samo pravo pregleda"));
    const QString name = body.value(QStringLiteral("file")).toString();
    const QString destination = apl.target(name, body.value(QStringLiteral("scope")).toVariant().toString());
    const QJsonValue operation = body.value(QStringLiteral("operation_id"));
    // Without an operation id the request is written directly, with no protection against repeats
    // and without waiting for other saves.
    if (operation.isUndefined() || operation.isNull())
        return writeFile(apl, create, body, server, access, name, destination);
    static const QRegularExpression operationId(QStringLiteral("^[0-9a-f]{32}$"));
    if (!operation.isString() || !operationId.match(operation.toString()).hasMatch())
        throw ZuvError(QStringLiteral("Neispravna oznaka operacije"));
    const QString key = destination + u'\n' + access.value(QStringLiteral("user")).toVariant().toString() + u'\n' + operation.toString();
    const QByteArray digest = requestDigest(create, body);
    // One mutex for the whole process: saves that carry an id run one after another, also for
    // different files and including their calls to the server.
    const std::lock_guard writing(operationAnswers().writing);
    if (const auto first = operationAnswers().find(key)) {
        if (first->digest != digest)
            throw ZuvError(QStringLiteral("Oznaka operacije je već upotrebljena za drugu izmenu"));
        return first->reply;
    }
    const QJsonObject reply = writeFile(apl, create, body, server, access, name, destination);
    // Reached only when writeFile() returns. A failed save leaves no answer behind, so repeating
    // it with the same id tries again.
    operationAnswers().keep(key, {digest, reply});
    return reply;
}

QJsonObject writeFile(ZuvAplLocal& apl, bool create, const QJsonObject& body, const ZuvEditorCall& server, const QJsonObject& access,
                      const QString& name, const QString& destination)
{
    // The state that everything below is judged by: the client's target revision, the encoding,
    // the comparison under the lock and the content of the backup.
    const std::optional<QByteArray> old = zuvFileBytes(destination);
    const QString text = create ? QString() : body.value(QStringLiteral("text")).toString();
    // Done before the lock is taken, so no other saver is refused during the server call. A new
    // file is checked with empty text, whatever text the request holds.
    if (server(QStringLiteral("check"), {{"file", name}, {"text", text}}).value(QStringLiteral("has_errors")).toBool())
        throw ZuvError(QStringLiteral("Ispravite označene sintaksne greške pre čuvanja"));
    const std::optional<QString> opened = apl.exactEditor(name);
    if (create) {
        if (old)
            throw ZuvError(QStringLiteral("Lokalni fajl već postoji"));
    } else {
        apl.checkRevision(body);
        // Checked apart from the opened file, because the two may differ: a program opened at the
        // shared level and saved for the user has a target that may not exist yet. A request
        // without `target_revision` is refused.
        if (!body.contains(QStringLiteral("target_revision")) || !zuvSameRevision(old, body.value(QStringLiteral("target_revision"))))
            throw ZuvError(QStringLiteral("Ciljni fajl je promenjen. Ponovo ga učitajte."));
    }
    // Decides the encoding: the target's own content first, else the file the program was opened
    // from, else none, which means UTF-8. A file of plain ASCII is valid UTF-8 too, so letters
    // added to it are written as UTF-8 and not as CP852.
    const std::optional<QByteArray> reference = old ? old : opened ? zuvFileBytes(*opened) : std::nullopt;
    QByteArray encoded;
    if (!reference || validUtf8(*reference)) {
        // A byte order mark at the start of the reference file is carried over to the new content.
        if (reference && reference->startsWith("\xEF\xBB\xBF"))
            encoded = "\xEF\xBB\xBF";
        encoded += text.toUtf8();
    } else {
        encoded = encode852(text);
    }
    QDir().mkpath(QFileInfo(destination).absolutePath());
    const QByteArray lockName = QFile::encodeName(destination + QStringLiteral(".lock"));
    // The lock is a file of its own beside the target, since the target itself is replaced. A
    // symbolic link under that name makes the open fail. LOCK_NB refuses a second saver at once
    // instead of letting it wait, and closing the descriptor releases the lock.
    const int lock = ::open(lockName.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0)
            ::close(lock);
        throw ZuvError(QStringLiteral("Fajl čuva neko drugi: ") + apl.relative(destination));
    }
    try {
        // `old` was read before the server's check and before the lock. If another saver finished
        // in between, the contents differ now and its work would be overwritten.
        if (zuvFileRevision(zuvFileBytes(destination)) != zuvFileRevision(old))
            throw ZuvError(QStringLiteral("Ciljni fajl je promenjen tokom čuvanja"));
        // The backup under the lock: a save refused there leaves no copy behind, and two savers
        // never prune each other's.
        if (old) {
            // Microseconds since the epoch give each backup its number, which is what
            // pruneBackups() sorts by.
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            zuvReplaceFile(destination + QStringLiteral(".%1.bak").arg(qint64(micros)), *old, QStringLiteral("Rezervna kopija nije upisana: "));
            pruneBackups(destination);
        }
        zuvReplaceFile(destination, encoded, QStringLiteral("Fajl nije upisan: "));
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
    apl.sources().invalidate();
    // Runs after the lock is released and reads the file again, so the client gets the new
    // revisions it needs for its next save.
    return fullReply(apl, destination, server, access);
}

} // namespace

QJsonObject zuvReportEditor(ZuvAplLocal& apl, const QString& action, const QJsonObject& body, const ZuvEditorCall& server,
                            const QJsonObject& access)
{
    const QString name = body.value(QStringLiteral("file")).toString();
    if (action == u"open") {
        // This call only wants to know which file a name leads to. It goes through the sources'
        // own resolution instead of exactEditor() and returns the path without text or revisions.
        if (body.value(QStringLiteral("resolve_call")).toString() == u"SP_IZV") {
            const auto resolved = apl.sources().resolve(name);
            if (!resolved)
                throw ZuvError(QStringLiteral("Lokalni fajl nije pronađen: ") + name);
            return {{"ok", true}, {"file", *resolved}};
        }
        const std::optional<QString> file = apl.exactEditor(name);
        if (!file) {
            // The paths are dropped; the calls matter only if target() throws for the name.
            // Otherwise a missing file is a normal reply that offers the levels where it can be
            // created.
            for (const QString& level : kLevels)
                apl.target(name, level);
            return {{"ok", true}, {"missing", true}, {"file", name}, {"readonly", access.value(QStringLiteral("readonly")).toBool()},
                    {"scopes", QJsonArray{"firm", "user", "shared"}}};
        }
        return fullReply(apl, *file, server, access);
    }
    if (action == u"save" || action == u"create")
        return saveOrCreate(apl, action == u"create", body, server, access);
    throw ZuvError(QStringLiteral("Nepodržana operacija editora: ") + action);
}

} // namespace zuv

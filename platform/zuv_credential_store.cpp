/*
 * Keeps named secrets either in an owner-only JSON file or in the desktop's secret service, behind
 * one process-wide slot. The slot is filled on first use and guarded by a mutex; an override swaps
 * it and later puts the earlier store back. File changes run as load, change and save under a lock
 * file, while reads take no lock and rely on the file being replaced whole. Verified writes are
 * built on the plain read, write and remove of whichever store is in use.
 */
#include "platform/zuv_credential_store.h"

#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace zuv {
namespace {

const QString kStoreFailed = QStringLiteral("Zaštićeno skladište podataka nije dostupno.");
const QString kVerifyFailed = QStringLiteral("Zaštićeno skladište nije sačuvalo podatak ispravno.");

QMutex& systemMutex()
{
    static QMutex mutex;
    return mutex;
}

// An empty slot means that no store has been chosen yet. Hold systemMutex while touching it.
std::unique_ptr<ZuvCredentialStore>& systemSlot()
{
    static std::unique_ptr<ZuvCredentialStore> store;
    return store;
}

} // namespace

void ZuvCredentialStore::writeVerified(const QString& key, const QString& value)
{
    // The old value has to be fetched before the write replaces it, as it is the only copy the
    // rollback can use. An absent entry is rolled back by removal, so a failed first write leaves
    // no key behind.
    const std::optional<QString> previous = read(key);
    write(key, value);
    if (read(key) == value)
        return;
    if (previous)
        write(key, *previous);
    else
        remove(key);
    throw AppError(kVerifyFailed);
}

// The lock keeps two first callers from each making a store. It does not cover later use of the
// returned reference, and a store installed by setSystem is destroyed when its override ends, so
// don't keep the reference past that.
ZuvCredentialStore& ZuvCredentialStore::system()
{
    QMutexLocker lock(&systemMutex());
    auto& slot = systemSlot();
    if (!slot) {
        // The cheap environment test comes first, so the session bus is not contacted when the
        // answer is already known.
        if (!systemIsTheFileStoreAtOnce() && ZuvSecretServiceStore::available())
            slot = std::make_unique<ZuvSecretServiceStore>();
        else
            slot = std::make_unique<ZuvFileCredentialStore>(ZuvFileCredentialStore::defaultPath());
    }
    return *slot;
}

bool ZuvCredentialStore::systemIsTheFileStoreAtOnce()
{
    return qEnvironmentVariable("ZUV_CREDENTIAL_STORE") == QLatin1String("file")
        || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

ZuvScopedOverride ZuvCredentialStore::setSystem(std::unique_ptr<ZuvCredentialStore> store)
{
    QMutexLocker lock(&systemMutex());
    std::unique_ptr<ZuvCredentialStore> before = std::exchange(systemSlot(), std::move(store));
    // Each override restores the store it found, so nested overrides must end in reverse order.
    // Restoring an empty slot makes the next system() call choose again.
    return ZuvScopedOverride([before = std::move(before)]() mutable {
        QMutexLocker lock(&systemMutex());
        systemSlot() = std::move(before);
    });
}

// ---- file store ----

ZuvFileCredentialStore::ZuvFileCredentialStore(QString path)
    : m_path(std::move(path))
{}

QString ZuvFileCredentialStore::defaultPath()
{
    return paths::localAppData() + QStringLiteral("/ZUVWEB/credentials.json");
}

namespace {

QJsonObject loadEntries(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    // A file that exists but cannot be opened must not pass for empty: the next change would then
    // save its own entry over all the others.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(kStoreFailed);
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // A damaged file reads as empty, like an entry that cannot be decrypted; the next write replaces it.
    return doc.isObject() ? doc.object() : QJsonObject();
}

void saveEntries(const QString& path, const QJsonObject& entries)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(kStoreFailed);
    // Restrict before the first byte is written; the rename keeps the mode.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    // The result of write() needs no check of its own, because QSaveFile remembers a write error
    // and commit() then fails, leaving the old file in place.
    if (!file.commit())
        throw AppError(kStoreFailed);
}

// The lock spans load and save. Otherwise two writers could start from the same entries and the
// later save would lose the earlier one's change.
template<typename Change>
void changeEntries(const QString& path, Change change)
{
    // The lock file lives in the same folder, so the folder must exist before locking, not just
    // before saving.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        throw AppError(kStoreFailed);
    QJsonObject entries = loadEntries(path);
    change(entries);
    saveEntries(path, entries);
}

} // namespace

std::optional<QString> ZuvFileCredentialStore::read(const QString& key)
{
    const QJsonObject entries = loadEntries(m_path);
    const QJsonValue value = entries.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

void ZuvFileCredentialStore::write(const QString& key, const QString& value)
{
    changeEntries(m_path, [&](QJsonObject& entries) { entries.insert(key, value); });
}

void ZuvFileCredentialStore::remove(const QString& key)
{
    changeEntries(m_path, [&](QJsonObject& entries) { entries.remove(key); });
}

// ---- secret service ----

namespace {

// The schema name takes part in matching, so renaming it or the "key" attribute would leave
// entries already stored out of reach.
const SecretSchema* schema()
{
    static const SecretSchema kSchema = {
        "rs.zuvweb.Credential", SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &kSchema;
}

} // namespace

bool ZuvSecretServiceStore::available()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!service)
        return false;
    g_object_unref(service);
    return true;
}

std::optional<QString> ZuvSecretServiceStore::read(const QString& key)
{
    GError* error = nullptr;
    const QByteArray k = key.toUtf8();
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "key", k.constData(), nullptr);
    // A null secret without an error is merely a missing entry. With an error the entry is
    // cleared, and if that fails too, remove raises AppError instead of reporting an empty entry.
    if (error) {
        g_error_free(error);
        // An entry that cannot be read back is dropped and counts as empty.
        remove(key);
        return std::nullopt;
    }
    if (!secret)
        return std::nullopt;
    QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

void ZuvSecretServiceStore::write(const QString& key, const QString& value)
{
    GError* error = nullptr;
    const QByteArray k = key.toUtf8();
    const QByteArray label = QByteArrayLiteral("ZUV WEB: ") + k;
    const QByteArray v = value.toUtf8();
    // Storing under a key that already exists updates that item. The attribute list of these calls
    // must end with nullptr.
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), v.constData(),
                                                   nullptr, &error, "key", k.constData(), nullptr);
    if (error)
        g_error_free(error);
    if (!ok)
        throw AppError(kStoreFailed);
}

void ZuvSecretServiceStore::remove(const QString& key)
{
    GError* error = nullptr;
    const QByteArray k = key.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "key", k.constData(), nullptr);
    // Clearing a key that is not there returns false without an error, so the error is tested and
    // such a removal succeeds.
    if (error) {
        g_error_free(error);
        throw AppError(kStoreFailed);
    }
}

} // namespace zuv

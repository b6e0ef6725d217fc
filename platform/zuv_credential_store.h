#pragma once

#include "platform/zuv_scoped_override.h"

#include <QString>
#include <memory>
#include <optional>

namespace zuv {

// The operating system's protected store for tokens, mail passwords and connection secrets: named
// text entries. Failures raise AppError with a text the screens show.
class ZuvCredentialStore
{
public:
    virtual ~ZuvCredentialStore() = default;

    // An entry that cannot be decrypted is deleted and reads as empty.
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Writes, reads back and compares. On a difference the previous value is put back and AppError
    // is raised, so a store that silently lost the write is never trusted.
    void writeVerified(const QString& key, const QString& value);

    // The process-wide store: the desktop's secret service when one runs, else the file store in the
    // user's data folder. ZUV_CREDENTIAL_STORE=file forces the file store (tests, CI).
    static ZuvCredentialStore& system();
    // Whether system() takes the file store without asking anything (forced, or no session bus to
    // ask for a secret service): opening it then costs nothing worth a thread of its own.
    static bool systemIsTheFileStoreAtOnce();
    // Replaces the process-wide store (tests) until the returned override goes, when the store before
    // it comes back; nullptr stands for the default choice.
    static ZuvScopedOverride setSystem(std::unique_ptr<ZuvCredentialStore> store);
};

// Entries in one JSON file readable only by its owner (mode 0600), written atomically and guarded by
// a lock file against a second writer.
class ZuvFileCredentialStore : public ZuvCredentialStore
{
public:
    explicit ZuvFileCredentialStore(QString path);

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    const QString& path() const { return m_path; }
    // <LOCALAPPDATA>/ZUVWEB/credentials.json
    static QString defaultPath();

private:
    QString m_path;
};

// The freedesktop secret service (GNOME Keyring, KWallet) through libsecret.
class ZuvSecretServiceStore : public ZuvCredentialStore
{
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    // True when a session bus runs and answers for the secret service.
    static bool available();
};

} // namespace zuv

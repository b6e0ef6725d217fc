#pragma once

// The workstation's cache of receipt files: the receipt as the server keeps it (XML text or a JSON
// object), checked by its SHA-256 each time it is read, so that a damaged or foreign file is
// fetched again instead of shown.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv {

class FiskFileStore
{
public:
    explicit FiskFileStore(QString folder);

    const QString& folder() const { return m_folder; }

    // Stores the file of a PFR, replacing an earlier one: raw text that begins with "<" as XML
    // (which must parse), else the whole map as JSON. Fails with the text to show.
    void write(const QString& pfr, const QJsonObject& file) const;
    // The stored file, or none when there is no valid one; never fails.
    std::optional<QJsonObject> read(const QString& pfr) const;

    // SHA-256 of the PFR's UTF-8 bytes, 64 lower-case hexadecimal digits.
    static QString key(const QString& pfr);

private:
    QString m_folder;
};

} // namespace zuv

#pragma once

// The tools INI file's [EMAIL] section as text, and the mail link: pure codecs, so that reading,
// rewriting and encoding are tested without files or programs.

#include <QHash>
#include <QString>
#include <QStringList>

namespace zuv {

// The [EMAIL] section: the defaults a sent file's message takes, and whether its folder is opened.
struct AlatiEmailSettings
{
    QString emailMode = QStringLiteral("default_client");
    QString defaultTo;
    QString defaultSubject = QStringLiteral("PDF dokument");
    QString defaultBody = QStringLiteral("U prilogu šaljem PDF dokument.");
    bool openFolderAfterEmail = true;
};

namespace alati_ini {

// The key/value pairs of one section (keys in lower case, the last one wins).
QHash<QString, QString> readSection(const QString& text, const QString& section);
// Backslashes doubled, each line end as "\n"; decode reverses it.
QString encodeValue(const QString& value);
QString decodeValue(const QString& value);
// Empty, "1", "true", "yes" and "da" are true.
bool parseBool(const QString& value);
QString valueOrDefault(const QString& value, const QString& fallback);

AlatiEmailSettings settingsFromText(const QString& text);
// The six lines of the section in their normal form.
QStringList sectionLines(const AlatiEmailSettings& settings);
// The file text with its [EMAIL] section replaced by the lines (or appended after a blank line).
QString replaceSection(const QString& text, const QStringList& lines);

} // namespace alati_ini

// mailto:to?subject=..&body=.., every byte but letters, digits and - . _ ~ percent-encoded.
QString alatiMailtoLink(const QString& to, const QString& subject, const QString& body);

} // namespace zuv

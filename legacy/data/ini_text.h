#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// The line structure of a legacy INI file as T_INI objects read it. Besides the key entries it
// keeps every other line (comments, blank lines, [section] headers) and the original lines of
// each entry, so that writing the file back changes only what the program changed.
class ZuvIniText
{
public:
    struct Item
    {
        bool isEntry = false;
        QString key;      // entries only: text before the first "=", trimmed
        QString value;    // entries only: up to "&=", continuation lines joined
        QString comment;  // entries only: text after "&=", empty when none
        QStringList lines; // the lines of the file this item came from, untouched
    };

    // One entry as the program holds it at write time: origin is the index in items() of the
    // entry it was read from, or -1 for an entry the program added.
    struct Current
    {
        qsizetype origin = -1;
        QString key;
        QString value;
        QString comment;
    };

    // Empty when the text holds a continued value that never ends ("Nezavršen T_INI nastavak reda").
    static std::optional<ZuvIniText> parse(const QString& text);

    const QList<Item>& items() const { return m_items; }

    // One entry line as the legacy writer forms it, without the line break.
    static QString formatEntry(const QString& key, const QString& value, const QString& comment);

    // The new file text: every line that was no entry stays where it was; an entry that is still
    // held and unchanged keeps its original lines, a changed one is rewritten in place, a dropped
    // one disappears; added entries go to the end. Lines end in CR LF.
    // emitted, when given, receives the indices into entries in the order they were written.
    QString write(const QList<Current>& entries, QList<qsizetype>* emitted = nullptr) const;

private:
    QList<Item> m_items;
};

} // namespace zuv

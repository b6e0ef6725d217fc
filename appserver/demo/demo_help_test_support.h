#pragma once

// The demo help index as the tests read it: each topic's canonical id and its title.

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace zuv::test {

// Empty when the index cannot be read; `repeated` gets every id listed more than once.
inline QHash<QString, QString> demoHelpTitles(const QString& folder, QStringList* repeated = nullptr)
{
    QFile index(folder + QStringLiteral("help_index.json"));
    QHash<QString, QString> titles;
    if (!index.open(QIODevice::ReadOnly))
        return titles;
    for (const QJsonValue& t : QJsonDocument::fromJson(index.readAll()).object().value(QStringLiteral("topics")).toArray()) {
        const QString id = t.toObject().value(QStringLiteral("id")).toString();
        if (repeated && titles.contains(id))
            repeated->append(id);
        titles.insert(id, t.toObject().value(QStringLiteral("title")).toString());
    }
    return titles;
}

} // namespace zuv::test

#pragma once

// zuvFinancialDictionarySpecs: the built-in table of the 30 financial code-list entities (their
// titles, tables, record types, keys, parents and children, columns with their formats, rights),
// decoded once at first use and never changed; a reader that needs another title works on a copy.
// The financial page, its output and the code-list factory read it.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

const QJsonObject& zuvFinancialDictionarySpecs();
bool zuvIsFinancialEntity(const QString& entity);
std::optional<QJsonObject> zuvFinancialEntity(const QString& entity);
// The panels a page opened for the entity shows: the entity, then its child, and so on.
QStringList zuvFinancialPanelChain(const QString& entity);

} // namespace zuv

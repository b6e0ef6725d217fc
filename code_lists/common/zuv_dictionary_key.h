#pragma once

#include <QVariantMap>

namespace zuv {

// The code of an existing code-list record never changes; only a row being created (carrying the
// grid's create marker) may have its code typed.
bool zuvDictionaryCodeEditable(const QVariantMap& row);
// Throws AppError "Šifra postojećeg zapisa ne može da se menja." when an existing row's code
// (the field named sifra in any letter case) differs between the row before the edit and the new
// values; nothing when the row is being created or either side has no code.
void zuvRequireUnchangedDictionaryCode(const QVariantMap& before, const QVariantMap& values);

} // namespace zuv

/*
 * Finds a row's code whatever the letter case of its field name and refuses to let it change,
 * unless the row is marked as being created.
 */
#include "code_lists/common/zuv_dictionary_key.h"

#include "platform/app_error.h"

#include <optional>

namespace zuv {

namespace {

std::optional<QVariant> codeOf(const QVariantMap& row)
{
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (it.key().toLower() == u"sifra")
            return it.value();
    }
    return std::nullopt;
}

} // namespace

bool zuvDictionaryCodeEditable(const QVariantMap& row)
{
    const auto it = row.constFind(QStringLiteral("__ZUV_CREATE_MODE"));
    // A marker that is present but null does not count.
    return it != row.constEnd() && it->isValid() && !it->isNull();
}

void zuvRequireUnchangedDictionaryCode(const QVariantMap& before, const QVariantMap& values)
{
    if (zuvDictionaryCodeEditable(before))
        return;
    const auto was = codeOf(before);
    const auto now = codeOf(values);
    // Compared as text, so the number 5 and the string "5" are equal.
    if (was && now && was->toString() != now->toString())
        throw AppError(QStringLiteral("Šifra postojećeg zapisa ne može da se menja."));
}

} // namespace zuv

/*
 * Hands out the repository's shared tables only to a caller whose context key equals the bound
 * one, and can drop that binding.
 */
#include "code_lists/common/zuv_shared_dictionary.h"

#include "app/server/zuv_global_variables.h"

namespace zuv {

QString ZuvSharedDictionary::key(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year)
{
    // The firm's global variables are kept under the same key.
    return ZuvGlobalVariables::key(token, serverUrl, firmId, year);
}

ZuvSharedDictionary::Tables ZuvSharedDictionary::snapshot(const QString& token, const QString& serverUrl,
                                                          const QString& firmId, const QString& year)
{
    auto [bound, tables] = SifarnikRepository::sharedDictionaryView();
    // An empty bound key matches no context, so the caller gets an empty map, just as for another
    // firm or year.
    if (bound.isEmpty() || bound != key(token, serverUrl, firmId, year))
        return {};
    return tables;
}

void ZuvSharedDictionary::reset()
{
    SifarnikRepository::unbindSharedDictionary();
}

} // namespace zuv

// libsecret is opened when the program first asks for the desktop's secret service, not at every
// start. These definitions stand for the functions the credential store calls. Without the library
// each call fails as libsecret fails when no secret service answers: with an error and no service,
// so the store falls back to its file as it does then. The calls that take their attributes as
// arguments build them as libsecret does and hand them to the forms that take a table.

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/zuv_on_demand.h"

#include <cstdarg>

namespace {

template<auto Own, class... A>
auto secret(const char* name, A... arguments)
{
    return zuv::zuvOnDemandForward<Own>(ZUV_SECRET_SONAME, name, arguments...);
}

bool missing(const char* name, GError** error)
{
    if (zuv::zuvOnDemandSymbol(ZUV_SECRET_SONAME, name) != nullptr)
        return false;
    g_set_error_literal(error, g_quark_from_static_string("zuv-secret-library"), 0, ZUV_SECRET_SONAME " cannot be opened");
    return true;
}

// The call `call` of a form that takes its attributes as a table (`name`), with the table built
// from the arguments after the error as libsecret builds it; the empty result without either.
template<class Call>
auto withAttributes(const char* name, const SecretSchema* schema, GError** error, va_list va, Call call)
{
    using Result = decltype(call(static_cast<GHashTable*>(nullptr)));
    if (missing(name, error))
        return Result{};
    GHashTable* attributes = secret<&secret_attributes_buildv>("secret_attributes_buildv", schema, va);
    if (!attributes)
        return Result{};
    const Result result = call(attributes);
    g_hash_table_unref(attributes);
    return result;
}

} // namespace

extern "C" {

SecretService* secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable, GError** error)
{
    if (missing("secret_service_get_sync", error))
        return nullptr;
    return secret<&secret_service_get_sync>("secret_service_get_sync", flags, cancellable, error);
}

gchar* secret_password_lookup_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error, ...)
{
    va_list va;
    va_start(va, error);
    gchar* const password = withAttributes("secret_password_lookupv_sync", schema, error, va, [&](GHashTable* attributes) {
        return secret<&secret_password_lookupv_sync>("secret_password_lookupv_sync", schema, attributes, cancellable, error);
    });
    va_end(va);
    return password;
}

gboolean secret_password_store_sync(const SecretSchema* schema, const gchar* collection, const gchar* label, const gchar* password,
                                    GCancellable* cancellable, GError** error, ...)
{
    va_list va;
    va_start(va, error);
    const gboolean stored = withAttributes("secret_password_storev_sync", schema, error, va, [&](GHashTable* attributes) {
        return secret<&secret_password_storev_sync>("secret_password_storev_sync", schema, attributes, collection, label, password,
                                                    cancellable, error);
    });
    va_end(va);
    return stored;
}

gboolean secret_password_clear_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error, ...)
{
    va_list va;
    va_start(va, error);
    const gboolean cleared = withAttributes("secret_password_clearv_sync", schema, error, va, [&](GHashTable* attributes) {
        return secret<&secret_password_clearv_sync>("secret_password_clearv_sync", schema, attributes, cancellable, error);
    });
    va_end(va);
    return cleared;
}

// Only a password the library returned reaches here.
void secret_password_free(gchar* password)
{
    secret<&secret_password_free>("secret_password_free", password);
}

} // extern "C"

// GObject (with GIO, GModule, libffi, libmount, libblkid and libselinux behind it) is opened when
// the program first reads or writes a mail message or asks the secret service, not at every start.
// These definitions stand for the functions the program calls itself, the ones the type check and
// cast macros of GMime and libsecret expand to among them; GLib stays linked, since Qt uses it.
// Without the library no object of it can exist, so the empty answers are never seen by a caller.

#include "platform/zuv_on_demand.h"

#include <glib-object.h>

namespace {

template<auto Own, class... A>
auto gobject(const char* name, A... arguments)
{
    return zuv::zuvOnDemandForward<Own>(ZUV_GOBJECT_SONAME, name, arguments...);
}

} // namespace

extern "C" {

void g_object_unref(gpointer object)
{
    gobject<&g_object_unref>("g_object_unref", object);
}

GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType type)
{
    return gobject<&g_type_check_instance_cast>("g_type_check_instance_cast", instance, type);
}

gboolean g_type_check_instance_is_a(GTypeInstance* instance, GType type)
{
    return gobject<&g_type_check_instance_is_a>("g_type_check_instance_is_a", instance, type);
}

} // extern "C"

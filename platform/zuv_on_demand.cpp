#include "platform/zuv_on_demand.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace zuv {

namespace {

// Each library as it was opened, null for one that could not be (or was withheld).
struct Opened
{
    std::mutex guard;
    std::map<std::string, void*> handles;
};

Opened& opened()
{
    static Opened libraries;
    return libraries;
}

} // namespace

void* zuvOnDemandSymbol(const char* soname, const char* symbol)
{
    Opened& libraries = opened();
    const std::lock_guard lock(libraries.guard);
    auto [place, isNew] = libraries.handles.try_emplace(soname, nullptr);
    if (isNew)
        place->second = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    return place->second == nullptr ? nullptr : ::dlsym(place->second, symbol);
}

bool zuvOnDemandWithhold(const char* soname)
{
    Opened& libraries = opened();
    const std::lock_guard lock(libraries.guard);
    return libraries.handles.try_emplace(soname, nullptr).second;
}

} // namespace zuv

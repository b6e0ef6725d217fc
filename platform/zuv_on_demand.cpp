#include "platform/zuv_on_demand.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace zuv {

void* zuvOnDemandSymbol(const char* soname, const char* symbol)
{
    static std::mutex guard;
    static std::map<std::string, void*> opened;
    const std::lock_guard lock(guard);
    auto [place, isNew] = opened.try_emplace(soname, nullptr);
    if (isNew)
        place->second = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    return place->second == nullptr ? nullptr : ::dlsym(place->second, symbol);
}

} // namespace zuv

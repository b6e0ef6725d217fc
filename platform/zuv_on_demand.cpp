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

// The library's symbol, the library opened once by the opener its first use brings.
template<class Open>
void* symbolOf(const std::string& library, const char* symbol, Open open)
{
    Opened& libraries = opened();
    const std::lock_guard lock(libraries.guard);
    auto [place, isNew] = libraries.handles.try_emplace(library, nullptr);
    if (isNew)
        place->second = open();
    return place->second == nullptr ? nullptr : ::dlsym(place->second, symbol);
}

// The folder of the shared object (or program) this code was linked into.
std::string ownFolder()
{
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&zuvOwnModuleSymbol), &self) == 0 || self.dli_fname == nullptr)
        return {};
    const std::string path = self.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

void* zuvOnDemandSymbol(const char* soname, const char* symbol)
{
    return symbolOf(soname, symbol, [soname] { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); });
}

bool zuvOnDemandWithhold(const char* soname)
{
    Opened& libraries = opened();
    const std::lock_guard lock(libraries.guard);
    return libraries.handles.try_emplace(soname, nullptr).second;
}

void* zuvOwnModuleSymbol(const char* fileName, const char* symbol)
{
    return symbolOf(std::string("module:").append(fileName), symbol, [fileName]() -> void* {
        // Only a module already in the process is found by its bare name: RTLD_NOLOAD opens nothing.
        if (void* linked = ::dlopen(fileName, RTLD_NOW | RTLD_NOLOAD))
            return linked;
        const std::string folder = ownFolder();
        if (folder.empty())
            return nullptr;
        return ::dlopen((folder + '/' + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    });
}

} // namespace zuv

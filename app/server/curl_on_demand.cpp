// libcurl is loaded when the program first speaks to a server or a mail box, not at every start:
// with the libraries it pulls in (Kerberos, LDAP, SSH, RTMP, ...) it is a quarter of what the
// dynamic loader would otherwise map and bind before the first window. These definitions stand
// for the few functions the program calls and hand each call to the library's own.

#include <curl/curl.h>

#undef curl_easy_setopt
#undef curl_easy_getinfo

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct Curl
{
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easySend)(CURL*, const void*, size_t, size_t*) = nullptr;
    CURLcode (*easyRecv)(CURL*, void*, size_t, size_t*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    bool loaded = false;
};

template<class F>
bool resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

// The library, or one whose functions are all missing when it cannot be loaded: every call then
// fails as libcurl itself fails when it cannot start (no handle, CURLE_FAILED_INIT).
const Curl& curl()
{
    static Curl c;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        c.loaded = resolve(library, "curl_global_init", c.globalInit) && resolve(library, "curl_easy_init", c.easyInit)
                   && resolve(library, "curl_easy_cleanup", c.easyCleanup) && resolve(library, "curl_easy_setopt", c.easySetopt)
                   && resolve(library, "curl_easy_getinfo", c.easyGetinfo) && resolve(library, "curl_easy_perform", c.easyPerform)
                   && resolve(library, "curl_easy_send", c.easySend) && resolve(library, "curl_easy_recv", c.easyRecv)
                   && resolve(library, "curl_easy_strerror", c.easyStrerror) && resolve(library, "curl_slist_append", c.slistAppend)
                   && resolve(library, "curl_slist_free_all", c.slistFreeAll);
    });
    return c;
}

} // namespace

// The declarations are libcurl's, whose last named parameters are enumerations; the compiler's
// va_start finds the arguments after them by the calling convention, not by their type.
#pragma clang diagnostic ignored "-Wvarargs"

extern "C" {

CURLcode curl_global_init(long flags)
{
    return curl().loaded ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    return curl().loaded ? curl().easyInit() : nullptr;
}

void curl_easy_cleanup(CURL* handle)
{
    if (handle != nullptr && curl().loaded)
        curl().easyCleanup(handle);
}

// The one argument after the option is passed on as the type the option's number range gives it,
// as libcurl reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    if (!curl().loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode rc = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = curl().easySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = curl().easySetopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = curl().easySetopt(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        rc = curl().easySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        rc = curl().easySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return rc;
}

// Every piece of information is asked for with a pointer to where it goes.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    if (!curl().loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    const CURLcode rc = curl().easyGetinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return rc;
}

CURLcode curl_easy_perform(CURL* handle)
{
    return curl().loaded ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_send(CURL* handle, const void* buffer, size_t length, size_t* sent)
{
    return curl().loaded ? curl().easySend(handle, buffer, length, sent) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_recv(CURL* handle, void* buffer, size_t length, size_t* received)
{
    return curl().loaded ? curl().easyRecv(handle, buffer, length, received) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    return curl().loaded ? curl().easyStrerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return curl().loaded ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    if (list != nullptr && curl().loaded)
        curl().slistFreeAll(list);
}

} // extern "C"

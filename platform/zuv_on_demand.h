#pragma once

// A library that the first window never calls is opened on its first use, not by the dynamic
// loader at every start. The few functions the program takes from it are defined beside its users
// under the library's own names and hand each call to the library's definition, found here.

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zuv {

// The function `symbol` of the library `soname`, which is opened once (its own symbols kept to
// itself); null when the library or the function is missing, which each caller answers as the
// library answers a call it cannot serve.
void* zuvOnDemandSymbol(const char* soname, const char* symbol);

// Tests: the library counts as missing in this process, as on a machine without it. Only a library
// not yet opened can be withheld (false otherwise), so a test calls it in a fresh process.
bool zuvOnDemandWithhold(const char* soname);

template<class F>
F zuvOnDemand(const char* soname, const char* symbol)
{
    return reinterpret_cast<F>(zuvOnDemandSymbol(soname, symbol));
}

// The body of a definition that stands for the library's function `Own` under its own name: the
// call goes to the library's definition, found on the first call. A missing library or function
// answers with the empty value of the result (null, 0, FALSE; nothing for void), so each caller
// checks first that the library is there where it must say so.
template<auto Own, class... A>
auto zuvOnDemandForward(const char* soname, const char* symbol, A... arguments)
{
    static const auto library = zuvOnDemand<decltype(Own)>(soname, symbol);
    using Result = decltype(library(arguments...));
    if (library == nullptr) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result{};
    }
    return library(arguments...);
}

// The extern "C" function `symbol` of one of the program's own modules (`fileName`, built beside
// libzuv_app.so: the one place that links a heavy C++ library). It is opened from the folder of the
// library this code is part of, never through a search path; a program that links the module
// itself (a test, zuv_server) has it loaded already and takes that one. Null when the module or the
// function is missing, which each caller answers with a message of its own.
void* zuvOwnModuleSymbol(const char* fileName, const char* symbol);

template<class F>
F zuvOwnModule(const char* fileName, const char* symbol)
{
    return reinterpret_cast<F>(zuvOwnModuleSymbol(fileName, symbol));
}

// A member function of a class of the library, callable through the pointer (no virtual call, no
// adjustment of `this`); null when missing.
template<class M>
M zuvOnDemandMember(const char* soname, const char* symbol)
{
    struct Raw
    {
        void* function;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(M) == sizeof(Raw));
    const Raw raw{zuvOnDemandSymbol(soname, symbol), 0};
    M member = nullptr;
    if (raw.function != nullptr)
        std::memcpy(&member, &raw, sizeof member);
    return member;
}

} // namespace zuv

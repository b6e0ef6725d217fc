#pragma once

namespace zuv::bench {

// Runs `routine` after the last benchmark, while the QApplication still stands; routines run in
// the reverse order of their registration. Only programs built with the shared main may call it.
void atBenchmarksEnd(void (*routine)());

// A fixture made on first use and destroyed after the last benchmark. A function-local static
// holding widgets would be destroyed after the QApplication, crash the program at its exit and
// leave its server and data folders behind.
template<class T>
T& benchFixture()
{
    static T* fixture = nullptr;
    if (!fixture) {
        fixture = new T;
        atBenchmarksEnd([] {
            delete fixture;
            fixture = nullptr;
        });
    }
    return *fixture;
}

} // namespace zuv::bench

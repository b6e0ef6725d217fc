// A module of the test program's own, built beside it and never linked into it.

extern "C" __attribute__((visibility("default"))) int zuvTestModuleAnswer()
{
    return 42;
}

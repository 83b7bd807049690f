#pragma once

// For one source file of a program that checks for leaks while the framework's fontconfig
// configuration lives (the framework releases it only when it shuts down). fontconfig keeps a
// pattern's element array at an offset from the pattern rather than by pointer, so the leak
// checker reports the arrays of live patterns, and the values they hold, as leaked.
extern "C"
{
const char* __lsan_default_suppressions();
const char* __lsan_default_options();

const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Keeps the checker's summary of what it suppressed out of the program's output.
const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
}

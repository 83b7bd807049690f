#include "tests/diag/BlockedThread.h"

// Built with frame pointers (see tests/CMakeLists.txt); the barriers and the work after
// each call keep the compiler from merging frames or turning calls into jumps.
extern "C" __attribute__ ((visibility ("default"), noinline)) int kqTestRecurseThenRead (int depth, int fd)
{
    int result;

    if (depth <= 0)
    {
        char c = 0;

        while (::read (fd, &c, 1) < 0 && errno == EINTR) {}

        result = c;
    }
    else
    {
        result = kqTestRecurseThenRead (depth - 1, fd);
    }

    asm volatile ("" ::: "memory");
    return result + 1;
}

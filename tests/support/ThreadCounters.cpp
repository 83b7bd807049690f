// The counting allocation and mutex functions of tests/support/ThreadCounters.h.

#include "tests/support/ThreadCounters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace kqtest::counters
{
// Thread-local, so counts made on other threads never mix into those of the thread that armed its
// counters.
thread_local bool armed = false;
thread_local int allocations = 0;
thread_local int locks = 0;
} // namespace kqtest::counters

namespace
{
using kqtest::counters::armed;
using kqtest::counters::allocations;
using kqtest::counters::locks;

// Called first by every counting allocation entry point below; on a thread that has not armed, it
// adds nothing.
void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}

void countLock() noexcept
{
    if (armed)
        ++locks;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwFunction = int (*) (pthread_rwlock_t*);

template <typename F>
F next (const char* name)
{
    // RTLD_NEXT finds the next definition after this program's own, so each wrapper below reaches
    // the real function rather than itself.
    return reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
}

// Resolved before any test arms counting, so dlsym's own allocations are not counted.
const MutexFunction realMutexLock = next<MutexFunction> ("pthread_mutex_lock");
const MutexFunction realMutexTryLock = next<MutexFunction> ("pthread_mutex_trylock");
const RwFunction realReadLock = next<RwFunction> ("pthread_rwlock_rdlock");
const RwFunction realWriteLock = next<RwFunction> ("pthread_rwlock_wrlock");
} // namespace

extern "C"
{
// The C library's internal allocators, called directly so the replaced malloc family never calls
// back into itself.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

__attribute__ ((visibility ("default"))) void* malloc (size_t n)
{
    countAllocation();
    return __libc_malloc (n);
}

__attribute__ ((visibility ("default"))) void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

__attribute__ ((visibility ("default"))) void* realloc (void* p, size_t n)
{
    countAllocation();
    return __libc_realloc (p, n);
}

// Unlock calls are not wrapped, so the count is of lock entries only.
__attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* m)
{
    countLock();
    return realMutexLock (m);
}

// A trylock counts even when it fails, because counting comes before the real call.
__attribute__ ((visibility ("default"))) int pthread_mutex_trylock (pthread_mutex_t* m)
{
    countLock();
    return realMutexTryLock (m);
}

__attribute__ ((visibility ("default"))) int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    countLock();
    return realReadLock (l);
}

__attribute__ ((visibility ("default"))) int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    countLock();
    return realWriteLock (l);
}
}

void* operator new (std::size_t n)
{
    countAllocation();
    // A zero-size request takes one byte so the call still returns a distinct pointer; a null
    // result throws bad_alloc.
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// The array forms go through the scalar ones, so each still counts once.
void* operator new[] (std::size_t n) { return operator new (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    countAllocation();
    // The nothrow form returns null on failure instead of throwing.
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }
// Deletes free through std::free, matching the __libc_malloc allocations, and are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// Only where the compiler calls sized deletes (clang leaves them off unless asked).
#if defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif

#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TANDRO_MALLOC_HOOKS 1
// From the sanitizers' run-time (declared here: GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {
std::atomic<long> g_allocations{0};
thread_local long t_allocations = 0;
thread_local long t_mallocs = 0;

#ifdef TANDRO_MALLOC_HOOKS
// The sanitizers' allocator sees every malloc, also those of C libraries and of code that
// never calls operator new.
std::atomic<long> g_mallocs{0};
void onMalloc(const volatile void*, std::size_t)
{
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    ++t_mallocs;
}
void onFree(const volatile void*) {}
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
#endif
}

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

// The non-throwing forms too (std::stable_sort's buffer): every new here must pair with the
// deletes below, which free with std::free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tandro_test {

long allocationCount()
{
    return g_allocations.load();
}

long mallocCount()
{
#ifdef TANDRO_MALLOC_HOOKS
    return g_hooksInstalled != 0 ? g_mallocs.load() : -1;
#else
    return -1;
#endif
}

long threadAllocationCount()
{
    return t_allocations;
}

long threadMallocCount()
{
#ifdef TANDRO_MALLOC_HOOKS
    return g_hooksInstalled != 0 ? t_mallocs : -1;
#else
    return -1;
#endif
}

} // namespace tandro_test

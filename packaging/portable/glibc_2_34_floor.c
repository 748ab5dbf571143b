/* Two C library functions that the linked-in GCC 12 runtime would otherwise take from glibc
 * 2.35 and 2.36, raising the portable bundles' floor above glibc 2.34:
 *   arc4random       (2.36) used by libstdc++'s std::random_device;
 *   _dl_find_object  (2.35) used by libgcc's unwinder to find a frame's unwind tables.
 * Defined here, hidden, so the link resolves them inside each binary and never asks the
 * system for them. Only the portable build (TANDRO_PORTABLE) compiles this file. */
#define _GNU_SOURCE
#include <stdint.h>
/* Hidden as declared, so the definitions below stay inside the binary that holds them. */
#pragma GCC visibility push(hidden)
#include <dlfcn.h>
uint32_t arc4random(void);
#pragma GCC visibility pop
#include <link.h>
#include <string.h>
#include <sys/random.h>

uint32_t arc4random(void)
{
    uint32_t value = 0;
    /* getrandom (glibc 2.25) blocks only until the kernel's pool is first seeded. */
    while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) {
    }
    return value;
}

struct object_search {
    uintptr_t address;
    struct dl_find_object* result;
    int found;
};

static int visit_object(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    struct object_search* search = data;
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    void* ehFrame = NULL;
    int holdsAddress = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            if (search->address >= start && search->address < start + segment->p_memsz)
                holdsAddress = 1;
            if (start < low)
                low = start;
            if (start + segment->p_memsz > high)
                high = start + segment->p_memsz;
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            ehFrame = (void*)start;
        }
    }
    if (!holdsAddress)
        return 0;
    memset(search->result, 0, sizeof *search->result);
    search->result->dlfo_map_start = (void*)low;
    search->result->dlfo_map_end = (void*)high;
    search->result->dlfo_eh_frame = ehFrame;
    search->found = 1;
    return 1;
}

/* The same answer as glibc's for what the unwinder reads (map bounds, the PT_GNU_EH_FRAME
 * address), found through dl_iterate_phdr (glibc 2.2.5); the link map is left empty: the
 * unwinder does not read it. */
int _dl_find_object(void* address, struct dl_find_object* result)
{
    struct object_search search = { (uintptr_t)address, result, 0 };
    dl_iterate_phdr(visit_object, &search);
    return search.found ? 0 : -1;
}

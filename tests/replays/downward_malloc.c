/* A stand-in allocator for replay tests, loaded with LD_PRELOAD: blocks come
 * from one big region from its top downwards (each new block below the one
 * before, where glibc's fresh blocks climb), freed blocks go on last-in
 * first-out lists by size. Objects get other addresses in another order,
 * and a game that depends on them plays differently. Slow and wasteful,
 * which is no matter for a short headless replay. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#define REGION (16ull << 30) /* address space only: pages come as touched */
#define ALIGN 64ull          /* room for the header and any alignment new asks */
#define CLASSES 64           /* free lists for sizes up to CLASSES * ALIGN */

struct header {
  size_t size; /* bytes usable after the header */
  size_t moved; /* an over-aligned block inside another: never reused */
};

static char *top, *bottom;
static void *lists[CLASSES];
static atomic_flag lock = ATOMIC_FLAG_INIT;

static void take(void) { while (atomic_flag_test_and_set_explicit(&lock, memory_order_acquire)) {} }
static void give(void) { atomic_flag_clear_explicit(&lock, memory_order_release); }

static size_t rounded(size_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; }

static void *carve(size_t n) { /* under the lock */
  if (!top) {
    void *r = mmap(NULL, REGION, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (r == MAP_FAILED) return NULL;
    bottom = r;
    top = bottom + REGION;
  }
  size_t cls = n / ALIGN;
  if (cls < CLASSES && lists[cls]) {
    void *block = lists[cls];
    lists[cls] = *(void **)block;
    return block;
  }
  if ((size_t)(top - bottom) < n + ALIGN) return NULL;
  top -= n + ALIGN;
  struct header *h = (struct header *)(top + ALIGN - sizeof(struct header));
  h->size = n;
  h->moved = 0;
  return top + ALIGN;
}

static struct header *head_of(void *p) { return (struct header *)((char *)p - sizeof(struct header)); }

static void *block(size_t n) {
  take();
  void *p = carve(rounded(n ? n : 1));
  give();
  if (!p) errno = ENOMEM;
  return p;
}

void *malloc(size_t n) { return block(n); }

void free(void *p) {
  if (!p) return;
  size_t cls = head_of(p)->size / ALIGN;
  if (cls >= CLASSES || head_of(p)->moved) return; /* large blocks are not reused */
  take();
  *(void **)p = lists[cls];
  lists[cls] = p;
  give();
}

void *calloc(size_t count, size_t n) {
  if (n && count > SIZE_MAX / n) return errno = ENOMEM, NULL;
  void *p = block(count * n); /* not malloc: the compiler would make malloc + memset a calloc */
  if (p) memset(p, 0, count * n);
  return p;
}

void *realloc(void *p, size_t n) {
  if (!p) return malloc(n);
  if (n == 0) return free(p), NULL;
  size_t had = head_of(p)->size;
  if (n <= had) return p;
  void *q = malloc(n);
  if (q) memcpy(q, p, had), free(p);
  return q;
}

void *aligned_alloc(size_t align, size_t n) {
  if (align <= ALIGN) return malloc(n);
  /* Over-aligned: a plain block with room to move up to the alignment. */
  char *raw = malloc(n + align);
  if (!raw) return NULL;
  char *p = (char *)(((uintptr_t)raw + align - 1) / align * align);
  if (p != raw) {
    head_of(p)->size = n;
    head_of(p)->moved = 1;
  }
  return p;
}

int posix_memalign(void **out, size_t align, size_t n) {
  void *p = aligned_alloc(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void *memalign(size_t align, size_t n) { return aligned_alloc(align, n); }
void *valloc(size_t n) { return aligned_alloc(4096, n); }
void *pvalloc(size_t n) { return aligned_alloc(4096, (n + 4095) / 4096 * 4096); }
size_t malloc_usable_size(void *p) { return p ? head_of(p)->size : 0; }

/*
 * Counts the allocations, locks and system calls a thread makes while it is inside a
 * RealtimeGuard::Scope. The program defines functions such as malloc, pthread_mutex_lock and write
 * itself, so calls from a loaded plug-in bind to these wrappers; each one notes the call and
 * passes it on to the C library. The counts and the first caller of each kind are shared by all
 * threads, while the scope depth belongs to one thread. A test calls reset, runs code inside a
 * Scope and calls read after it. Sanitizer builds count allocations through hooks instead, and
 * ThreadSanitizer builds leave out the lock and system-call wrappers.
 */
#include "tools/validate/RealtimeGuard.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/core/Sanitizers.h"

// C linkage gives the wrapper the exact symbol name of the library function, and default
// visibility lets the dynamic linker bind other modules' calls to it even when the build hides
// symbols.
#define GUARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A depth and not a flag, so that leaving an inner scope does not end the outer one. Being per
// thread, it leaves out what other threads do meanwhile.
thread_local int t_depth = 0;
// Zero from the start without a constructor, which matters because malloc is called before
// constructors run.
std::atomic<uint64_t> g_calls[RealtimeGuard::kKindCount];
// The first noted call of a kind. A null name means none is recorded; names are string literals,
// so the pointer stays valid.
struct FirstCall {
    std::atomic<const char*> name{nullptr};
    std::atomic<void*> caller{nullptr};
};
FirstCall g_first[RealtimeGuard::kKindCount];

// Runs inside malloc and the lock functions, so it must not allocate, lock or print: it touches
// only atomics.
inline void note(RealtimeGuard::Kind kind, const char* name, void* caller) {
    if (t_depth <= 0) return;
    // fetch_add returns the old count, so just one thread sees 0 and records its call, even when
    // two arrive together.
    if (g_calls[kind].fetch_add(1, std::memory_order_relaxed) == 0) {
        g_first[kind].caller.store(caller, std::memory_order_relaxed);
        // The name is stored last, with release, so that a reader who sees it through the acquire
        // load in read also sees the caller.
        g_first[kind].name.store(name, std::memory_order_release);
    }
}

// A macro, so that the return address is taken in the wrapper itself and points into the code that
// called it.
#define NOTE(kind, name) note(RealtimeGuard::kind, name, __builtin_return_address(0))

// Where a call came from: module and function, demangled.
std::string describeCaller(void* address) {
    // dladdr knows only symbols in the dynamic table, so a static function shows up as the nearest
    // exported one before it or without a name.
    Dl_info info;
    if (!address || !dladdr(address, &info)) return "an unknown place";
    std::string where = info.dli_fname ? info.dli_fname : "?";
    // Keeps the file name only: "/opt/plugins/Synth.so" becomes "Synth.so".
    const size_t slash = where.rfind('/');
    if (slash != std::string::npos) where = where.substr(slash + 1);
    if (info.dli_sname) {
        int status = 0;
        // Plain C names do not demangle; the status is then not 0 and the raw name is used. The
        // returned text comes from malloc, hence the free below.
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        where += std::string(": ") + (status == 0 && demangled ? demangled : info.dli_sname);
        std::free(demangled);
    }
    return where;
}

}  // namespace

namespace RealtimeGuard {

// A Scope must be destroyed on the thread that made it, or both threads' depths are left wrong.
Scope::Scope() { ++t_depth; }
Scope::~Scope() { --t_depth; }

// Call it while no thread is inside a Scope: the fields are cleared one by one, and a call noted
// in between could keep its count but lose its name.
void reset() {
    for (int k = 0; k < kKindCount; ++k) {
        g_calls[k].store(0);
        g_first[k].name.store(nullptr);
        g_first[k].caller.store(nullptr);
    }
}

// Builds strings and so allocates; inside a Scope it would count its own work. Addresses are
// turned into names here, not when the call is noted, for the same reason.
Counts read() {
    Counts counts;
    for (int k = 0; k < kKindCount; ++k) {
        counts.calls[k] = g_calls[k].load();
        if (const char* name = g_first[k].name.load(std::memory_order_acquire))
            counts.first[k] = std::string(name) + " from " + describeCaller(g_first[k].caller.load());
    }
    return counts;
}

// Tells a test whether a count of zero means anything in this build. why is set only when the
// answer is false.
bool canWatch(Kind kind, std::string& why) {
#if defined(ZARVO_THREAD_SANITIZED)
    if (kind != kAllocation) {
        why = "ThreadSanitizer owns the lock and system-call functions in this build";
        return false;
    }
#endif
    (void)kind;
    (void)why;
    return true;
}

}  // namespace RealtimeGuard

// ---- allocation ------------------------------------------------------------------------

#if defined(ZARVO_SANITIZED)
// The sanitizer owns malloc; it reports every allocation and release through these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
// The sanitizer runtime calls this for each allocation, so calloc and operator new are also listed
// as "malloc", and the recorded caller is the runtime.
void mallocHook(const volatile void*, size_t) { NOTE(kAllocation, "malloc"); }
// Releasing null does no work and is not counted, as in the free wrapper below.
void freeHook(const volatile void* p) {
    if (p) NOTE(kAllocation, "free");
}
// Runs as the program is loaded, before main.
__attribute__((constructor)) void installHooks() { __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook); }
}  // namespace
#else
extern "C" {
// The C library's own entry points, linked directly. Looking them up with dlsym could allocate and
// so come back into the wrapper being set up.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

GUARD_EXPORT void* malloc(size_t size) {
    NOTE(kAllocation, "malloc");
    return __libc_malloc(size);
}
// free(nullptr) is a no-op, so it leaves no note.
GUARD_EXPORT void free(void* p) {
    if (p) NOTE(kAllocation, "free");
    __libc_free(p);
}
GUARD_EXPORT void* calloc(size_t n, size_t size) {
    NOTE(kAllocation, "calloc");
    return __libc_calloc(n, size);
}
// Noted once per call, whether the block grows in place or moves.
GUARD_EXPORT void* realloc(void* p, size_t size) {
    NOTE(kAllocation, "realloc");
    return __libc_realloc(p, size);
}
GUARD_EXPORT void* memalign(size_t alignment, size_t size) {
    NOTE(kAllocation, "memalign");
    return __libc_memalign(alignment, size);
}
// Shares the memalign entry point of the C library but is noted under its own name.
GUARD_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    NOTE(kAllocation, "aligned_alloc");
    return __libc_memalign(alignment, size);
}
GUARD_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
    NOTE(kAllocation, "posix_memalign");
    // The alignment must be a power of two and at least the size of a pointer: 64 & 63 is 0 and
    // passes, 24 & 23 is 16 and is refused. Errors are returned as the result, and *out is then
    // left alone.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1))) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
GUARD_EXPORT void* valloc(size_t size) {
    NOTE(kAllocation, "valloc");
    return __libc_valloc(size);
}
GUARD_EXPORT void* pvalloc(size_t size) {
    NOTE(kAllocation, "pvalloc");
    return __libc_pvalloc(size);
}

// operator new and delete reach malloc and free above, which count them.
__attribute__((visibility("default"))) void* operator new(size_t size) {
    // Zero bytes are raised to one, since new must return a non-null pointer where malloc(0) may
    // return null.
    if (void* p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((visibility("default"))) void* operator new[](size_t size) { return operator new(size); }
// The nothrow forms hand malloc's null back to the caller instead of throwing.
__attribute__((visibility("default"))) void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
__attribute__((visibility("default"))) void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept { free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept { free(p); }
// The size is not needed, as free finds it from the block.
__attribute__((visibility("default"))) void operator delete(void* p, size_t) noexcept { free(p); }
__attribute__((visibility("default"))) void operator delete[](void* p, size_t) noexcept { free(p); }
#endif

// ---- locks and system calls --------------------------------------------------------------

#if !defined(ZARVO_THREAD_SANITIZED)
namespace {

// Looks a function up once and keeps it in slot. RTLD_NEXT searches the modules after this one; an
// ordinary lookup would find the wrapper here, which would then call itself without end.
template <typename F>
F real(F& slot, const char* name) {
    if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}

// REAL(write) becomes real(real_write, "write"), so each pointer must be named real_ plus the
// exact function name.
#define REAL(name) real(real_##name, #name)

// All null until resolveAll runs. A wrapper called earlier, from another constructor for instance,
// fills its own pointer through REAL.
int (*real_pthread_mutex_lock)(pthread_mutex_t*);
int (*real_pthread_mutex_trylock)(pthread_mutex_t*);
int (*real_pthread_rwlock_rdlock)(pthread_rwlock_t*);
int (*real_pthread_rwlock_wrlock)(pthread_rwlock_t*);
int (*real_pthread_spin_lock)(pthread_spinlock_t*);
int (*real_pthread_cond_wait)(pthread_cond_t*, pthread_mutex_t*);
int (*real_pthread_cond_timedwait)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
int (*real_pthread_cond_clockwait)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
int (*real_pthread_mutex_timedlock)(pthread_mutex_t*, const timespec*);
int (*real_pthread_mutex_clocklock)(pthread_mutex_t*, clockid_t, const timespec*);
int (*real_pthread_rwlock_timedrdlock)(pthread_rwlock_t*, const timespec*);
int (*real_pthread_rwlock_timedwrlock)(pthread_rwlock_t*, const timespec*);
int (*real_sem_wait)(sem_t*);
int (*real_sem_timedwait)(sem_t*, const timespec*);
int (*real_sem_clockwait)(sem_t*, clockid_t, const timespec*);
ssize_t (*real_write)(int, const void*, size_t);
ssize_t (*real_read)(int, void*, size_t);
int (*real_open)(const char*, int, ...);
int (*real_open64)(const char*, int, ...);
int (*real_openat)(int, const char*, int, ...);
int (*real_close)(int);
FILE* (*real_fopen)(const char*, const char*);
FILE* (*real_fopen64)(const char*, const char*);
size_t (*real_fwrite)(const void*, size_t, size_t, FILE*);
int (*real_fputs)(const char*, FILE*);
int (*real_puts)(const char*);
// The va_list forms stand in for fprintf and printf too, because variable arguments cannot be
// passed on to another variadic function.
int (*real_vfprintf)(FILE*, const char*, va_list);
int (*real_vprintf)(const char*, va_list);
// What code built with _FORTIFY_SOURCE (as distributions build plug-ins) calls instead.
int (*real___vfprintf_chk)(FILE*, int, const char*, va_list);
int (*real___vprintf_chk)(int, const char*, va_list);
int (*real_fputc)(int, FILE*);
int (*real_putc)(int, FILE*);
int (*real_putchar)(int);
int (*real_fflush)(FILE*);
int (*real_nanosleep)(const timespec*, timespec*);
int (*real_clock_nanosleep)(clockid_t, int, const timespec*, timespec*);
int (*real_usleep)(useconds_t);
unsigned (*real_sleep)(unsigned);
int (*real_sched_yield)();
void* (*real_mmap)(void*, size_t, int, int, int, off_t);
int (*real_munmap)(void*, size_t);

// Resolved before any plug-in runs, so no lookup happens on an audio thread.
__attribute__((constructor)) void resolveAll() {
    // A new wrapper needs its line here as well; without it the first call, perhaps in a Scope,
    // would do the lookup.
    REAL(pthread_mutex_lock);
    REAL(pthread_mutex_trylock);
    REAL(pthread_rwlock_rdlock);
    REAL(pthread_rwlock_wrlock);
    REAL(pthread_spin_lock);
    REAL(pthread_cond_wait);
    REAL(pthread_cond_timedwait);
    REAL(pthread_cond_clockwait);
    REAL(pthread_mutex_timedlock);
    REAL(pthread_mutex_clocklock);
    REAL(pthread_rwlock_timedrdlock);
    REAL(pthread_rwlock_timedwrlock);
    REAL(sem_wait);
    REAL(sem_timedwait);
    REAL(sem_clockwait);
    REAL(write);
    REAL(read);
    REAL(open);
    REAL(open64);
    REAL(openat);
    REAL(close);
    REAL(fopen);
    REAL(fopen64);
    REAL(fwrite);
    REAL(fputs);
    REAL(puts);
    REAL(vfprintf);
    REAL(vprintf);
    REAL(__vfprintf_chk);
    REAL(__vprintf_chk);
    REAL(fputc);
    REAL(putc);
    REAL(putchar);
    REAL(fflush);
    REAL(nanosleep);
    REAL(clock_nanosleep);
    REAL(usleep);
    REAL(sleep);
    REAL(sched_yield);
    REAL(mmap);
    REAL(munmap);
}

}  // namespace

// Counts the call, not the wait: a free mutex is noted just like a contended one.
GUARD_EXPORT int pthread_mutex_lock(pthread_mutex_t* m) {
    NOTE(kLock, "pthread_mutex_lock");
    return REAL(pthread_mutex_lock)(m);
}
// Has a kind of its own because it never waits, so a test can judge it apart from the real locks.
GUARD_EXPORT int pthread_mutex_trylock(pthread_mutex_t* m) {
    NOTE(kTryLock, "pthread_mutex_trylock");
    return REAL(pthread_mutex_trylock)(m);
}
GUARD_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    NOTE(kLock, "pthread_rwlock_rdlock");
    return REAL(pthread_rwlock_rdlock)(l);
}
GUARD_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    NOTE(kLock, "pthread_rwlock_wrlock");
    return REAL(pthread_rwlock_wrlock)(l);
}
GUARD_EXPORT int pthread_spin_lock(pthread_spinlock_t* l) {
    NOTE(kLock, "pthread_spin_lock");
    return REAL(pthread_spin_lock)(l);
}
// Noted as a lock: the thread sleeps until it is signalled and then has to get the mutex back.
GUARD_EXPORT int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    NOTE(kLock, "pthread_cond_wait");
    return REAL(pthread_cond_wait)(c, m);
}
GUARD_EXPORT int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
    NOTE(kLock, "pthread_cond_timedwait");
    return REAL(pthread_cond_timedwait)(c, m, t);
}
GUARD_EXPORT int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t) {
    NOTE(kLock, "pthread_cond_clockwait");
    return REAL(pthread_cond_clockwait)(c, m, clock, t);
}
// A time limit bounds the wait but does not remove it, so the timed forms count as locks too.
GUARD_EXPORT int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) {
    NOTE(kLock, "pthread_mutex_timedlock");
    return REAL(pthread_mutex_timedlock)(m, t);
}
GUARD_EXPORT int pthread_mutex_clocklock(pthread_mutex_t* m, clockid_t clock, const timespec* t) {
    NOTE(kLock, "pthread_mutex_clocklock");
    return REAL(pthread_mutex_clocklock)(m, clock, t);
}
GUARD_EXPORT int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* t) {
    NOTE(kLock, "pthread_rwlock_timedrdlock");
    return REAL(pthread_rwlock_timedrdlock)(l, t);
}
GUARD_EXPORT int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* t) {
    NOTE(kLock, "pthread_rwlock_timedwrlock");
    return REAL(pthread_rwlock_timedwrlock)(l, t);
}
// Waiting on a semaphore can block like a mutex and shares its kind.
GUARD_EXPORT int sem_wait(sem_t* s) {
    NOTE(kLock, "sem_wait");
    return REAL(sem_wait)(s);
}
GUARD_EXPORT int sem_timedwait(sem_t* s, const timespec* t) {
    NOTE(kLock, "sem_timedwait");
    return REAL(sem_timedwait)(s, t);
}
GUARD_EXPORT int sem_clockwait(sem_t* s, clockid_t clock, const timespec* t) {
    NOTE(kLock, "sem_clockwait");
    return REAL(sem_clockwait)(s, clock, t);
}

// Calls the C library makes within itself do not pass through here, so a buffered fwrite that
// reaches the kernel is noted as fwrite alone. This is why the stdio functions below have wrappers
// of their own.
GUARD_EXPORT ssize_t write(int fd, const void* data, size_t size) {
    NOTE(kSystemCall, "write");
    return REAL(write)(fd, data, size);
}
GUARD_EXPORT ssize_t read(int fd, void* data, size_t size) {
    NOTE(kSystemCall, "read");
    return REAL(read)(fd, data, size);
}
GUARD_EXPORT int open(const char* path, int flags, ...) {
    NOTE(kSystemCall, "open");
    va_list args;
    va_start(args, flags);
    // Callers pass a mode only when a file may be created, and reading an argument that was not
    // passed is undefined; open(path, O_RDONLY) therefore forwards 0.
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return REAL(open)(path, flags, mode);
}
GUARD_EXPORT int open64(const char* path, int flags, ...) {
    NOTE(kSystemCall, "open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return REAL(open64)(path, flags, mode);
}
GUARD_EXPORT int openat(int dir, const char* path, int flags, ...) {
    NOTE(kSystemCall, "openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return REAL(openat)(dir, path, flags, mode);
}
GUARD_EXPORT int close(int fd) {
    NOTE(kSystemCall, "close");
    return REAL(close)(fd);
}
// Also allocates its FILE inside the C library, but is noted here as a system call.
GUARD_EXPORT FILE* fopen(const char* path, const char* mode) {
    NOTE(kSystemCall, "fopen");
    return REAL(fopen)(path, mode);
}
GUARD_EXPORT FILE* fopen64(const char* path, const char* mode) {
    NOTE(kSystemCall, "fopen64");
    return REAL(fopen64)(path, mode);
}
// Counted even when the data only reaches the buffer, as any such call may flush it.
GUARD_EXPORT size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    NOTE(kSystemCall, "fwrite");
    return REAL(fwrite)(data, size, count, f);
}
GUARD_EXPORT int fputs(const char* text, FILE* f) {
    NOTE(kSystemCall, "fputs");
    return REAL(fputs)(text, f);
}
GUARD_EXPORT int puts(const char* text) {
    NOTE(kSystemCall, "puts");
    return REAL(puts)(text);
}
GUARD_EXPORT int vfprintf(FILE* f, const char* format, va_list args) {
    NOTE(kSystemCall, "vfprintf");
    return REAL(vfprintf)(f, format, args);
}
// Optimised builds see glibc's inline definitions of vprintf and putchar, which clang will not
// let a second definition replace: these two take other names in C++ and the C library's
// names as their symbols.
GUARD_EXPORT int guardVprintf(const char* format, va_list args) __asm__("vprintf");
// The assembler name must be given on a declaration before the definition, which then takes the
// symbol putchar.
GUARD_EXPORT int guardPutchar(int c) __asm__("putchar");

GUARD_EXPORT int guardVprintf(const char* format, va_list args) {
    NOTE(kSystemCall, "vprintf");
    return REAL(vprintf)(format, args);
}
// Calls the library's vfprintf directly and not the wrapper above, so one fprintf is noted once,
// under its own name.
GUARD_EXPORT int fprintf(FILE* f, const char* format, ...) {
    NOTE(kSystemCall, "fprintf");
    va_list args;
    va_start(args, format);
    const int n = REAL(vfprintf)(f, format, args);
    va_end(args);
    return n;
}
GUARD_EXPORT int printf(const char* format, ...) {
    NOTE(kSystemCall, "printf");
    va_list args;
    va_start(args, format);
    const int n = REAL(vprintf)(format, args);
    va_end(args);
    return n;
}
// flag is the checking level that fortified code passes; it goes on unchanged, so the library's
// checks still apply.
GUARD_EXPORT int __fprintf_chk(FILE* f, int flag, const char* format, ...) {
    NOTE(kSystemCall, "__fprintf_chk");
    va_list args;
    va_start(args, format);
    const int n = REAL(__vfprintf_chk)(f, flag, format, args);
    va_end(args);
    return n;
}
GUARD_EXPORT int __printf_chk(int flag, const char* format, ...) {
    NOTE(kSystemCall, "__printf_chk");
    va_list args;
    va_start(args, format);
    const int n = REAL(__vprintf_chk)(flag, format, args);
    va_end(args);
    return n;
}
GUARD_EXPORT int __vfprintf_chk(FILE* f, int flag, const char* format, va_list args) {
    NOTE(kSystemCall, "__vfprintf_chk");
    return REAL(__vfprintf_chk)(f, flag, format, args);
}
GUARD_EXPORT int __vprintf_chk(int flag, const char* format, va_list args) {
    NOTE(kSystemCall, "__vprintf_chk");
    return REAL(__vprintf_chk)(flag, format, args);
}
// A single character may still take the stream's lock and flush its buffer.
GUARD_EXPORT int fputc(int c, FILE* f) {
    NOTE(kSystemCall, "fputc");
    return REAL(fputc)(c, f);
}
GUARD_EXPORT int putc(int c, FILE* f) {
    NOTE(kSystemCall, "putc");
    return REAL(putc)(c, f);
}
GUARD_EXPORT int guardPutchar(int c) {
    NOTE(kSystemCall, "putchar");
    return REAL(putchar)(c);
}
GUARD_EXPORT int fflush(FILE* f) {
    NOTE(kSystemCall, "fflush");
    return REAL(fflush)(f);
}
// The sleeping functions give up the processor for at least the time asked, which an audio block
// cannot afford.
GUARD_EXPORT int nanosleep(const timespec* t, timespec* rest) {
    NOTE(kSystemCall, "nanosleep");
    return REAL(nanosleep)(t, rest);
}
GUARD_EXPORT int clock_nanosleep(clockid_t clock, int flags, const timespec* t, timespec* rest) {
    NOTE(kSystemCall, "clock_nanosleep");
    return REAL(clock_nanosleep)(clock, flags, t, rest);
}
GUARD_EXPORT int usleep(useconds_t micros) {
    NOTE(kSystemCall, "usleep");
    return REAL(usleep)(micros);
}
GUARD_EXPORT unsigned sleep(unsigned seconds) {
    NOTE(kSystemCall, "sleep");
    return REAL(sleep)(seconds);
}
// Returns without a set delay, but lets the scheduler run other threads first.
GUARD_EXPORT int sched_yield() {
    NOTE(kSystemCall, "sched_yield");
    return REAL(sched_yield)();
}
// Notes direct mappings only; those malloc makes for large blocks stay inside the C library and
// appear as allocations.
GUARD_EXPORT void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
    NOTE(kSystemCall, "mmap");
    return REAL(mmap)(address, size, protection, flags, fd, offset);
}
GUARD_EXPORT int munmap(void* address, size_t size) {
    NOTE(kSystemCall, "munmap");
    return REAL(munmap)(address, size);
}
#endif

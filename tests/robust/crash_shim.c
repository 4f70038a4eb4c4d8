/* Preloaded into the program by the crash-point test: counts every write, fsync, close and rename
 * that touches the data directory and ends the process just before the one the test names, the way
 * a power cut or a kill would leave the files. In counting mode it only lists the calls and keeps a
 * copy of each settings file that a rename put in place. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxFd = 4096, kCrashStatus = 86 };

static char gDir[1024];
static size_t gDirLen;
static long gCrashAt;          /* 0: count only */
static atomic_long gCount;     /* calls counted so far */
static atomic_long gSnapshots; /* settings files seen renamed into place */
static int gLogFd = -1;        /* the list of calls, one a line */
static char gSnapDir[1024];
static unsigned char gTracked[kMaxFd];
/* A rename and the copy of the file it put in place happen under this lock, and so does every
 * end: the list of states kept never misses one that reached the disk. */
static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

static int (*realOpen)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static ssize_t (*realWrite)(int, const void*, size_t);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realClose)(int);
static int (*realRename)(const char*, const char*);
static int (*realRenameat)(int, const char*, int, const char*);

static void init(void) {
    static int done;
    if (done) return;
    done = 1;
    realOpen = dlsym(RTLD_NEXT, "open");
    realOpenat = dlsym(RTLD_NEXT, "openat");
    realWrite = dlsym(RTLD_NEXT, "write");
    realFsync = dlsym(RTLD_NEXT, "fsync");
    realFdatasync = dlsym(RTLD_NEXT, "fdatasync");
    realClose = dlsym(RTLD_NEXT, "close");
    realRename = dlsym(RTLD_NEXT, "rename");
    realRenameat = dlsym(RTLD_NEXT, "renameat");
    const char* dir = getenv("TILVANE_CRASH_DIR");
    if (dir && *dir) {
        snprintf(gDir, sizeof gDir, "%s", dir);
        gDirLen = strlen(gDir);
        while (gDirLen > 1 && gDir[gDirLen - 1] == '/') gDir[--gDirLen] = 0;
    }
    const char* at = getenv("TILVANE_CRASH_AT");
    gCrashAt = at ? atol(at) : 0;
    const char* log = getenv("TILVANE_CRASH_LOG");
    if (log && *log) gLogFd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const char* snaps = getenv("TILVANE_CRASH_SNAPSHOTS");
    if (snaps && *snaps) snprintf(gSnapDir, sizeof gSnapDir, "%s", snaps);
}

static int inDir(const char* path) {
    return gDirLen > 0 && path && strncmp(path, gDir, gDirLen) == 0 &&
           (path[gDirLen] == '/' || path[gDirLen] == 0);
}

/* One counted call: listed, and the end of the process when it is the one named. The caller holds
 * gLock. */
static void countedLocked(const char* what, const char* path) {
    const long n = atomic_fetch_add(&gCount, 1) + 1;
    if (gCrashAt > 0 && n >= gCrashAt) _exit(kCrashStatus);
    if (gLogFd >= 0) {
        char line[1200];
        const int len = snprintf(line, sizeof line, "%ld %s %ld %s\n", n, what,
                                 (long)atomic_load(&gSnapshots), path ? path : "");
        if (len > 0) realWrite(gLogFd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
    }
}

static void counted(const char* what, const char* path) {
    pthread_mutex_lock(&gLock);
    countedLocked(what, path);
    pthread_mutex_unlock(&gLock);
}

static void track(int fd, const char* path) {
    if (fd >= 0 && fd < kMaxFd) gTracked[fd] = inDir(path) ? 1 : 0;
}

static int tracked(int fd) {
    return fd >= 0 && fd < kMaxFd && gTracked[fd];
}

static void copySnapshot(const char* path) {
    if (!gSnapDir[0]) return;
    const long n = atomic_load(&gSnapshots);
    char target[1200];
    snprintf(target, sizeof target, "%s/%ld.json", gSnapDir, n);
    const int in = realOpen(path, O_RDONLY | O_CLOEXEC);
    const int out = realOpen(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buf[65536];
    ssize_t got;
    while (in >= 0 && out >= 0 && (got = read(in, buf, sizeof buf)) > 0) realWrite(out, buf, (size_t)got);
    if (in >= 0) realClose(in);
    if (out >= 0) realClose(out);
}

static int endsWithSettings(const char* path) {
    const char* name = "/settings.json";
    const size_t n = strlen(path), m = strlen(name);
    return n >= m && strcmp(path + n - m, name) == 0;
}

int open(const char* path, int flags, ...) {
    init();
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    const int fd = realOpen(path, flags, mode);
    track(fd, path);
    return fd;
}
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...) {
    init();
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    const int fd = realOpenat(dirfd, path, flags, mode);
    track(fd, path);
    return fd;
}
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

ssize_t write(int fd, const void* buf, size_t n) {
    init();
    if (tracked(fd)) counted("write", "");
    return realWrite(fd, buf, n);
}

int fsync(int fd) {
    init();
    if (tracked(fd)) counted("fsync", "");
    return realFsync(fd);
}

int fdatasync(int fd) {
    init();
    if (tracked(fd)) counted("fdatasync", "");
    return realFdatasync(fd);
}

int close(int fd) {
    init();
    if (tracked(fd)) {
        counted("close", "");
        gTracked[fd] = 0;
    }
    return realClose(fd);
}

static int afterRename(int result, const char* to) {
    if (result == 0 && endsWithSettings(to)) {
        copySnapshot(to);
        atomic_fetch_add(&gSnapshots, 1);
    }
    return result;
}

int rename(const char* from, const char* to) {
    init();
    const int ours = inDir(from) || inDir(to);
    if (!ours) return realRename(from, to);
    pthread_mutex_lock(&gLock);
    countedLocked("rename", to);
    const int r = afterRename(realRename(from, to), to);
    pthread_mutex_unlock(&gLock);
    return r;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    init();
    const int ours = inDir(from) || inDir(to);
    if (!ours) return realRenameat(fromDir, from, toDir, to);
    pthread_mutex_lock(&gLock);
    countedLocked("rename", to);
    const int r = afterRename(realRenameat(fromDir, from, toDir, to), to);
    pthread_mutex_unlock(&gLock);
    return r;
}

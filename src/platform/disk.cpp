/*
 * Wraps unlink, rmdir, stat, directory reading and realpath for callers that hold EUC-JP names.
 * Each path is converted to a UTF-8 copy for the system call and that copy is freed afterwards,
 * while names coming back are converted to EUC-JP and handed to the caller to free. Deleting and
 * stat calls end in one shared step that prints a failure and leaves its number in errno, where
 * the getter at the end reads it.
 */
#include "platform/disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/textcode.h"

namespace {

constexpr int kListGrow = 128;

// Ends the process on null, so callers use the result unchecked and may assign a realloc straight
// over the old pointer.
void *MustAlloc(void *p, const char *who = "Disk_ListDir") {
    if (!p) {
        ZorPrint("%s allocate memory Miss!!\n", who);
        exit(1);
    }
    return p;
}

// malloc'd a + (separator when a lacks one) + b.
char *JoinPath(const char *a, const char *b, const char *tail) {
    size_t la = strlen(a), lb = strlen(b), lt = strlen(tail);
    // An empty a gets no separator, so the result stays relative: "" + "x" gives "x", while "d" +
    // "x" gives "d/x".
    int sep = la > 0 && a[la - 1] != '/';
    char *s = static_cast<char *>(MustAlloc(malloc(la + sep + lb + lt + 1)));
    memcpy(s, a, la);
    if (sep) s[la] = '/';
    memcpy(s + la + sep, b, lb);
    memcpy(s + la + sep + lb, tail, lt + 1);
    return s;
}

int KindOf(const struct stat &st) {
    if (S_ISDIR(st.st_mode)) return kDiskKindDir;
    if (S_ISREG(st.st_mode)) return kDiskKindFile;
    return kDiskKindOther;
}

// stat of an EUC-JP path; 0 or the C error number.
int StatEuc(const char *path, struct stat *st) {
    char *os = ZorEucToUtf8(path);
    errno = 0;
    int rc = stat(os, st);
    // Saved before free, which may change errno.
    int e = rc == 0 ? 0 : errno;
    free(os);
    return e;
}

int EndsWithSeparator(const char *path) {
    size_t n = strlen(path);
    return n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\');
}

// Finishes a wrapper: perror on failure, errno left as the result.
int Finish(int e, const char *name) {
    errno = e;
    if (e) ZorPerror(name);
    // Set again because printing may have changed errno.
    errno = e;
    return e;
}

// unlink or rmdir of an EUC-JP path.
int RemovePath(const char *path, int (*remove_fn)(const char *), const char *name) {
    errno = 0;
    char *os = ZorEucToUtf8(path);
    int e = remove_fn(os) == 0 ? 0 : errno;
    free(os);
    return Finish(e, name);
}

} // namespace

char *Disk_FullPath(const char *path) {
    char *os = ZorEucToUtf8(path && *path ? path : ".");
    char *full = realpath(os, nullptr);
    free(os);
    if (!full) return nullptr;
    char *euc = ZorUtf8ToEuc(full);
    free(full);
    return euc;
}

int Disk_DeleteFile(const char *path) { return RemovePath(path, unlink, "Disk_DeleteFile"); }

int Disk_DeleteDir(const char *path) { return RemovePath(path, rmdir, "Disk_DeleteDir"); }

int Disk_Stat(const char *path, int *kind) {
    errno = 0;
    struct stat st;
    *kind = kDiskKindNone;
    int e = StatEuc(path, &st);
    if (e == 0) {
        *kind = KindOf(st);
    } else {
        // Names typed with trailing blanks or a separator, and bare drives.
        size_t n = strlen(path);
        // Two spare bytes: the terminator and the "/" that may follow a colon, so "C:" grows to
        // "C:/".
        char *clean = static_cast<char *>(MustAlloc(malloc(n + 2), "Disk_Stat"));
        memcpy(clean, path, n + 1);
        while (n > 0 && clean[n - 1] == ' ') clean[--n] = '\0';
        if (n > 0 && (clean[n - 1] == '/' || clean[n - 1] == '\\')) clean[--n] = '\0';
        if (n > 0 && clean[n - 1] == ':') {
            clean[n++] = '/';
            clean[n] = '\0';
        }
        ZorPrint("SOS_StatMode_Retry[%s]\n", clean);
        // Only a directory counts here; otherwise e keeps the error of the first attempt.
        if (StatEuc(clean, &st) == 0 && S_ISDIR(st.st_mode)) {
            *kind = kDiskKindDir;
            e = 0;
        }
        free(clean);
    }
    if (*kind == kDiskKindFile && EndsWithSeparator(path)) {
        // A file is never named with a trailing separator; do not report
        // success beside "not found".
        *kind = kDiskKindNone;
        e = ENOTDIR;
    }
    return Finish(e, "Disk_Stat");
}

DiskEntry *Disk_ListDir(const char *dir, int *count, int *err) {
    errno = 0;
    *count = 0;
    *err = 0;
    if (!dir) {
        // The Linux form of the drive list: the one file-system root.
        DiskEntry *list = static_cast<DiskEntry *>(MustAlloc(malloc(sizeof(DiskEntry))));
        list[0].name = static_cast<char *>(MustAlloc(strdup("/")));
        list[0].path = static_cast<char *>(MustAlloc(strdup("/")));
        list[0].kind = kDiskKindDir;
        *count = 1;
        return list;
    }

    char *osdir = ZorEucToUtf8(dir);
    DIR *d = opendir(osdir);
    if (!d) {
        int e = errno;
        free(osdir);
        ZorPerror(dir);
        *err = errno = e;
        return nullptr;
    }

    DiskEntry *list = nullptr;
    int n = 0, cap = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; only a cleared errno tells them
        // apart. After a failure the entries read so far are still returned, with *err set.
        errno = 0;
        struct dirent *ent = readdir(d);
        if (!ent) {
            *err = errno;
            break;
        }
        if (n == cap) {
            cap += kListGrow;
            list = static_cast<DiskEntry *>(MustAlloc(realloc(list, cap * sizeof(DiskEntry))));
        }
        char *name = ZorUtf8ToEuc(ent->d_name);
        // Built from the raw directory entry, so the stat does not depend on the name surviving
        // conversion to EUC-JP.
        char *ospath = JoinPath(osdir, ent->d_name, "");
        struct stat st;
        int kind = stat(ospath, &st) == 0 ? KindOf(st) : kDiskKindOther;
        free(ospath);
        list[n].name = name;
        list[n].path = JoinPath(dir, name, kind == kDiskKindDir ? "/" : "");
        list[n].kind = kind;
        n++;
    }
    closedir(d);
    free(osdir);
    if (*err) ZorPerror(dir);
    // With n at 0 nothing was allocated and the result is null, so callers must look at *err to
    // tell an empty result from a failure.
    if (n > 0 && n < cap)
        list = static_cast<DiskEntry *>(MustAlloc(realloc(list, n * sizeof(DiskEntry))));
    *count = n;
    errno = *err;
    return list;
}

// count must be the value Disk_ListDir stored, since each entry owns two strings.
void Disk_FreeDirList(DiskEntry *list, int count) {
    if (!list) return;
    for (int i = 0; i < count; i++) {
        free(list[i].name);
        free(list[i].path);
    }
    free(list);
}

// Read it right after the call of interest; later library calls may overwrite errno.
int Disk_GetErrno() { return errno; }

// File and directory wrappers: callers pass EUC-JP paths and get the C error
// number back (0 = success). Paths reach the operating system as UTF-8.
// Every failing call prints the C library's error text after the function's
// name on standard error.
#pragma once

// Kinds reported by Disk_Stat and stored in directory entries.
constexpr int kDiskKindDir = 0x140000;
constexpr int kDiskKindFile = 0x100000;
constexpr int kDiskKindOther = -1;
constexpr int kDiskKindNone = 0; // not found (Disk_Stat only)

struct DiskEntry {
    char *name; // EUC-JP, owned
    char *path; // EUC-JP, owned: directory + name, "/" appended for directories
    int kind;   // kDiskKindDir, kDiskKindFile or kDiskKindOther
};

int Disk_DeleteFile(const char *path);
int Disk_DeleteDir(const char *path);

// Sets *kind; a path that fails as written is tried once more without trailing
// blanks and one trailing separator, and counts when that names a directory.
// A regular file named with a trailing separator is reported as not found.
int Disk_Stat(const char *path, int *kind);

// Lists dir, "." and ".." included; dir should end with "/" (one is inserted
// when it does not). When dir cannot be opened: null, *count = 0 and *err set.
// A null dir gives the file-system root as the only entry.
// Entries whose status cannot be read get kind kDiskKindOther.
DiskEntry *Disk_ListDir(const char *dir, int *count, int *err);
void Disk_FreeDirList(DiskEntry *list, int count);

// The absolute path of an existing path with "." and ".." and symbolic
// links resolved (EUC-JP, malloc'd); null when it cannot be resolved.
char *Disk_FullPath(const char *path);

int Disk_GetErrno();

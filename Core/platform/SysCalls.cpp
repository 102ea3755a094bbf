/*
 * Fills the table of file-system calls with the real system functions and keeps one changeable
 * copy that every sys wrapper calls through, plus the untouched original, so a test can swap
 * entries and later put them back.
 */
#include "Core/platform/SysCalls.h"

#include <cstdio>
#include <cstdlib>
#include <sys/fanotify.h>

namespace sorvane::sys {

namespace {

// ::open and ::openat take a variable argument list, so these fixed three-argument versions give
// the table a matching pointer type.
int realOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int realOpenat(int dirfd, const char* path, int flags, mode_t mode) {
    return ::openat(dirfd, path, flags, mode);
}
char* realRealpath(const char* path, char* resolved) {
    return ::realpath(path, resolved);
}
ssize_t realGetdents64(int fd, void* buffer, size_t count) {
    return ::getdents64(fd, buffer, count);
}
int realFanotifyMark(int fanotifyFd, unsigned int flags, uint64_t mask, int dirfd, const char* path) {
    return ::fanotify_mark(fanotifyFd, flags, mask, dirfd, path);
}

// Positional aggregate initialisation: the order must follow the fields of Table exactly.
const Table kRealTable{realOpen,  realOpenat, ::read,     ::close,         ::fstat,
                       ::fstatat, ::lstat,    ::fstatfs,  realRealpath,    realGetdents64,
                       ::write,   ::fsync,    ::renameat, ::renameat2,     ::mkdir,
                       ::fchmod,  ::lseek,    ::chmod,    realFanotifyMark};

} // namespace

Table& table() {
    // Copied from the real table on first use; swapped entries stay until a test restores them.
    static Table current = kRealTable;
    return current;
}

const Table& realTable() {
    return kRealTable;
}

} // namespace sorvane::sys

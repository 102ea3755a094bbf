#pragma once

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace sorvane::sys {

// The file-system calls the core makes, gathered so a test can inject EINTR,
// EACCES or short reads without touching the real disk. Production code calls
// the inline wrappers below; a test swaps entries of table().
struct Table {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* status);
    int (*fstatat)(int dirfd, const char* path, struct stat* status, int flags);
    int (*lstat)(const char* path, struct stat* status);
    int (*fstatfs)(int fd, struct statfs* status);
    char* (*realpath)(const char* path, char* resolved);
    ssize_t (*getdents64)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fsync)(int fd);
    int (*renameat)(int fromDirfd, const char* from, int toDirfd, const char* to);
    int (*renameat2)(int fromDirfd, const char* from, int toDirfd, const char* to, unsigned int flags);
    int (*mkdir)(const char* path, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*chmod)(const char* path, mode_t mode);
    int (*fanotify_mark)(int fanotifyFd, unsigned int flags, uint64_t mask, int dirfd, const char* path);
};

Table& table();
const Table& realTable();

inline int open(const char* path, int flags, mode_t mode = 0) {
    return table().open(path, flags, mode);
}
inline int openat(int dirfd, const char* path, int flags, mode_t mode = 0) {
    return table().openat(dirfd, path, flags, mode);
}
inline ssize_t read(int fd, void* buffer, size_t count) {
    return table().read(fd, buffer, count);
}
inline int close(int fd) {
    return table().close(fd);
}
inline int fstat(int fd, struct stat* status) {
    return table().fstat(fd, status);
}
inline int fstatat(int dirfd, const char* path, struct stat* status, int flags) {
    return table().fstatat(dirfd, path, status, flags);
}
inline int lstat(const char* path, struct stat* status) {
    return table().lstat(path, status);
}
inline int fstatfs(int fd, struct statfs* status) {
    return table().fstatfs(fd, status);
}
inline char* realpath(const char* path, char* resolved) {
    return table().realpath(path, resolved);
}
// Fills the buffer with whole linux_dirent64 records (the layout of struct dirent64):
// 0 at the end of the folder, -1 with errno on failure. A buffer too small for the
// next record fails with EINVAL rather than returning a partial one.
inline ssize_t getdents64(int fd, void* buffer, size_t count) {
    return table().getdents64(fd, buffer, count);
}
inline ssize_t write(int fd, const void* buffer, size_t count) {
    return table().write(fd, buffer, count);
}
inline int fsync(int fd) {
    return table().fsync(fd);
}
inline int renameat(int fromDirfd, const char* from, int toDirfd, const char* to) {
    return table().renameat(fromDirfd, from, toDirfd, to);
}
// RENAME_NOREPLACE fails with EEXIST rather than replace; file systems without
// it (NFS among them) refuse the flag with EINVAL.
inline int renameat2(int fromDirfd, const char* from, int toDirfd, const char* to, unsigned int flags) {
    return table().renameat2(fromDirfd, from, toDirfd, to, flags);
}
inline int mkdir(const char* path, mode_t mode) {
    return table().mkdir(path, mode);
}
inline int fchmod(int fd, mode_t mode) {
    return table().fchmod(fd, mode);
}
// On a folder: SEEK_CUR tells where its listing stands, SEEK_SET with that value
// puts a new descriptor of the same folder there.
inline off_t lseek(int fd, off_t offset, int whence) {
    return table().lseek(fd, offset, whence);
}

inline int chmod(const char* path, mode_t mode) {
    return table().chmod(path, mode);
}

inline int fanotify_mark(int fanotifyFd, unsigned int flags, uint64_t mask, int dirfd, const char* path) {
    return table().fanotify_mark(fanotifyFd, flags, mask, dirfd, path);
}

// Closes a descriptor when it leaves scope; a failed close is of no interest to any caller.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) sys::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

} // namespace sorvane::sys

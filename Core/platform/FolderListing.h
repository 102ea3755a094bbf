#pragma once

#include "Core/platform/DirectoryWalk.h"
#include "Core/platform/SysCalls.h"

#include <utility>

namespace sorvane {

// The entries of one folder, read through sys::getdents64 by the same code as the
// walks read theirs, so that a test breaks a listing the way it breaks a walk.
class FolderListing {
  public:
    using Entry = DirectoryWalk<char>::Entry;

    // Lists the open `folder` and closes it at the end; an invalid one lists nothing.
    explicit FolderListing(sys::FileDescriptor folder) : fd_(folder.get()) {
        if (folder.valid()) walk_.push(std::move(folder), 0);
    }

    // The next entry other than "." and ".."; false at the end of the folder or when
    // it could not be read on. An entry without a usable name is passed over.
    bool next(Entry& entry) {
        return walk_.next(entry, [this](const Walk::Folder&, Walk::Fault fault, int error) {
            if (fault != Walk::Fault::unnamed) error_ = error;
        });
    }

    // The folder's descriptor, for reading an entry while it is handed out.
    int fd() const { return fd_; }

    // Why the listing ended early (the errno of the failed read; EIO for records the
    // kernel would never write); 0 while it has not.
    int error() const { return error_; }

  private:
    using Walk = DirectoryWalk<char>;
    Walk walk_;
    int fd_;
    int error_ = 0;
};

} // namespace sorvane

#pragma once

#include "Core/platform/ChangeSource.h"

#include <chrono>
#include <memory>
#include <string>

namespace sorvane {

// The production change source: fanotify marks on every mounted file system,
// read on a thread of its own. It needs CAP_SYS_ADMIN (whole-file-system marks)
// and CAP_DAC_READ_SEARCH (turning the kernel's folder handles into paths);
// Sorvane never asks for them. Without both there is no source and every
// rescan measures everything again. inotify is no substitute: its per-folder
// watches come from a per-user budget that editors and dev servers share, and
// large trees never fit.
//
// Batches hold real paths below `root`; an event whose folder no longer
// resolves makes its batch unreadable, a full kernel queue sets kernelDropped.
// Each flush also compares the mount table with the last one and reports the
// mount points of mounts that are new, gone or changed, and of those no mark
// speaks for (see MarkedMounts).
class SystemChangeSource {
  public:
    static constexpr std::chrono::milliseconds flushTimeout{3000};

    // Null when the probe finds either right missing, or the root's mount
    // cannot be marked.
    static std::unique_ptr<ChangeSource> make(const std::string& root);
};

} // namespace sorvane

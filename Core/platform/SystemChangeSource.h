#pragma once

#include "Core/platform/ChangeSource.h"
#include "Core/platform/MarkedMounts.h"

#include <chrono>
#include <memory>
#include <string>

namespace sorvane {

// The production change source: fanotify marks on the mounted file systems a
// scan walks, read on a thread of its own. It needs CAP_SYS_ADMIN
// (whole-file-system marks) and CAP_DAC_READ_SEARCH (turning the kernel's
// folder handles into paths); Sorvane never asks for them. Without both there is no source and every
// rescan measures everything again. inotify is no substitute: its per-folder
// watches come from a per-user budget that editors and dev servers share, and
// large trees never fit.
//
// Batches hold real paths below `root`. An event whose folder was removed
// before the read is dropped: the removal of the topmost removed folder comes
// from a parent that still exists and covers the rest. An event whose folder
// does not resolve for any other reason makes its batch unreadable; a full
// kernel queue sets kernelDropped.
// Each flush also compares the mount table with the last one and reports the
// mount points of mounts that are new, gone or changed, and of those no mark
// speaks for (see MarkedMounts).
//
// The marks see every change on the machine's local file systems, so the reader
// does not wake for each: after a read it leaves the events to the kernel's
// queue (which merges repeats of one change) for `readInterval`; a flush or a
// stop is answered at once. A queue that fills meanwhile reports its overflow.
class SystemChangeSource {
  public:
    static constexpr std::chrono::milliseconds flushTimeout{3000};
    static constexpr std::chrono::milliseconds readInterval{250};

    // A source, or none and why, in words: a right this process lacks, the
    // call that failed and what the kernel answered, or why the mount holding
    // the root could not be marked.
    struct Made {
        std::unique_ptr<ChangeSource> source;
        std::string problem; // empty with a source
    };

    // Tests pass a longer interval. `uses` says which mounts to mark (see
    // MarkedMounts); without it, every local one.
    static Made make(const std::string& root, std::chrono::milliseconds interval = readInterval,
                     MarkedMounts::Uses uses = {});
};

} // namespace sorvane

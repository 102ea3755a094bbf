// Change tracking, in order: the mount table; the marked mounts and what they
// report as mounts come and go; fanotify against real files; a process without
// both rights, or a root the kernel will not mark, has no source and says why.

#include "Core/platform/MarkedMounts.h"
#include "Core/platform/MountTable.h"
#include "Core/platform/SystemChangeSource.h"
#include "Core/policy/ScanChanges.h"

#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

using PathSet = ScanChanges::PathSet;

// parse reads lines in the mountinfo layout. It keeps the id, device, root, mount point, type and
// the field after the type, and decodes octal escapes such as \040 for a space and \134 for a
// backslash in the root and mount point. It drops lines that are garbage, have a relative mount
// point, lack the " - " separator or have a non-numeric id. The last line has no newline and is
// still read.
TEST(MountTable, ParsesTheKernelsLines) {
    const char* text = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                       "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
                       "40 28 254:0 /home/a\\040b /mnt/with\\040space\\134x rw - ext4 /dev/vda rw\n"
                       "garbage line\n"
                       "41 28 0:50 / relative rw - tmpfs tmpfs rw\n"
                       "42 28 0:51 / /no/separator rw tmpfs tmpfs rw\n"
                       "x 28 0:52 / /bad/id rw - tmpfs tmpfs rw\n"
                       "43 28 0:53 / /last rw - tmpfs none rw";
    std::vector<MountEntry> entries = MountTable::parse(text);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (MountEntry{22, "0:21", "/", "/proc", "proc", "proc"}));
    EXPECT_EQ(entries[1], (MountEntry{28, "254:0", "/", "/", "ext4", "/dev/vda"}));
    EXPECT_EQ(entries[2], (MountEntry{40, "254:0", "/home/a b", "/mnt/with space\\x", "ext4", "/dev/vda"}));
    EXPECT_EQ(entries[3].mountPoint, "/last");
    // Empty text gives no entries, and this process's own table can be read.
    EXPECT_TRUE(MountTable::parse("").empty());
    EXPECT_TRUE(MountTable::readOwn().has_value());
}

// Marks whatever is not listed as refused, with an fsid per device.
struct FakeMarker {
    std::set<std::string> refused;              // mount points the kernel refuses
    std::map<std::string, std::uint64_t> fsids; // device -> fsid, default derived from the device
    std::vector<std::string> marked;            // mount points marked, in order

    // The returned marker stands in for the kernel. A refused mount point gives nullopt and is not
    // recorded. Any other point is recorded and gets its fsid from fsids or, by default, std::hash
    // of the device, which the tests recompute when looking up primaries.
    MarkedMounts::Marker marker() {
        return [this](const MountEntry& mount) -> std::optional<std::uint64_t> {
            if (refused.contains(mount.mountPoint)) return std::nullopt;
            marked.push_back(mount.mountPoint);
            auto it = fsids.find(mount.device);
            return it != fsids.end() ? it->second : std::hash<std::string>()(mount.device);
        };
    }
};

// A mount of an ext4 file system, where root is the folder of that file system shown at point; "/"
// means the whole of it.
MountEntry mount(int id, const char* device, const char* point, const char* root = "/") {
    return {id, device, root, point, "ext4", "/dev/x"};
}

// One mount per device is marked, and the first update reports nothing. /proc is refused, and
// /srv/bind shows part of the already marked 8:1, so neither is covered.
TEST(MarkedMounts, FirstTableMarksEachFileSystemOnceAndReportsNothing) {
    FakeMarker fake;
    fake.refused = {"/proc"};
    MarkedMounts mounts(fake.marker());
    std::vector<MountEntry> table = {mount(1, "8:1", "/"), mount(2, "0:21", "/proc"),
                                     mount(3, "8:1", "/srv/bind", "/var/data"), mount(4, "8:2", "/home")};
    EXPECT_TRUE(mounts.update(table).empty());
    EXPECT_EQ(fake.marked, (std::vector<std::string>{"/", "/home"}));
    EXPECT_TRUE(mounts.covers(1));
    EXPECT_FALSE(mounts.covers(2)) << "refused";
    EXPECT_FALSE(mounts.covers(3)) << "a second mount of a marked file system";
    EXPECT_TRUE(mounts.covers(4));
    // primaryFor looks up a file system by the fsid its marker returned, and 12345 matches none of
    // the fsids here.
    ASSERT_NE(mounts.primaryFor(std::hash<std::string>()("8:2")), nullptr);
    EXPECT_EQ(mounts.primaryFor(std::hash<std::string>()("8:2"))->mountPoint, "/home");
    EXPECT_EQ(mounts.primaryFor(12345), nullptr);

    // Unchanged: only what no mark speaks for.
    EXPECT_EQ(mounts.update(table), (std::vector<std::string>{"/proc", "/srv/bind"}));
    // The second update reads the same table and marks nothing new.
    EXPECT_EQ(fake.marked.size(), 2u) << "nothing marked twice";
}

// After the first table, each next table reports the mount points whose coverage changed. A new
// file system is reported once, and a mount that is gone is reported by its old point. A moved
// mount is reported by both its points. A different device under the same id is reported as a
// change. A new bind mount of a marked file system and a refused file system stay uncovered.
TEST(MarkedMounts, ChangesBetweenTablesAreReported) {
    struct Case {
        const char* name;
        std::vector<MountEntry> next;
        std::vector<std::string> reported;
    };
    const std::vector<MountEntry> first = {mount(1, "8:1", "/"), mount(4, "8:2", "/home"),
                                           mount(5, "8:3", "/media/usb")};
    const std::vector<Case> cases = {
        {"a new mount of a new file system",
         {mount(1, "8:1", "/"), mount(4, "8:2", "/home"), mount(5, "8:3", "/media/usb"),
          mount(6, "8:4", "/mnt/new")},
         {"/mnt/new"}},
        {"a mount gone", {mount(1, "8:1", "/"), mount(4, "8:2", "/home")}, {"/media/usb"}},
        {"a mount moved",
         {mount(1, "8:1", "/"), mount(4, "8:2", "/home"), mount(5, "8:3", "/media/stick")},
         {"/media/stick", "/media/usb"}},
        {"another file system under the same id",
         {mount(1, "8:1", "/"), mount(4, "8:2", "/home"), mount(5, "8:9", "/media/usb")},
         {"/media/usb"}},
        {"a new bind mount of a marked file system",
         {mount(1, "8:1", "/"), mount(4, "8:2", "/home"), mount(5, "8:3", "/media/usb"),
          mount(7, "8:2", "/srv/home-copy", "/user")},
         {"/srv/home-copy"}},
        {"a new file system the kernel refuses",
         {mount(1, "8:1", "/"), mount(4, "8:2", "/home"), mount(5, "8:3", "/media/usb"),
          mount(8, "0:60", "/refused")},
         {"/refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMarker fake;
        fake.refused = {"/refused"};
        // A fresh MarkedMounts and marker for each case, so no marks carry over between cases.
        MarkedMounts mounts(fake.marker());
        mounts.update(first);
        EXPECT_EQ(mounts.update(c.next), c.reported);
        // The table after that is the new normal: only lasting causes stay.
        std::vector<std::string> again = mounts.update(c.next);
        // Of each case's reports, only the bind mount and the refused mount remain uncovered, so
        // only they are expected on the repeat.
        std::vector<std::string> lasting;
        for (const std::string& point : c.reported) {
            if (point == "/srv/home-copy" || point == "/refused") lasting.push_back(point);
        }
        EXPECT_EQ(again, lasting);
    }
}

// When the primary /data goes, the remaining mount of 8:2 is marked and becomes the primary. The
// gone point is reported, but /srv/data is not, since it is covered again.
TEST(MarkedMounts, ASecondMountTakesOverWhenThePrimaryGoes) {
    FakeMarker fake;
    MarkedMounts mounts(fake.marker());
    mounts.update({mount(1, "8:1", "/"), mount(2, "8:2", "/data"), mount(3, "8:2", "/srv/data")});
    EXPECT_FALSE(mounts.covers(3));
    EXPECT_EQ(mounts.update({mount(1, "8:1", "/"), mount(3, "8:2", "/srv/data")}),
              (std::vector<std::string>{"/data"}));
    EXPECT_TRUE(mounts.covers(3));
    EXPECT_EQ(mounts.primaryFor(std::hash<std::string>()("8:2"))->mountPoint, "/srv/data");
    EXPECT_EQ(fake.marked, (std::vector<std::string>{"/", "/data", "/srv/data"}));
}

// Among the mounts of one file system, the one with the shortest root is the primary, and the
// first listed wins a tie. So /b beats /a, whose root is /sub, and /c, which is listed later.
TEST(MarkedMounts, TheMountShowingMostOfAFileSystemIsItsPrimary) {
    FakeMarker fake;
    MarkedMounts mounts(fake.marker());
    mounts.update({mount(1, "8:1", "/"), mount(2, "8:2", "/a", "/sub"), mount(3, "8:2", "/b", "/"),
                   mount(4, "8:2", "/c", "/")});
    EXPECT_FALSE(mounts.covers(2));
    EXPECT_TRUE(mounts.covers(3)) << "the first with the shortest root";
    EXPECT_FALSE(mounts.covers(4));
}

// When two file systems get the same fsid from the marker, primaryFor picks neither, yet both
// mounts are marked and stay covered.
TEST(MarkedMounts, FileSystemsSharingAnIdentifierResolveNothing) {
    FakeMarker fake;
    fake.fsids = {{"8:1", 77}, {"8:2", 77}};
    MarkedMounts mounts(fake.marker());
    mounts.update({mount(1, "8:1", "/"), mount(2, "8:2", "/clone")});
    EXPECT_EQ(mounts.primaryFor(77), nullptr);
    EXPECT_TRUE(mounts.covers(1)) << "marked; its events make the interval unreliable instead";
}

// watchable turns away network, FUSE and automount types before the marker is called, so none of
// them is marked, and each one is reported on the next update.
TEST(MarkedMounts, RemoteFuseAndAutomountFileSystemsAreNeverMarked) {
    FakeMarker fake;
    MarkedMounts mounts(fake.marker());
    std::vector<MountEntry> table = {mount(1, "8:1", "/")};
    for (const char* type : {"nfs4", "cifs", "fuse.sshfs", "fuseblk", "autofs", "ceph"}) {
        // Each remote mount gets its own id, device and a point under /net named after its type,
        // so no two of them share a file system.
        MountEntry remote = mount(static_cast<int>(table.size()) + 1, "0:9", "/net");
        remote.device = "0:" + std::to_string(table.size() + 10);
        remote.type = type;
        remote.mountPoint = std::string("/net/") + type;
        table.push_back(remote);
    }
    mounts.update(table);
    EXPECT_EQ(fake.marked, (std::vector<std::string>{"/"})) << "never even opened";
    // Every entry except / is reported as uncovered.
    EXPECT_EQ(mounts.update(table).size(), table.size() - 1);
    EXPECT_TRUE(MarkedMounts::watchable(mount(1, "8:1", "/")));
}

// If the kernel refuses the root mount, the root is not covered even though it is listed, while
// /home is marked on its own and is covered.
TEST(MarkedMounts, AnUnmarkedRootIsNotCovered) {
    FakeMarker fake;
    fake.refused = {"/"};
    MarkedMounts mounts(fake.marker());
    mounts.update({mount(1, "8:1", "/"), mount(2, "8:2", "/home")});
    EXPECT_FALSE(mounts.covers(1));
    EXPECT_TRUE(mounts.covers(2));
}

// A Uses function decides per mount point. ignore leaves a mount out entirely. report leaves it
// unmarked but reports it on later updates, and watch marks it as before. Ignoring one point does
// not hide another mount of the same file system: 0:30 at /home/dev/shm is marked although
// /dev/shm is ignored.
TEST(MarkedMounts, IgnoredMountsAreNeitherMarkedNorReportedAndReportedOnesNeverMarked) {
    using enum MarkedMounts::Use;
    std::map<std::string, MarkedMounts::Use> uses = {
        {"/dev/shm", ignore}, {"/run", ignore}, {"/var/log", report}};
    FakeMarker fake;
    // Points missing from the map are watched.
    MarkedMounts mounts(fake.marker(), [&](const std::string& point) {
        auto it = uses.find(point);
        return it == uses.end() ? watch : it->second;
    });
    // The shared-memory file system is also shown inside the home: marked there.
    const std::vector<MountEntry> first = {mount(1, "8:1", "/"), mount(2, "0:30", "/dev/shm"),
                                           mount(3, "0:30", "/home/dev/shm"), mount(4, "0:31", "/run"),
                                           mount(5, "8:2", "/var/log")};
    EXPECT_TRUE(mounts.update(first).empty());
    const std::set<std::string> marked = {"/", "/home/dev/shm"};
    EXPECT_EQ(std::set<std::string>(fake.marked.begin(), fake.marked.end()), marked);
    EXPECT_TRUE(mounts.covers(3));
    // On the second update only /var/log, the report mount, comes back, and the ignored /dev/shm
    // and /run are left out.
    EXPECT_EQ(mounts.update(first), (std::vector<std::string>{"/var/log"}));

    // Ignored mounts that come, go or change are not reported either.
    const std::vector<MountEntry> next = {mount(1, "8:1", "/"), mount(3, "0:30", "/home/dev/shm"),
                                          mount(4, "0:32", "/run"), mount(6, "0:33", "/dev/shm"),
                                          mount(5, "8:2", "/var/log")};
    // /run moves to a new device and /dev/shm returns under a new id and device, neither of which
    // is reported; /var/log is reported as before.
    EXPECT_EQ(mounts.update(next), (std::vector<std::string>{"/var/log"}));
    // The ignored mounts cause no marking, and the marked /home/dev/shm is unchanged, so the
    // marker is not called again.
    EXPECT_EQ(fake.marked.size(), marked.size()) << "nothing new marked";
}

// mountUses turns a scan configuration for home /home/dev, with temporary folder
// /var/cache/build-tmp, into a use per mount point. Data, removable and temporary mounts are
// watched. Mounts under /dev, /run, /sys, /proc, /boot and /snap are ignored. Logs, container
// overlays and the home's Trash are reported.
TEST(ScanChanges, MountsAreWatchedByTheScannersRules) {
    using enum MarkedMounts::Use;
    const ScanConfiguration scan = ScanConfiguration::make(
        "/home/dev", {}, ScanScope::mac, std::nullopt, std::nullopt, 0, 0, 0, PathProfile::linuxProfile(),
        UserFolders{.home = "/home/dev", .temporary = "/var/cache/build-tmp"});
    struct Case {
        const char* mountPoint;
        const char* type;
        MarkedMounts::Use use;
    };
    const Case cases[] = {
        {"/", "ext4", watch},
        {"/home", "ext4", watch},
        {"/tmp", "tmpfs", watch},
        {"/var/cache/build-tmp", "tmpfs", watch}, // $TMPDIR, though the default walk skips /var/cache
        {"/var", "ext4", watch},
        {"/var/tmp", "ext4", watch},
        {"/home/dev/src/scratch", "tmpfs", watch},
        {"/media/usb", "vfat", watch},
        {"/mnt/data", "ext4", watch},
        {"/run/media/dev/STICK", "exfat", watch},
        {"/dev", "devtmpfs", ignore},
        {"/dev/shm", "tmpfs", ignore},
        {"/dev/pts", "devpts", ignore},
        {"/run", "tmpfs", ignore},
        {"/run/user/1000", "tmpfs", ignore},
        {"/run/user/1000/doc", "fuse.portal", ignore},
        {"/sys/fs/cgroup", "tmpfs", ignore},
        {"/sys/fs/cgroup/unified", "cgroup2", ignore},
        {"/sys/fs/cgroup/memory", "cgroup", ignore},
        {"/proc", "proc", ignore},
        {"/proc/sys/fs/binfmt_misc", "binfmt_misc", ignore},
        {"/boot/efi", "vfat", ignore},
        {"/snap/core22/1380", "squashfs", ignore},
        {"/var/log", "ext4", report},
        {"/var/lib/docker/overlay2/abc/merged", "overlay", report},
        {"/home/dev/.local/share/Trash", "ext4", report},
    };
    const MarkedMounts::Uses uses = ScanChanges::mountUses(scan);
    std::vector<MountEntry> table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mountPoint);
        // The uses function is first checked alone for each mount point.
        EXPECT_EQ(uses(c.mountPoint), c.use);
        // Each mount gets its own device 0:id, so no two share a file system, and each one that is
        // watched and watchable is marked by itself.
        const int id = static_cast<int>(table.size()) + 1;
        table.push_back({id, "0:" + std::to_string(id), "/", c.mountPoint, c.type, "x"});
    }

    // Through the marked mounts: what is marked and what each drain reports.
    FakeMarker fake;
    // The same uses then go through MarkedMounts: the first update marks, and the second returns
    // the reports.
    MarkedMounts mounts(fake.marker(), uses);
    mounts.update(table);
    const std::vector<std::string> reported = mounts.update(table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mountPoint);
        // &c - cases is this case's index, which is also its entry's position in table. A watched
        // mount counts as marked only if watchable accepts its type.
        const bool watchable = c.use == watch && MarkedMounts::watchable(table[&c - cases]);
        EXPECT_EQ(std::ranges::count(fake.marked, c.mountPoint), watchable ? 1 : 0);
        // Only report mounts may appear in the second update's list, and each of them exactly
        // once.
        EXPECT_EQ(std::ranges::count(reported, c.mountPoint), c.use == report ? 1 : 0);
    }
}

// Why this process has no source for `root`, in the probe's words.
std::string noSource(const std::string& root) {
    // make returns either a source or a problem text, and only the text is used here, for skip
    // messages.
    return "no fanotify source: " + SystemChangeSource::make(root).problem;
}

// The real source, where this process holds both rights and the kernel marks.
class FanotifyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        changes_ = std::make_unique<ScanChanges>(dir_.path());
        // Without a working fanotify source on the temporary folder, each test in this fixture is
        // skipped with the reason.
        if (!changes_->active()) GTEST_SKIP() << noSource(dir_.path());
    }

    // Other processes' churn elsewhere (a folder deleted before its events are
    // read) may spoil an interval; the test repeats until one is trusted.
    template <typename Work> PathSet trustedChanges(const Work& work) {
        // Each attempt drains first to open a fresh interval, then works in a new folder so files
        // from earlier attempts do not mix in. It returns the second drain when that drain is
        // trusted, meaning it is not nullopt.
        for (int attempt = 0; attempt < 20; ++attempt) {
            changes_->drain();
            std::string folder = dir_.makeDir("try" + std::to_string(attempt));
            work(folder);
            if (std::optional<PathSet> drained = changes_->drain()) return *drained;
        }
        // Twenty untrusted intervals in a row fail the test and yield an empty set.
        ADD_FAILURE() << "no trusted interval in 20 attempts";
        return {};
    }

    test::TempDir dir_;
    std::unique_ptr<ScanChanges> changes_;
};

// Appends, mode changes, renames, and a file created and then deleted all come back as full paths
// under the attempt's folder, and nothing outside that folder is reported.
TEST_F(FanotifyTest, FileChangesReturnAsRealPaths) {
    std::string base;
    PathSet drained = trustedChanges([&](const std::string& folder) {
        base = folder;
        // writeFile takes a path relative to the temporary folder, so the folder's prefix and the
        // slash after it are cut off.
        dir_.writeFile(folder.substr(dir_.path().size() + 1) + "/created", "x");
        int fd = ::open((folder + "/appended").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Only what follows is expected: the folder itself was just made.
        changes_->drain();
        fd = ::open((folder + "/appended").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
        ASSERT_EQ(::chmod((folder + "/created").c_str(), 0640), 0);
        ASSERT_EQ(::rename((folder + "/created").c_str(), (folder + "/renamed").c_str()), 0);
        dir_.writeFile(folder.substr(dir_.path().size() + 1) + "/doomed", "x");
        ASSERT_EQ(::unlink((folder + "/doomed").c_str()), 0);
    });
    // Both names of the renamed file are expected, and doomed is expected although it no longer
    // exists when the drain reads it.
    for (const char* name : {"appended", "created", "renamed", "doomed"}) {
        EXPECT_TRUE(drained.contains(base + "/" + name)) << name;
    }
    // Events may name the folder itself or anything under it, and nothing else.
    for (const std::string& path : drained) {
        EXPECT_TRUE(path == base || path.starts_with(base + "/")) << path;
    }
}

// A folder with a child is made and removed between two drains. If that interval is trusted, it
// has to name the folder. An untrusted interval, nullopt, is passed over, since it too makes the
// change visible.
TEST_F(FanotifyTest, AFolderMadeAndRemovedBeforeTheReadIsNeverSilent) {
    for (int i = 0; i < 10; ++i) {
        changes_->drain();
        std::string folder = dir_.makeDir("brief" + std::to_string(i));
        dir_.makeDir("brief" + std::to_string(i) + "/inner");
        ASSERT_EQ(::rmdir((folder + "/inner").c_str()), 0);
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
        std::optional<PathSet> drained = changes_->drain();
        if (drained) {
            EXPECT_TRUE(drained->contains(folder)) << folder;
        }
    }
}

TEST_F(FanotifyTest, ATreeRemovedWholeLeavesTheIntervalTrusted) {
    // The events from inside the tree name folders that no longer exist by
    // the time they are read; the tree's own removal speaks for them.
    std::string tree;
    PathSet drained = trustedChanges([&](const std::string& folder) {
        const std::string relative = folder.substr(dir_.path().size() + 1) + "/tree";
        tree = folder + "/tree";
        // Five files are written in nested folders, and after a drain two of the deep ones are
        // rewritten, so their events name folders that the removal then deletes.
        for (const char* file : {"a/b/c/deep.o", "a/b/mid.o", "a/top.o", "d/e/other.o", "root.o"})
            dir_.writeFile(relative + "/" + file, "x");
        // This drain clears the creation events, leaving only the rewrites and the removal in the
        // interval.
        changes_->drain();
        for (const char* file : {"a/b/c/deep.o", "d/e/other.o"})
            dir_.writeFile(relative + "/" + file, "changed");
        std::filesystem::remove_all(tree);
    });
    // Some drained path must be the tree itself or one of its ancestors, such as the attempt's
    // folder.
    EXPECT_TRUE(
        std::any_of(drained.begin(), drained.end(),
                    [&](const std::string& path) { return path == tree || tree.starts_with(path + "/"); }))
        << "nothing covers " << tree;
}

TEST_F(FanotifyTest, QuietIntervalsStayTrustedAndEmpty) {
    // Mounts elsewhere (unmarked, or a second mount) are outside the root.
    int trusted = 0;
    // With nothing written, it takes up to 20 drains to get one trusted interval, and that
    // interval has to be empty.
    for (int i = 0; i < 20 && trusted == 0; ++i) {
        if (std::optional<PathSet> drained = changes_->drain()) {
            ++trusted;
            EXPECT_TRUE(drained->empty());
        }
    }
    EXPECT_GT(trusted, 0);
}

// With a one-hour read interval, the source delivers only when flushed. After one flush, twenty
// writes spread over about 40 ms bring no delivery, and a second flush brings all of them.
// Destroying the source must then return well within the hour.
TEST(SystemChangeSource, EventsWaitForTheReadIntervalUnlessFlushed) {
    test::TempDir dir;
    std::unique_ptr<ChangeSource> source = SystemChangeSource::make(dir.path(), std::chrono::hours(1)).source;
    if (!source) GTEST_SKIP() << noSource(dir.path());
    std::mutex mutex;
    int deliveries = 0;
    std::set<std::string> paths;
    // The callback's counters are shared with the test body, so every access to them goes through
    // the mutex.
    ASSERT_TRUE(source->start([&](ChangeBatch&& batch) {
        std::lock_guard lock(mutex);
        ++deliveries;
        paths.insert(batch.paths.begin(), batch.paths.end());
    }));
    // A flush reads at once and starts the interval; what follows waits in the
    // kernel's queue, however long the writes are spread out.
    ASSERT_TRUE(source->flush());
    // Holds the deliveries made up to the first flush, and any later rise before the second flush
    // would mean the reader ran early.
    int flushed = 0;
    {
        std::lock_guard lock(mutex);
        flushed = deliveries;
    }
    std::set<std::string> written;
    for (int i = 0; i < 20; ++i) {
        // writeFile returns the full path written, which is the form the batches are expected to
        // carry.
        written.insert(dir.writeFile("file" + std::to_string(i), "x"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(deliveries, flushed) << "the reader woke for events before its interval ended";
        EXPECT_TRUE(paths.empty());
    }
    // The second flush reads the queued events at once, before the interval ends.
    ASSERT_TRUE(source->flush());
    {
        std::lock_guard lock(mutex);
        for (const std::string& path : written)
            EXPECT_TRUE(paths.contains(path)) << path;
    }
    const auto stopping = std::chrono::steady_clock::now();
    // Destroying the source stops it, and the call is timed to show the stop does not wait out the
    // interval.
    source.reset();
    // A stop that waited for the next read would take the interval's hour.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(30))
        << "a stop waits for no read";
}

// Clears capabilities from the effective and permitted sets of this process.
bool dropCapabilities(std::initializer_list<int> capabilities) {
    // A version 3 header takes two data words, covering capabilities 0 to 63, and pid 0 means the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int capability : capabilities) {
        // Capability n sits in word n / 32 at bit n % 32, so capability 33, for example, is bit 1
        // of data[1].
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    // The inheritable set is written back as it was read, and only the effective and permitted
    // sets lose the bits.
    return syscall(SYS_capset, &header, data) == 0;
}

TEST(SystemChangeSource, AProcessWithoutBothRightsHasNoSourceAndNamesWhatItLacks) {
    // The test needs a working source on / to begin with. Each case drops its rights in a forked
    // child, so the test process keeps its own, and the child's exit status carries the result.
    if (!SystemChangeSource::make("/").source) GTEST_SKIP() << noSource("/");
    struct Case {
        const char* name;
        std::initializer_list<int> dropped;
        std::vector<const char*> named; // in the problem, and no other right
    };
    const Case cases[] = {
        {"without CAP_SYS_ADMIN", {CAP_SYS_ADMIN}, {"CAP_SYS_ADMIN"}},
        {"without CAP_DAC_READ_SEARCH", {CAP_DAC_READ_SEARCH}, {"CAP_DAC_READ_SEARCH"}},
        {"without either", {CAP_SYS_ADMIN, CAP_DAC_READ_SEARCH}, {"CAP_SYS_ADMIN", "CAP_DAC_READ_SEARCH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The exit codes name the failure as the message below spells out, and _exit leaves
            // the child without running atexit handlers.
            if (!dropCapabilities(c.dropped)) _exit(2);
            const SystemChangeSource::Made made = SystemChangeSource::make("/");
            if (made.source) _exit(1);
            // Each of the two rights must appear in the problem text exactly when this case
            // dropped it.
            for (const char* right : {"CAP_SYS_ADMIN", "CAP_DAC_READ_SEARCH"}) {
                const bool named = std::ranges::find(c.named, std::string_view(right)) != c.named.end();
                if ((made.problem.find(right) != std::string::npos) != named) _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        // This case's child is waited for before the next fork.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: a source was made; 2: could not drop the rights; 3: the problem named the wrong rights";
    }
}

// The mount table the probe reads in place of the kernel's, when set.
std::string fakeMountTable;
// Stands in for open. While fakeMountTable is set, a request for /proc/self/mountinfo opens that
// file instead, and any other path goes to the real call.
int openingTheFakeMountTable(const char* path, int flags, mode_t mode) {
    if (!fakeMountTable.empty() && std::strcmp(path, "/proc/self/mountinfo") == 0)
        path = fakeMountTable.c_str();
    return sys::realTable().open(path, flags, mode);
}
// The errno that refusingMarks reports, set for each case before the override is installed.
int markError = 0;
// Stands in for fanotify_mark and fails every call with markError.
int refusingMarks(int, unsigned int, uint64_t, int, const char*) {
    errno = markError;
    return -1;
}

// With both rights held, a root the kernel will not mark says what it
// answered, and a chroot whose root is no mount point (its mount left out of
// the table) says so; neither blames the rights.
TEST(SystemChangeSource, ARootThatCannotBeMarkedSaysWhyAndBlamesNoRight) {
    test::TempDir dir;
    // The test is skipped unless this process can make a real source on the folder, so any failure
    // below comes from the replaced calls.
    if (!SystemChangeSource::make(dir.path()).source) GTEST_SKIP() << noSource(dir.path());
    // For each errno the mark may answer, the problem has to start with the call and path and end
    // with strerror of that errno.
    for (const int error : {EXDEV, ENODEV, EINVAL, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(error));
        // A fresh override for each errno, with only fanotify_mark replaced.
        test::SysCallOverride calls;
        markError = error;
        calls.table().fanotify_mark = &refusingMarks;
        const SystemChangeSource::Made made = SystemChangeSource::make(dir.path());
        EXPECT_EQ(made.source, nullptr);
        EXPECT_THAT(made.problem, ::testing::StartsWith("fanotify_mark on /"));
        EXPECT_THAT(made.problem, ::testing::EndsWith(std::string(" answered ") + std::strerror(error)));
    }
    {
        SCOPED_TRACE("a chroot");
        test::SysCallOverride calls;
        // The fake table lists only /proc, so no mount holds the folder, as in a chroot whose root
        // mount is missing from the table.
        fakeMountTable = dir.writeFile("mountinfo", "22 1 0:21 / /proc rw,relatime - proc proc rw\n");
        calls.table().open = &openingTheFakeMountTable;
        const SystemChangeSource::Made made = SystemChangeSource::make(dir.path());
        // Cleared right after make, so later opens of mountinfo read the kernel's table.
        fakeMountTable.clear();
        EXPECT_EQ(made.source, nullptr);
        EXPECT_THAT(made.problem, ::testing::HasSubstr("the mount holding " + dir.path() +
                                                       " is not in this process's mount table"));
        // Both rights are held, so the problem must not blame either one, and no CAP_ name appears
        // in it.
        EXPECT_THAT(made.problem, ::testing::Not(::testing::HasSubstr("CAP_")));
    }
}

} // namespace
} // namespace sorvane

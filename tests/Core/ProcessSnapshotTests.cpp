#include "Core/safety/ProcessSnapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sorvane {
namespace {

using namespace std::string_literals;

struct PrintCase {
    const char* name;
    std::string processList;
    std::string openFiles;
    // What printing gives back; absent when it is the input itself.
    std::optional<std::string> printedProcessList;
    std::optional<std::string> printedOpenFiles;
};

// Printed back, a snapshot shows every process line, argument, process, descriptor
// and name it was read from, and reads back as the same snapshot: nothing the
// audit compares is lost, merged or made up on the way.
TEST(ProcessSnapshot, PrintsBackWhatItRead) {
    const std::vector<PrintCase> cases{
        {"as the tools print them",
         "1 /sbin/init splash\n812 /usr/bin/bash --login\n4242 /usr/bin/make -C /home/u/app/build all\n",
         "p1\0\nfcwd\0n/\0\nftxt\0n/usr/lib/systemd/systemd\0\n"
         "p4242\0\nfcwd\0n/home/u/app/build\0\nfmem\0n/lib/a.so\0\nfmem\0n/lib/b.so\0\n"
         "f3r\0n/home/u/app/build/x.o (deleted)\0\n"s,
         std::nullopt, std::nullopt},
        {"padding, quotes, blank lines and command fields",
         "  PID COMMAND\n\n    1 /sbin/init   splash\r\n   42 \"/usr/bin/vim\" '--file=/home/u/x'\n",
         "p1\0cinit\0\nfcwd\0n/\0\n\np42\0cvim\0\nf3u\0n/home/u/x\0\n"s,
         "PID COMMAND\n1 /sbin/init splash\n42 /usr/bin/vim --file=/home/u/x\n",
         "p1\0\nfcwd\0n/\0\np42\0\nf3u\0n/home/u/x\0\n"s},
        {"odd process lines",
         "+0042 make\n7\n42 \"\" x\n9 /tmp/\xFF\n5\xE2\x80\x83/a\xE2\x80\xA8"
         "6 b\x0B"
         "8 c\n",
         "", "42 make\n7\n42 \"\" x\n9 /tmp/\xFF\n5 /a\n6 b\n8 c\n", std::nullopt},
        {"names before any process, an empty descriptor, a refused read", "",
         "pabc\0n/x\0\np7\0n/y\0fcwd\0n/a\0f\0n/b\0\np9\0fcwd\0n/proc/9/cwd (readlink: Permission denied)\0\n"s,
         std::nullopt,
         "n/x\0\np7\0\nn/y\0\nfcwd\0n/a\0\nf\0n/b\0\np9\0\nfcwd\0n/proc/9/cwd (readlink: Permission denied)\0\n"s},
    };
    for (const auto& c : cases) {
        const auto snapshot = ProcessSnapshot::parse(c.processList, c.openFiles);
        const auto processList = snapshot.printedProcessList();
        const auto openFiles = snapshot.printedOpenFiles();
        EXPECT_EQ(processList, c.printedProcessList.value_or(c.processList)) << c.name;
        EXPECT_EQ(openFiles, c.printedOpenFiles.value_or(c.openFiles)) << c.name;
        EXPECT_EQ(ProcessSnapshot::parse(processList, openFiles), snapshot) << c.name;
    }
}

} // namespace
} // namespace sorvane

#include "Core/paths/PathText.h"

#include <gtest/gtest.h>
#include <string>

namespace sorvane {
namespace {

TEST(PathText, AbbreviatesOnlyALeadingHomeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/dev/src/app", "/home/dev", "~/src/app"},
        {"/home/dev/", "/home/dev", "~/"},
        {"/home/dev", "/home/dev", "/home/dev"}, // home itself in full
        {"/home/dev", "/home/dev/", "/home/dev"},
        {"/", "/", "/"},                                         // a home of "/" shortens nothing
        {"/home/developer/x", "/home/dev", "/home/developer/x"}, // a longer name is another folder
        {"/home/dev/a/home/dev/b", "/home/dev", "~/a/home/dev/b"},
        {"/srv/home/dev/x", "/home/dev", "/srv/home/dev/x"},
        {"/home/dev/x", "/home/dev/", "~/x"},
        {"/tmp/x", "/", "/tmp/x"},
        {"/home/dév/Ünïcode", "/home/dév", "~/Ünïcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.home);
        EXPECT_EQ(PathText::abbreviatedPath(c.path, c.home), c.shown);
    }
}

// The results row's rule: every occurrence of the home folder's path, wherever
// it stands, becomes "~".
TEST(PathText, ReplacesEveryOccurrenceOfTheHomeFolder) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/dev", "/home/dev", "~"}, // home itself
        {"/home/dev", "/home/dev/", "~"},
        {"/home/dev/src/app", "/home/dev", "~/src/app"},
        {"/home/dev/a/home/dev/b", "/home/dev", "~/a~/b"},
        {"/srv/home/dev/x", "/home/dev", "/srv~/x"},
        {"/home/developer/x", "/home/dev", "/home/developer/x"}, // another folder, not "~eloper"
        {"/home/developer/home/dev", "/home/dev", "/home/developer~"},
        {"/home/dev/home/dev", "/home/dev", "~~"},
        {"/tmp/x", "/home/dev", "/tmp/x"},
        {"/home/de", "/home/dev", "/home/de"},
        {"/tmp/x", "/", "/tmp/x"}, // a home of "/" replaces nothing
        {"/tmp/x", "", "/tmp/x"},
        {"/home/dév/Ünïcode", "/home/dév", "~/Ünïcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.home);
        EXPECT_EQ(PathText::homeReplacedPath(c.path, c.home), c.shown);
    }
}

} // namespace
} // namespace sorvane

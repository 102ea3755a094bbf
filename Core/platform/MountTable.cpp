/*
 * Turns the text of /proc/self/mountinfo into MountEntry records. readOwn reads the whole file
 * into memory and then hands it to parse, which splits it into lines, each line into
 * space-separated fields, and keeps only lines whose fixed fields, "-" separator, type and source
 * are all present and well formed.
 */
#include "Core/platform/MountTable.h"

#include "Core/platform/SysCalls.h"

#include <cerrno>
#include <charconv>

namespace sorvane::MountTable {
namespace {

// The kernel escapes space, tab, newline and backslash as three octal digits.
std::string unescape(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three more characters after the backslash, so a trailing "\04" is copied
        // as written.
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                // The three digits are read as base 8; for "\040" that is 0*64 + 4*8 + 0 = 32, a
                // space.
                text.push_back(
                    static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

// Runs of spaces yield no empty fields, so "a  b" splits into two.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        if (end > at) result.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

} // namespace

std::vector<MountEntry> parse(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

        // id parent major:minor root mount-point options [optional…] - type source super-options
        std::vector<std::string_view> parts = fields(line);
        // The optional fields follow the six fixed ones, so the "-" separator is searched for from
        // index 6 on.
        std::size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-")
            ++separator;
        // The line is dropped unless a "-" is found with both type and source after it.
        if (parts.size() < 6 || separator + 2 >= parts.size()) continue;
        MountEntry entry;
        auto [end, error] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), entry.id);
        // The whole id field must be a number; "12x" is rejected.
        if (error != std::errc() || end != parts[0].data() + parts[0].size()) continue;
        if (parts[2].find(':') == std::string_view::npos) continue;
        entry.device = parts[2];
        entry.root = unescape(parts[3]);
        entry.mountPoint = unescape(parts[4]);
        // Only absolute mount points are kept.
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
        entry.type = unescape(parts[separator + 1]);
        entry.source = unescape(parts[separator + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::vector<MountEntry>> readOwn() {
    // The file reports no size; read to its end, within a bound no real table nears.
    constexpr std::size_t limit = 16 << 20;
    sys::FileDescriptor fd(sys::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = sys::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > limit) return std::nullopt;
    }
    return parse(text);
}

} // namespace sorvane::MountTable

#pragma once

#include "Core/paths/PathProfile.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::ProjectLocations {

inline constexpr std::array<std::string_view, 12> knownProjectFolderNames{
    "Developer", "Projects", "Code",         "code",      "dev",        "wendrova",
    "src",       "repos",    "Repositories", "workspace", "Workspaces", "GitHub"};
inline constexpr std::array<std::string_view, 9> suggestionExcludedNames{
    "Library", "Applications", "Desktop", "Documents", "Downloads", "Pictures", "Movies", "Music", "Public"};
inline constexpr std::array<std::string_view, 4> projectFolderMarkers{"package.json", "Package.swift",
                                                                      "Cargo.toml", ".git"};

// The folders of a home folder that likely hold projects: the customary names,
// in any ASCII case, plus every visible top-level folder holding a project
// marker, each folder once, in the order a file browser shows them. Paths are
// not canonicalised.
std::vector<std::string> suggested(std::string_view home, const PathProfile& profile = PathProfile::host());

} // namespace sorvane::ProjectLocations

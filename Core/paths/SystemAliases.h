#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace sorvane::SystemAliases {

// The alias table of a Linux system: each symbolic link directly in `root`,
// owned by `owner`, that resolves to a folder strictly below `varFolder`, as
// (link path, resolved path) in name order. Image-based systems link /home to
// /var/home; a home reached that way is then as safe as any other.
std::vector<std::pair<std::string, std::string>>
linkedVarFolders(std::string_view root = "/", std::string_view varFolder = "/var", uid_t owner = 0);

} // namespace sorvane::SystemAliases

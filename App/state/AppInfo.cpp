/*
 * Reads string entries from a property list parsed with libplist, either from given bytes or from
 * the compiled-in resource. The resource overload reads the file and hands its bytes to the bytes
 * overload. The display name falls back to the fixed product name whenever no string entry is
 * found.
 */
#include "App/state/AppInfo.h"

#include "App/state/Resources.h"

#include <QFile>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace sorvane::AppInfo {

namespace {

// The list is ours and tiny; anything larger is not it.
constexpr qint64 maximumBytes = 65'536;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};

} // namespace

std::optional<std::string> stringEntry(std::string_view plistBytes, std::string_view key) {
    if (plistBytes.empty() || plistBytes.size() > static_cast<std::size_t>(maximumBytes)) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(plistBytes.data(), static_cast<uint32_t>(plistBytes.size()), &parsed);
    // parsed starts null, so a parse that yields nothing ends at the !root check below; the
    // unique_ptr frees the tree on every later return.
    std::unique_ptr<void, PlistFree> root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    const std::string name(key);
    plist_t node = plist_dict_get_item(root.get(), name.c_str());
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value) return std::nullopt;
    // The string libplist hands back is copied into the result, then released with free.
    std::string result(value);
    std::free(value);
    return result;
}

std::optional<std::string> stringEntry(std::string_view key) {
    loadResources();
    QFile file(QString::fromUtf8(resourcePath.data(), static_cast<qsizetype>(resourcePath.size())));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reading one byte past the cap makes an oversized resource fail the size check in the bytes
    // overload instead of being parsed in truncated form.
    const QByteArray bytes = file.read(maximumBytes + 1);
    return stringEntry(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), key);
}

std::string appDisplayName(std::string_view plistBytes) {
    // An empty string stored under the key is still a string, so it is returned; only a missing or
    // non-string entry falls back.
    return stringEntry(plistBytes, "CFBundleDisplayName").value_or("Sorvane");
}

std::string appDisplayName() {
    return stringEntry("CFBundleDisplayName").value_or("Sorvane");
}

} // namespace sorvane::AppInfo

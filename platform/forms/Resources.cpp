#include "forms/Resources.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {
std::map<String, std::string_view>& Table() {
  static std::map<String, std::string_view> table;
  return table;
}

// QUORVANE_RESOURCES names a folder whose files take the place of the
// built-in resources of the same name: a layout or picture can be tried out
// without a rebuild. Only plain file names are looked up there.
std::string_view FromOverrideFolder(const String& name) {
  static std::map<String, std::unique_ptr<String>> loaded;
  const char* folder = std::getenv("QUORVANE_RESOURCES");
  if (!folder || !*folder || name.empty() || name.find('/') != String::npos || name[0] == '.') return {};
  if (auto it = loaded.find(name); it != loaded.end()) return *it->second;
  std::ifstream in(String(folder) + "/" + name, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  auto& kept = loaded[name] = std::make_unique<String>(content.str());
  return *kept;
}
}  // namespace

ResourceRegistrar::ResourceRegistrar(const char* name, const unsigned char* data,
                                     std::size_t size) {
  Table()[name] = std::string_view(reinterpret_cast<const char*>(data), size);
}

std::string_view FindResource(const String& name) {
  if (const auto replaced = FromOverrideFolder(name); replaced.data()) return replaced;
  auto it = Table().find(name);
  if (it == Table().end()) throw Exception("Resource '" + name + "' not found");
  return it->second;
}

bool HasResource(const String& name) {
  return FromOverrideFolder(name).data() != nullptr || Table().count(name) != 0;
}

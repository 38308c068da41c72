#include "forms/Resources.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "setup/Setup.h"

namespace {
std::map<String, std::string_view>& Table() {
  static std::map<String, std::string_view> table;
  return table;
}

// The setup may name a folder whose files take the place of the built-in
// resources of the same name: a layout or picture can be tried out without a
// rebuild. Only plain file names are looked up there. A file read is kept for
// the process, as the built-in ones are, since callers hold views of it.
std::string_view FromOverrideFolder(const String& name) {
  static std::map<String, std::unique_ptr<String>> loaded;  // by path
  const platform::Setup* setup = platform::InstalledSetup();
  if (!setup || setup->resources.empty()) return {};
  if (name.empty() || name.find('/') != String::npos || name[0] == '.') return {};
  const String path = setup->resources + "/" + name;
  if (auto it = loaded.find(path); it != loaded.end()) return *it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  auto& kept = loaded[path] = std::make_unique<String>(content.str());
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

#include "forms/Resources.h"

#include <map>

namespace {
std::map<String, std::string_view>& Table() {
  static std::map<String, std::string_view> table;
  return table;
}
}  // namespace

ResourceRegistrar::ResourceRegistrar(const char* name, const unsigned char* data,
                                     std::size_t size) {
  Table()[name] = std::string_view(reinterpret_cast<const char*>(data), size);
}

std::string_view FindResource(const String& name) {
  auto it = Table().find(name);
  if (it == Table().end()) throw Exception("Resource '" + name + "' not found");
  return it->second;
}

bool HasResource(const String& name) { return Table().count(name) != 0; }

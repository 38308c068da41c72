#pragma once
// Resources linked into the executable: form layouts and pictures. The build
// compiles the files of the program's resources folder into a table that
// registers itself at start-up; the platform looks them up by file name.

#include <cstddef>
#include <string_view>

#include "sysutils/SysUtils.h"

class ResourceRegistrar {
 public:
  ResourceRegistrar(const char* name, const unsigned char* data, std::size_t size);
};

// The file of that name in the installed setup's resource folder, if it names
// one and the file is there, else the built-in one. Throws Exception
// "Resource 'name' not found" when absent.
std::string_view FindResource(const String& name);

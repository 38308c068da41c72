#pragma once
// Cue sheets in the styles rippers write, each with the marked raw files it
// names and the table of contents and sectors it must give. The drive tests
// read them through the image drive; the behaviour tests play them.

#include <ostream>
#include <string>
#include <vector>

#include "ImageFiles.h"

namespace drives_test {

struct MarkedFile {
  std::string name;  // may hold folders, made as needed
  int id;
  int sectors;
  bool big_endian = false;
  int extra_bytes = 0;
};

struct Probe {
  int disc_sector;
  Origin origin;
};

struct GoodSheet {
  const char* label;
  std::string cue;
  std::vector<MarkedFile> files;
  drives::TableOfContents toc;
  std::vector<Probe> probes;
};

inline std::ostream& operator<<(std::ostream& out, const GoodSheet& sheet) { return out << sheet.label; }

void MakeFiles(const TempFolder& folder, const std::vector<MarkedFile>& files);

const std::vector<GoodSheet>& GoodSheets();

}  // namespace drives_test

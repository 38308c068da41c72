// The hive text: whatever parses formats to a text that parses back to the
// same hive, formats the same again, and takes a new value where it says.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "registry/HiveFile.h"

using registry::Hive;
using registry::HiveValue;

namespace {

bool SameValues(const Hive& a, const Hive& b) {
  for (std::size_t section = 0; section < a.SectionCount(); ++section) {
    const std::string path = a.SectionPath(section);
    for (const HiveValue& value : a.SectionValues(section)) {
      // The first value of a name in its key is the one found.
      const std::optional<HiveValue> mine = a.FindValue(path, value.name);
      const std::optional<HiveValue> theirs = b.FindValue(path, value.name);
      if (!mine || !theirs || theirs->type != mine->type || theirs->data != mine->data) return false;
    }
  }
  return a.SectionCount() == b.SectionCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Hive hive;
  try {
    hive = registry::ParseHive(text);
  } catch (const registry::HiveError&) {
    return 0;
  }
  const std::string once = registry::FormatHive(hive);
  Hive again;
  try {
    again = registry::ParseHive(once);
  } catch (const registry::HiveError& error) {
    FUZZ_FAIL("a formatted hive does not parse: " << error.what());
  }
  FUZZ_CHECK(SameValues(hive, again) && SameValues(again, hive), "values changed through a format and a parse");
  FUZZ_CHECK(registry::FormatHive(again) == once, "formatting is not stable");

  // A new value lands in its key and survives the text.
  const std::string key =
      hive.SectionCount() == 0 ? "HKEY_LOCAL_MACHINE\\Fuzz" : hive.SectionPath(hive.SectionCount() - 1);
  const HiveValue value{"Fuzz Value", registry::kTypeDword, registry::DwordBytes(0x12345678)};
  try {
    again.SetValue(key, value);
    const Hive changed = registry::ParseHive(registry::FormatHive(again));
    const std::optional<HiveValue> found = changed.FindValue(key, "Fuzz Value");
    FUZZ_CHECK(found && found->data == value.data, "a value set is not read back");
  } catch (const registry::HiveError&) {
    // A key path the text cannot carry (a line break in it) is refused.
  }
  return 0;
}

// Layout text: whatever parses is written back out and parses to the same
// tree, and stays within the nesting limit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "forms/Layout.h"

namespace {

// Text in the layout notation: printable runs in quotes, anything else as
// #code.
std::string Quoted(const std::string& text) {
  // Without this the loop would add nothing, and the property would be written with no value after
  // its equals sign.
  if (text.empty()) return "''";
  std::string out;
  bool open = false;
  for (const char c : text) {
    // Through unsigned char, a byte above 0x7f gives a positive code: 0xE9 is written #233, even
    // where char is signed.
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7f) {
      if (!open) out += '\'';
      open = true;
      // A quote inside a run is doubled so that it does not end the run: it's followed by a line
      // feed becomes 'it''s'#10.
      out += c == '\'' ? "''" : std::string(1, c);
    } else {
      if (open) out += '\'';
      open = false;
      out += '#' + std::to_string(code);
    }
  }
  if (open) out += '\'';
  return out;
}

std::string Value(const LayoutValue& value) {
  switch (value.kind) {
    case LayoutValue::Kind::Integer: return std::to_string(value.integer);
    case LayoutValue::Kind::Text: return Quoted(value.text);
    case LayoutValue::Kind::Identifier: return value.text;
    case LayoutValue::Kind::Boolean: return value.boolean ? "True" : "False";
    case LayoutValue::Kind::Set: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.members.size(); ++i) out += (i ? ", " : "") + value.members[i];
      return out + "]";
    }
  }
  // Reached only by a kind outside the cases above, each of which returns.
  return "";
}

// Appends the object depth first: its own properties, then each child two spaces further in, then
// the end that closes it.
void Write(const LayoutObject& object, const std::string& indent, std::string& out) {
  out += indent + "object " + object.name + ": " + object.class_name + "\n";
  for (const LayoutProperty& property : object.properties) {
    out += indent + "  " + property.name + " = " + Value(property.value) + "\n";
  }
  for (const LayoutObject& child : object.children) Write(child, indent + "  ", out);
  out += indent + "end\n";
}

// Every field is compared whatever the kind, so a field the kind does not use must match as well.
bool SameValue(const LayoutValue& a, const LayoutValue& b) {
  return a.kind == b.kind && a.integer == b.integer && a.text == b.text && a.boolean == b.boolean &&
         a.members == b.members;
}

// Raises deepest on entry, before comparing anything. The walk stops at the first difference, so
// deepest covers the whole tree only when the result is true.
bool SameTree(const LayoutObject& a, const LayoutObject& b, int depth, int& deepest) {
  deepest = std::max(deepest, depth);
  // Equal counts are settled first because the loops below index b by the sizes of a.
  if (a.name != b.name || a.class_name != b.class_name || a.properties.size() != b.properties.size() ||
      a.children.size() != b.children.size())
    return false;
  for (std::size_t i = 0; i < a.properties.size(); ++i) {
    if (a.properties[i].name != b.properties[i].name || !SameValue(a.properties[i].value, b.properties[i].value))
      return false;
  }
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!SameTree(a.children[i], b.children[i], depth + 1, deepest)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  LayoutObject tree;
  try {
    tree = ParseLayout(text);
  } catch (const Exception&) {
    return 0;
  }
  std::string written;
  Write(tree, "", written);
  LayoutObject back;
  try {
    back = ParseLayout(written);
  } catch (const Exception& error) {
    FUZZ_FAIL("a layout written back does not parse: " << error.Message() << "\n" << written);
  }
  // The root counts as depth 1, so 32 allows 31 levels below it. SameTree fills deepest, so it has
  // to run before the limit is checked.
  int deepest = 0;
  FUZZ_CHECK(SameTree(tree, back, 1, deepest), "a layout changed when written back:\n" << written);
  FUZZ_CHECK(deepest <= 32, "objects nested " << deepest << " deep");
  return 0;
}

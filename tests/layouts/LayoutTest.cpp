// The layout text's limits: objects nest only so deep, and a file past the
// limit fails with the line where it went too deep, never with a crash.

#include <gtest/gtest.h>

#include "forms/Layout.h"

namespace {

// `depth` objects, each inside the one before.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "object O" + std::to_string(i) + ": TPanel\n";
  for (int i = 0; i < depth; ++i) text += "end\n";
  return text;
}

int Depth(const LayoutObject& object) { return object.children.empty() ? 1 : 1 + Depth(object.children[0]); }

TEST(Layout, ObjectsNestToTheLimitAndNoFurther) {
  EXPECT_EQ(Depth(ParseLayout(Nested(32))), 32);
  for (const int depth : {33, 20000}) {  // 20,000 levels (340 KB) once overflowed the stack
    SCOPED_TRACE(depth);
    try {
      ParseLayout(Nested(depth));
      ADD_FAILURE() << "parsed";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "line 33: objects nested more than 32 deep");
    }
  }
}

}  // namespace

#pragma once
// Form layouts: a small text format describing a form and its components,
//
//   object Form1: TForm1
//     Caption = 'CD Quorvane 1.0'
//     ClientWidth = 297
//     object Label1: TLabel
//       Left = 8
//       Font.Color = clNavy
//       OnClick = Label1Click
//     end
//   end
//
// Values are integers, 'quoted strings' ('' stands for one quote, and #10
// after a string appends a line feed), identifiers, True/False and sets
// [a, b]. Anything else is an error with the line it was found on.

#include <variant>
#include <vector>

#include "sysutils/SysUtils.h"

struct LayoutValue {
  enum class Kind { Integer, Text, Identifier, Boolean, Set };
  Kind kind = Kind::Integer;
  long long integer = 0;
  String text;                  // Text and Identifier
  bool boolean = false;
  std::vector<String> members;  // Set
  int line = 0;

  // Typed access; each throws Exception naming the line when the value has
  // another kind.
  int AsInt() const;
  String AsText() const;
  String AsIdentifier() const;
  bool AsBool() const;
  const std::vector<String>& AsSet() const;
};

struct LayoutProperty {
  String name;
  LayoutValue value;
};

struct LayoutObject {
  String name;
  String class_name;
  int line = 0;
  std::vector<LayoutProperty> properties;
  std::vector<LayoutObject> children;
};

// Parses layout text; throws Exception "line N: ..." when malformed.
LayoutObject ParseLayout(const String& text);

/*
 * Turns layout text into a tree of objects and gives typed access to the values in it. A
 * recursive-descent parser walks the text once with a position and a line counter: an object reads
 * its header line, then properties and nested objects until its 'end'. The first error throws with
 * the current line, so no partial tree is returned. Values keep their kind and line, which lets
 * the As... accessors report a mismatch long after parsing.
 */
#include "forms/Layout.h"

#include <cctype>

namespace {

String KindName(LayoutValue::Kind kind) {
  switch (kind) {
    case LayoutValue::Kind::Integer: return "a number";
    case LayoutValue::Kind::Text: return "a text";
    case LayoutValue::Kind::Identifier: return "a name";
    case LayoutValue::Kind::Boolean: return "True or False";
    case LayoutValue::Kind::Set: return "a set";
  }
  return "a value";
}

[[noreturn]] void WrongKind(const LayoutValue& value, LayoutValue::Kind wanted) {
  throw Exception("line " + IntToStr(value.line) + ": expected " + KindName(wanted) +
                  ", found " + KindName(value.kind));
}

// Newlines are consumed only in SkipBlank, which keeps line_ in step with pos_. The other methods
// stop at a newline, so a header or a property has to fit on one line.
class Parser {
 public:
  explicit Parser(const String& text) : text_(text) {}

  LayoutObject ParseDocument() {
    SkipBlank();
    LayoutObject root = ParseObject();
    SkipBlank();
    // Blank lines and comments may follow the root object, but not a second object.
    if (pos_ < text_.size()) Fail("text after the final 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(const String& what) const {
    throw Exception("line " + IntToStr(line_) + ": " + what);
  }

  void SkipBlank() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  void SkipSpaces() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r'))
      ++pos_;
  }

  static bool IsNameChar(char c) {
    // The dot makes "Font.Color" a single name. The cast matters because isalnum is undefined for
    // negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }

  String Name() {
    SkipSpaces();
    std::size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    if (start == pos_) Fail("expected a name");
    if (std::isdigit(static_cast<unsigned char>(text_[start]))) Fail("a name cannot start with a digit");
    return text_.substr(start, pos_ - start);
  }

  void Expect(char c) {
    SkipSpaces();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(String("expected '") + c + "'");
    ++pos_;
  }

  // Checks that nothing but a comment is left, without consuming the newline, so that SkipBlank
  // still counts it.
  void EndOfLine() {
    SkipSpaces();
    if (pos_ < text_.size() && text_[pos_] == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')
      return;  // a comment; SkipBlank takes it
    if (pos_ < text_.size() && text_[pos_] != '\n') Fail("unexpected text at the end of the line");
  }

  // Objects nest as deep as a form's controls do: a few levels. The limit
  // keeps a hostile file from running the parser (and every walk over the
  // tree after it) out of stack.
  static constexpr int kMaxNesting = 32;

  LayoutObject ParseObject(int depth = 1) {
    LayoutObject object;
    object.line = line_;
    if (Name() != "object") Fail("expected 'object'");
    // The root has depth 1, so 32 levels parse and the 33rd fails before its name is read.
    if (depth > kMaxNesting) Fail("objects nested more than " + IntToStr(kMaxNesting) + " deep");
    object.name = Name();
    Expect(':');
    object.class_name = Name();
    EndOfLine();
    for (;;) {
      SkipBlank();
      if (pos_ >= text_.size()) Fail("missing 'end' for object '" + object.name + "'");
      // A nested object is recognised by its first word, then the position goes back here so the
      // recursive call can read "object" itself. Name() never crosses a newline, so line_ needs no
      // rewinding.
      std::size_t mark = pos_;
      const int line = line_;
      String word = Name();
      if (word == "end") {
        EndOfLine();
        return object;
      }
      if (word == "object") {
        pos_ = mark;
        object.children.push_back(ParseObject(depth + 1));
        continue;
      }
      Expect('=');
      LayoutValue value = ParseValue();
      value.line = line;
      EndOfLine();
      // Repeated names are all kept, in file order; nothing is merged here.
      object.properties.push_back({word, value});
    }
  }

  LayoutValue ParseValue() {
    SkipSpaces();
    if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("missing value");
    LayoutValue value;
    value.line = line_;
    char c = text_[pos_];
    // The first character alone decides the kind, and a bare word is left for the last branch.
    if (c == '\'' || c == '#') {
      value.kind = LayoutValue::Kind::Text;
      value.text = Text();
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      value.kind = LayoutValue::Kind::Integer;
      value.integer = Integer();
    } else if (c == '[') {
      value.kind = LayoutValue::Kind::Set;
      ++pos_;
      SkipSpaces();
      // "[]" is a valid empty set, but a comma must be followed by a name, so "[a, ]" fails.
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return value;
      }
      for (;;) {
        value.members.push_back(Name());
        SkipSpaces();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        break;
      }
    } else {
      String name = Name();
      // Case matters: "true" becomes an Identifier, which AsBool then rejects.
      if (name == "True" || name == "False") {
        value.kind = LayoutValue::Kind::Boolean;
        value.boolean = name == "True";
      } else {
        value.kind = LayoutValue::Kind::Identifier;
        value.text = name;
      }
    }
    return value;
  }

  long long Integer() {
    std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    std::size_t digits = pos_;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // Twelve digits at most keep stoll from overflowing. The result may still exceed an int, which
    // AsInt checks. A lone "-" fails here too.
    if (digits == pos_ || pos_ - digits > 12) Fail("bad number");
    return std::stoll(text_.substr(start, pos_ - start));
  }

  // 'quoted' parts and #nn character codes, joined: 'line one'#10'line two'.
  String Text() {
    String out;
    // Parts must touch: 'a'#10'b' gives three characters, while a space ends the text and
    // EndOfLine rejects what follows. Inside quotes, 'it''s' gives it's.
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated text");
          if (text_[pos_] == '\'') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              out += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          out += text_[pos_++];
        }
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        std::size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // Three digits at most keep stoi in range; the check below then limits the code to one
        // byte.
        if (start == pos_ || pos_ - start > 3) Fail("bad character code");
        int code = std::stoi(text_.substr(start, pos_ - start));
        if (code > 255) Fail("bad character code");
        out += static_cast<char>(code);
      } else {
        return out;
      }
    }
  }

  // A reference, not a copy, so the text must outlive the parser.
  const String& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

int LayoutValue::AsInt() const {
  if (kind != Kind::Integer) WrongKind(*this, Kind::Integer);
  // The parser accepts up to twelve digits, so 2147483648 gets this far and throws instead of
  // wrapping.
  if (integer < -2147483648LL || integer > 2147483647LL)
    throw Exception("line " + IntToStr(line) + ": number out of range");
  return static_cast<int>(integer);
}

String LayoutValue::AsText() const {
  if (kind != Kind::Text) WrongKind(*this, Kind::Text);
  return text;
}

String LayoutValue::AsIdentifier() const {
  // Identifiers and quoted texts share the text field; only the kind tells clNavy from 'clNavy'.
  if (kind != Kind::Identifier) WrongKind(*this, Kind::Identifier);
  return text;
}

bool LayoutValue::AsBool() const {
  if (kind != Kind::Boolean) WrongKind(*this, Kind::Boolean);
  return boolean;
}

// The reference points into this value and is valid only as long as the value lives.
const std::vector<String>& LayoutValue::AsSet() const {
  if (kind != Kind::Set) WrongKind(*this, Kind::Set);
  return members;
}

LayoutObject ParseLayout(const String& text) {
  return Parser(text).ParseDocument();
}

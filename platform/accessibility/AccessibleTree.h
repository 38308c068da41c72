#pragma once
// The program's windows as assistive technologies see them: a tree of
// accessible objects (the application, its shown forms and message boxes,
// their controls, the media bar's buttons, the menus), each with a role, a
// name, states, a box on the screen and the actions it offers. Read from the
// forms each time it is asked, so it never falls behind them; only the
// numbers that name the objects are kept.
//
// Roles, states and relations are at-spi2-core's published numbers. Every
// call is made on the UI thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "forms/Forms.h"
#include "forms/UiBackend.h"

namespace accessibility {

struct Node {
  enum Kind : std::uint8_t {
    kApplication,
    kForm,
    kControl,
    kPart,      // one button of a control that has several (the media bar)
    kMenuBar,
    kMenuItem,  // a menu of the bar, an item, or a separator line
    kBox,       // a message box
    kBoxText,
    kBoxButton,
  };
  Kind kind = kApplication;
  TForm* form = nullptr;        // the form it is on, if any
  TControl* control = nullptr;  // kControl, kPart
  TMenuItem* item = nullptr;    // kMenuItem
  int index = -1;               // kPart: the part; kBox*: the box, outermost 0

  bool operator==(const Node&) const = default;
};

// The states, as the two 32-bit words of the protocol's state set.
using StateSet = std::array<std::uint32_t, 2>;
bool Has(const StateSet& states, int state);

struct Relation {
  std::uint32_t type = 0;
  std::vector<Node> targets;
};

class AccessibleTree {
 public:
  // The number that names a node on the bus; the application is 0. A node
  // keeps its number for as long as it lives.
  int IdOf(const Node& node);
  // The node a number names, or none once it is gone.
  std::optional<Node> NodeOf(int id) const;

  // Forms and boxes coming and going.
  void Forget(const TForm& form);
  void OpenBox(const MessageBoxRequest& box);
  void CloseBox();
  int BoxCount() const { return static_cast<int>(boxes_.size()); }

  Node Parent(const Node& node) const;
  std::vector<Node> Children(const Node& node) const;
  int IndexInParent(const Node& node) const;
  std::uint32_t Role(const Node& node) const;
  std::string Name(const Node& node) const;  // UTF-8
  StateSet States(const Node& node) const;
  std::vector<Relation> Relations(const Node& node) const;
  // Where the node is on the screen, in pixels.
  TRect ScreenBox(const Node& node) const;
  // The topmost window of the program: the innermost box, else the modal
  // form shown last, else the main form; none when nothing is shown.
  std::optional<Node> ActiveWindow() const;
  // The window a node is in (itself for a window).
  Node WindowOf(const Node& node) const;
  // The deepest node under a screen point, inside `within`.
  std::optional<Node> NodeAt(const Node& within, int x, int y) const;

  // What can be done to a node: its actions' names ("click"), in order.
  std::vector<std::string> Actions(const Node& node) const;
  // Whether the action would be taken now: a window behind a modal one takes
  // no input, as with the mouse.
  bool CanAct(const Node& node) const;
  // Takes the action, as a click would (call it from the loop, not from
  // inside a bus call).
  void Act(const Node& node);

 private:
  std::vector<TForm*> ShownForms() const;
  std::vector<Node> ControlsOf(const TWinControl& container, TForm* form) const;
  TPoint ClientOnScreen(const TForm& form) const;

  using Key = std::tuple<int, const void*, int>;
  std::map<Key, int> ids_;
  std::map<int, Node> nodes_;
  int next_id_ = 1;
  std::vector<MessageBoxRequest> boxes_;
  int boxes_opened_ = 0;  // numbers each box, so a new box is a new object
  std::vector<int> box_serials_;  // of the boxes up, outermost first
};

}  // namespace accessibility

/*
 * Presents the forms, controls, menus and open message boxes of the running program as one tree of
 * nodes for AT-SPI, the accessibility bus. Children reads the live objects afresh on each call,
 * and Parent, IndexInParent and NodeAt must agree with what it builds. The state kept here is the
 * numbers given out and the stack of open boxes: IdOf assigns a number, NodeOf turns it back into
 * a node, and Forget and CloseBox drop the numbers of what goes away. Act passes through CanAct,
 * which admits input only to the window that ActiveWindow names.
 */
#include "accessibility/AccessibleTree.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cerrno>

#include "sysutils/Utf8.h"

namespace accessibility {
namespace {

// States are packed 32 to a word: state 40 sets bit 8 of word 1.
void Add(StateSet& states, AtspiStateType state) {
  states[state / 32] |= 1u << (state % 32);
}

// Valid UTF-8 passes unchanged; anything else is read as Latin-1, so a lone byte E9 becomes the
// two bytes C3 A9.
std::string Utf8(const String& text) { return utf8::IsValid(text) ? text : utf8::FromLatin1(text); }

// Walks up to the outermost parent, because a control whose own flag says visible is still unseen
// inside a hidden container.
bool VisibleUp(const TControl& control) {
  for (const TControl* c = &control; c; c = c->GetParent())
    if (!c->GetVisible()) return false;
  return true;
}

// Follows the same walk as VisibleUp: one disabled ancestor is enough to disable everything inside
// it.
bool EnabledUp(const TControl& control) {
  for (const TControl* c = &control; c; c = c->GetParent())
    if (!c->GetEnabled()) return false;
  return true;
}

// Decoration only: nothing to read.
bool Decorative(const TControl& control) { return dynamic_cast<const TBevel*>(&control) != nullptr; }

// The menu item or menu that holds `item` in `items`, or null at the top.
const TMenuItem* MenuHolding(const std::vector<TMenuItem*>& items, const TMenuItem* item,
                             const TMenuItem* holder, bool& found) {
  for (const TMenuItem* candidate : items) {
    if (candidate == item) {
      found = true;
      return holder;
    }
    // The candidate becomes the holder for its own items, so a match at any depth returns the menu
    // directly above it, not the top one.
    const TMenuItem* inner = MenuHolding(candidate->Items, item, candidate, found);
    if (found) return inner;
  }
  // Null is also the answer for an item at the top level; only `found` tells that from no match.
  return nullptr;
}

// A caption ending in a colon labels the label to its right on its row.
bool IsCaption(const TLabel& label) {
  const String text = label.GetCaption();
  return !text.empty() && text.back() == ':';
}

// Searches the labels under the same parent that start further right and takes the leftmost one on
// the caption's row. Null means that the label is no caption or that nothing stands beside it.
const TLabel* LabelledBy(const TLabel& caption) {
  const TWinControl* parent = caption.GetParent();
  if (!parent || !IsCaption(caption)) return nullptr;
  const TLabel* best = nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const auto* other = dynamic_cast<const TLabel*>(parent->Control(i));
    if (!other || other == &caption || other->GetLeft() <= caption.GetLeft()) continue;
    // The rows need only overlap, not line up: a caption at top 10 with height 13 matches a label
    // at top 22, but not one at 23.
    const bool same_row = other->GetTop() < caption.GetTop() + caption.GetHeight() &&
                          caption.GetTop() < other->GetTop() + other->GetHeight();
    if (same_row && (!best || other->GetLeft() < best->GetLeft())) best = other;
  }
  return best;
}

TRect Offset(TRect box, int dx, int dy) {
  box.Left += dx;
  box.Right += dx;
  box.Top += dy;
  box.Bottom += dy;
  return box;
}

}  // namespace

// Reads the bit that Add sets. `state` is not checked against the size of the set, so callers must
// pass one that fits.
bool Has(const StateSet& states, int state) { return (states[state / 32] >> (state % 32)) & 1u; }

// Returns the number already given to this node, or the next new one. The kind belongs in the key
// because a form and its menu bar share the form's pointer, and the index because all parts of a
// control share the control's pointer. The application is fixed at 0 and is not stored.
int AccessibleTree::IdOf(const Node& node) {
  if (node.kind == Node::kApplication) return 0;
  const void* object = node.kind == Node::kMenuItem ? static_cast<const void*>(node.item)
                       : node.kind == Node::kForm || node.kind == Node::kMenuBar
                           ? static_cast<const void*>(node.form)
                           : static_cast<const void*>(node.control);
  int index = node.index;
  // A box's index is its place in the stack and is used again; its serial is not. If the box at
  // index 0 with serial 1 closes and another opens, that one has index 0 but serial 2, and so gets
  // a new number.
  if (node.kind >= Node::kBox) index = box_serials_.at(node.index);
  const Key key{node.kind, object, index};
  const auto found = ids_.find(key);
  if (found != ids_.end()) return found->second;
  const int id = next_id_++;
  ids_[key] = id;
  // The stored node keeps the stack index, not the serial. It stays right because boxes leave from
  // the top, so those below never move.
  nodes_[id] = node;
  return id;
}

// Empty for a number that was never given out or has been dropped, so callers must be ready for an
// old number to lead nowhere.
std::optional<Node> AccessibleTree::NodeOf(int id) const {
  if (id == 0) return Node{};
  const auto found = nodes_.find(id);
  if (found == nodes_.end()) return std::nullopt;
  return found->second;
}

// Drops the numbers of the form and of its controls, parts and menu entries, all recognised by the
// form pointer in the stored node. Otherwise a later form at the same address could inherit them.
// Box nodes hold a null form and are not touched.
void AccessibleTree::Forget(const TForm& form) {
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (nodes_.at(it->second).form == &form) {
      // This erase comes first because it reads the number through `it`, which the next line
      // invalidates.
      nodes_.erase(it->second);
      it = ids_.erase(it);
    } else {
      ++it;
    }
  }
}

// Both stacks grow and shrink together, so one index serves both. The count behind the serials is
// not lowered when a box closes.
void AccessibleTree::OpenBox(const MessageBoxRequest& box) {
  boxes_.push_back(box);
  box_serials_.push_back(++boxes_opened_);
}

// Closes the topmost box and drops the numbers of the box, its text and its button, which share
// one serial. With no box open it does nothing.
void AccessibleTree::CloseBox() {
  if (boxes_.empty()) return;
  const int serial = box_serials_.back();
  for (auto it = ids_.begin(); it != ids_.end();) {
    // The kind is tested as well, because part 1 of a control has a 1 in the same place of its key
    // as the box with serial 1.
    if (std::get<0>(it->first) >= Node::kBox && std::get<2>(it->first) == serial) {
      nodes_.erase(it->second);
      it = ids_.erase(it);
    } else {
      ++it;
    }
  }
  boxes_.pop_back();
  box_serials_.pop_back();
}

namespace {
// Forms are owned by the application or by another form (a box a handler
// builds for itself).
void CollectShownForms(const TComponent& owner, std::vector<TForm*>& forms) {
  // A hidden form is left out, yet the forms it owns are still searched. An owner is listed before
  // the forms it owns, an order ActiveWindow builds on.
  for (int i = 0; i < owner.ComponentCount(); ++i) {
    auto* form = dynamic_cast<TForm*>(owner.Component(i));
    if (!form) continue;
    if (form->Showing()) forms.push_back(form);
    CollectShownForms(*form, forms);
  }
}
}  // namespace

std::vector<TForm*> AccessibleTree::ShownForms() const {
  std::vector<TForm*> forms;
  CollectShownForms(*Application, forms);
  return forms;
}

// Hidden controls are included, and States tells them apart. `form` is passed along because a
// control nested in a panel must still record the window it belongs to.
std::vector<Node> AccessibleTree::ControlsOf(const TWinControl& container, TForm* form) const {
  std::vector<Node> children;
  for (int i = 0; i < container.ControlCount(); ++i) {
    TControl* control = container.Control(i);
    if (!Decorative(*control)) children.push_back({Node::kControl, form, control, nullptr, -1});
  }
  return children;
}

// The order built here decides IndexInParent and which child NodeAt tries first. Nodes are
// compared with ==, so the fields a kind does not use are filled with the same null or -1 here, in
// Parent and in WindowOf.
std::vector<Node> AccessibleTree::Children(const Node& node) const {
  std::vector<Node> children;
  switch (node.kind) {
    case Node::kApplication:
      for (TForm* form : ShownForms()) children.push_back({Node::kForm, form, nullptr, nullptr, -1});
      for (int i = 0; i < BoxCount(); ++i) children.push_back({Node::kBox, nullptr, nullptr, nullptr, i});
      break;
    case Node::kForm:
      // A missing or empty menu gives no bar, so a form's first child may be a control.
      if (node.form->Menu && !node.form->Menu->Items.empty())
        children.push_back({Node::kMenuBar, node.form, nullptr, nullptr, -1});
      for (const Node& control : ControlsOf(*node.form, node.form)) children.push_back(control);
      break;
    case Node::kControl:
      if (const auto* container = dynamic_cast<const TWinControl*>(node.control))
        children = ControlsOf(*container, node.form);
      // Parts follow the child controls, and their index counts parts only: after three controls,
      // part 0 is the fourth child.
      for (int i = 0; i < static_cast<int>(node.control->AccessibleParts().size()); ++i)
        children.push_back({Node::kPart, node.form, node.control, nullptr, i});
      break;
    case Node::kMenuBar:
      for (TMenuItem* item : node.form->Menu->Items)
        children.push_back({Node::kMenuItem, node.form, nullptr, item, -1});
      break;
    case Node::kMenuItem:
      for (TMenuItem* item : node.item->Items) children.push_back({Node::kMenuItem, node.form, nullptr, item, -1});
      break;
    case Node::kBox:
      children.push_back({Node::kBoxText, nullptr, nullptr, nullptr, node.index});
      children.push_back({Node::kBoxButton, nullptr, nullptr, nullptr, node.index});
      break;
    case Node::kPart:
    case Node::kBoxText:
    case Node::kBoxButton:
      break;
  }
  return children;
}

// Reverses Children, and must return a node just as Children builds it, or IndexInParent and the
// menu test in States go wrong.
Node AccessibleTree::Parent(const Node& node) const {
  switch (node.kind) {
    case Node::kApplication:
    case Node::kForm:
    case Node::kBox:
      return Node{};
    case Node::kControl: {
      TWinControl* parent = node.control->GetParent();
      // The form is itself the parent of its direct controls, but in the tree it is a kForm node;
      // Children never lists it as a kControl.
      if (!parent || parent == node.form) return {Node::kForm, node.form, nullptr, nullptr, -1};
      return {Node::kControl, node.form, parent, nullptr, -1};
    }
    case Node::kPart:
      return {Node::kControl, node.form, node.control, nullptr, -1};
    case Node::kMenuBar:
      return {Node::kForm, node.form, nullptr, nullptr, -1};
    case Node::kMenuItem: {
      bool found = false;
      const TMenuItem* holder = node.form->Menu ? MenuHolding(node.form->Menu->Items, node.item, nullptr, found)
                                                : nullptr;
      // No holder means that the item sits directly on the bar.
      if (!holder) return {Node::kMenuBar, node.form, nullptr, nullptr, -1};
      return {Node::kMenuItem, node.form, nullptr, const_cast<TMenuItem*>(holder), -1};
    }
    case Node::kBoxText:
    case Node::kBoxButton:
      return {Node::kBox, nullptr, nullptr, nullptr, node.index};
  }
  return Node{};
}

// Counts among all siblings: on a form with a menu bar, the first control has index 1. The result
// is -1 for the application and for a node its parent no longer lists, such as a form that has
// been hidden.
int AccessibleTree::IndexInParent(const Node& node) const {
  if (node.kind == Node::kApplication) return -1;
  const std::vector<Node> siblings = Children(Parent(node));
  const auto found = std::find(siblings.begin(), siblings.end(), node);
  return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

std::uint32_t AccessibleTree::Role(const Node& node) const {
  switch (node.kind) {
    case Node::kApplication: return ATSPI_ROLE_APPLICATION;
    case Node::kForm:
      return node.form->IsModal() || node.form->BorderStyle == bsDialog ? ATSPI_ROLE_DIALOG : ATSPI_ROLE_FRAME;
    case Node::kControl: {
      const TControl* c = node.control;
      // The first match wins, so the order matters: a control that takes focus is a push button
      // even if it also has parts or can hold other controls.
      if (dynamic_cast<const TLabel*>(c)) return ATSPI_ROLE_LABEL;
      if (dynamic_cast<const TImage*>(c)) return ATSPI_ROLE_IMAGE;
      if (c->WantsFocus()) return ATSPI_ROLE_PUSH_BUTTON;
      if (!c->AccessibleParts().empty()) return ATSPI_ROLE_TOOL_BAR;
      if (dynamic_cast<const TWinControl*>(c)) return ATSPI_ROLE_PANEL;
      return ATSPI_ROLE_FILLER;
    }
    case Node::kPart: return ATSPI_ROLE_PUSH_BUTTON;
    case Node::kMenuBar: return ATSPI_ROLE_MENU_BAR;
    case Node::kMenuItem:
      if (node.item->IsLine()) return ATSPI_ROLE_SEPARATOR;
      return node.item->Items.empty() ? ATSPI_ROLE_MENU_ITEM : ATSPI_ROLE_MENU;
    case Node::kBox: return ATSPI_ROLE_ALERT;
    case Node::kBoxText: return ATSPI_ROLE_LABEL;
    case Node::kBoxButton: return ATSPI_ROLE_PUSH_BUTTON;
  }
  return ATSPI_ROLE_INVALID;
}

std::string AccessibleTree::Name(const Node& node) const {
  switch (node.kind) {
    case Node::kApplication: {
      const String title = Application->Title;
      // An untitled program goes by the short name it was started under.
      return Utf8(title.empty() ? String(program_invocation_short_name) : title);
    }
    case Node::kForm: return Utf8(node.form->GetCaption());
    case Node::kControl:
      // Buttons underline their access letter; the "&" that marks it is not read.
      if (node.control->WantsFocus()) return Utf8(SplitAccessLetter(node.control->GetCaption()).text);
      return Utf8(node.control->GetCaption());
    case Node::kPart: {
      const auto parts = node.control->AccessibleParts();
      // The parts are fetched anew each time, so a node kept from earlier may point past the end;
      // it then has an empty name.
      return node.index < static_cast<int>(parts.size()) ? Utf8(parts[node.index].name) : std::string();
    }
    case Node::kMenuBar: return {};
    case Node::kMenuItem: return node.item->IsLine() ? std::string() : Utf8(SplitAccessLetter(node.item->Caption).text);
    // The box must still be open: `at` throws for an index beyond the stack.
    case Node::kBox: return Utf8(boxes_.at(node.index).caption);
    case Node::kBoxText: return Utf8(boxes_.at(node.index).text);
    case Node::kBoxButton: return "OK";
  }
  return {};
}

// The topmost message box comes first, then a modal form, then the main form if it is showing,
// then the last form listed. Empty when nothing is shown.
std::optional<Node> AccessibleTree::ActiveWindow() const {
  if (!boxes_.empty()) return Node{Node::kBox, nullptr, nullptr, nullptr, BoxCount() - 1};
  const std::vector<TForm*> forms = ShownForms();
  // Searched backwards because an owned form is listed after its owner: a modal dialog opened by
  // another modal form is met first.
  for (auto it = forms.rbegin(); it != forms.rend(); ++it)
    if ((*it)->IsModal()) return Node{Node::kForm, *it, nullptr, nullptr, -1};
  TForm* main = Application->MainForm();
  if (main && main->Showing()) return Node{Node::kForm, main, nullptr, nullptr, -1};
  if (!forms.empty()) return Node{Node::kForm, forms.back(), nullptr, nullptr, -1};
  return std::nullopt;
}

// The application stands for itself here. ActiveWindow returns only forms and boxes, so the
// application never counts as active.
Node AccessibleTree::WindowOf(const Node& node) const {
  switch (node.kind) {
    case Node::kApplication:
    case Node::kForm:
    case Node::kBox:
      return node;
    case Node::kBoxText:
    case Node::kBoxButton:
      return {Node::kBox, nullptr, nullptr, nullptr, node.index};
    default:
      return {Node::kForm, node.form, nullptr, nullptr, -1};
  }
}

StateSet AccessibleTree::States(const Node& node) const {
  StateSet states{};
  const auto active = ActiveWindow();
  const bool in_active_window = active && *active == WindowOf(node);
  // Showing is added only on top of visible: a visible label on a hidden form is VISIBLE but not
  // SHOWING. ENABLED and SENSITIVE go together.
  const auto usable = [&](bool visible, bool showing, bool enabled) {
    if (visible) Add(states, ATSPI_STATE_VISIBLE);
    if (visible && showing) Add(states, ATSPI_STATE_SHOWING);
    if (enabled) {
      Add(states, ATSPI_STATE_ENABLED);
      Add(states, ATSPI_STATE_SENSITIVE);
    }
  };
  switch (node.kind) {
    case Node::kApplication:
      break;
    case Node::kForm:
      usable(node.form->Showing(), true, true);
      if (in_active_window) Add(states, ATSPI_STATE_ACTIVE);
      if (node.form->IsModal()) Add(states, ATSPI_STATE_MODAL);
      break;
    case Node::kControl: {
      const TControl& c = *node.control;
      usable(VisibleUp(c), node.form->Showing(), EnabledUp(c));
      if (c.WantsFocus()) {
        Add(states, ATSPI_STATE_FOCUSABLE);
        // Each form has its own ActiveControl, so without the window test two forms could both
        // report a focused control.
        if (in_active_window && node.form->ActiveControl == &c) Add(states, ATSPI_STATE_FOCUSED);
      }
      break;
    }
    case Node::kPart: {
      const auto parts = node.control->AccessibleParts();
      // A part that no longer exists counts as disabled, which also makes CanAct refuse it.
      const bool enabled = node.index < static_cast<int>(parts.size()) && parts[node.index].enabled;
      usable(VisibleUp(*node.control), node.form->Showing(), enabled && EnabledUp(*node.control));
      break;
    }
    case Node::kMenuBar:
      usable(true, node.form->Showing(), true);
      break;
    case Node::kMenuItem: {
      // Only the bar's own menus are on the screen; their items drop down.
      const bool on_bar = Parent(node).kind == Node::kMenuBar;
      usable(true, on_bar && node.form->Showing(), node.item->Enabled);
      if (!node.item->IsLine()) Add(states, ATSPI_STATE_SELECTABLE);
      break;
    }
    case Node::kBox:
      usable(true, true, true);
      Add(states, ATSPI_STATE_MODAL);
      if (in_active_window) Add(states, ATSPI_STATE_ACTIVE);
      break;
    case Node::kBoxText:
      usable(true, true, true);
      break;
    case Node::kBoxButton:
      usable(true, true, true);
      Add(states, ATSPI_STATE_FOCUSABLE);
      // The button is the only thing in a box that can take focus, so it has the focus whenever
      // its box is on top.
      if (in_active_window) Add(states, ATSPI_STATE_FOCUSED);
      break;
  }
  return states;
}

// Both directions come from LabelledBy and so cannot disagree: for "Length:" beside "3:20", the
// caption reports LABEL_FOR the value, and the value reports LABELLED_BY the caption.
std::vector<Relation> AccessibleTree::Relations(const Node& node) const {
  std::vector<Relation> relations;
  if (node.kind != Node::kControl) return relations;
  const auto* label = dynamic_cast<const TLabel*>(node.control);
  if (!label) return relations;
  if (const TLabel* value = LabelledBy(*label))
    relations.push_back({ATSPI_RELATION_LABEL_FOR, {{Node::kControl, node.form, const_cast<TLabel*>(value), nullptr, -1}}});
  if (const TWinControl* parent = label->GetParent()) {
    // Each sibling caption is asked which label it describes, so one value can collect several
    // captions. The relation is left out when there are none.
    Relation by{ATSPI_RELATION_LABELLED_BY, {}};
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (const auto* caption = dynamic_cast<const TLabel*>(parent->Control(i)); caption && LabelledBy(*caption) == label)
        by.targets.push_back({Node::kControl, node.form, parent->Control(i), nullptr, -1});
    if (!by.targets.empty()) relations.push_back(std::move(by));
  }
  return relations;
}

// A form's Left and Top are the outer corner of its frame; the frame offset leads from there to
// the client area. Without a window system the offset is zero.
TPoint AccessibleTree::ClientOnScreen(const TForm& form) const {
  UiBackend* ui = GetUiBackend();
  const TPoint frame = ui ? ui->FrameOffset(form) : TPoint{};
  return {form.GetLeft() + frame.X, form.GetTop() + frame.Y};
}

TRect AccessibleTree::ScreenBox(const Node& node) const {
  UiBackend* ui = GetUiBackend();
  switch (node.kind) {
    case Node::kApplication:
      return {};
    case Node::kForm: {
      const TForm& form = *node.form;
      const TPoint frame = ui ? ui->FrameOffset(form) : TPoint{};
      // The bottom border is taken to be as thick as the sides: with an offset of 4 and 42, a
      // client area of 300 by 200 gives a window of 308 by 246.
      return {form.GetLeft(), form.GetTop(), form.GetLeft() + form.GetClientWidth() + 2 * frame.X,
              form.GetTop() + form.GetClientHeight() + frame.Y + frame.X};
    }
    case Node::kControl:
    case Node::kPart: {
      const TPoint client = ClientOnScreen(*node.form);
      const TPoint origin = node.control->ClientOrigin();
      const TRect box = Offset({0, 0, node.control->GetWidth(), node.control->GetHeight()},
                               client.X + origin.X, client.Y + origin.Y);
      if (node.kind == Node::kControl) return box;
      const auto parts = node.control->AccessibleParts();
      if (node.index >= static_cast<int>(parts.size())) return {};
      // A part's box is measured from its control's top left corner.
      return Offset(parts[node.index].box, box.Left, box.Top);
    }
    case Node::kMenuBar:
    case Node::kMenuItem: {
      // The bar's strip above the client area; where each menu sits on it is
      // the window system's business, so they all answer with the strip.
      const TPoint client = ClientOnScreen(*node.form);
      const int height = ui ? ui->MenuBarHeight(*node.form) : 0;
      // Items inside a menu have no known place and answer with an empty box.
      if (node.kind == Node::kMenuItem && Parent(node).kind != Node::kMenuBar) return {};
      return {client.X, client.Y - height, client.X + node.form->GetClientWidth(), client.Y};
    }
    case Node::kBox:
    case Node::kBoxText:
    case Node::kBoxButton:
      // The window system gives one rectangle for the topmost box, shared by its text and button;
      // boxes beneath it answer with an empty one.
      return ui && node.index == BoxCount() - 1 ? ui->MessageBoxBounds() : TRect{};
  }
  return {};
}

// Returns the deepest showing node under the point. Each level must contain the point before its
// children are tried, so a child reaching outside its parent is not found there.
std::optional<Node> AccessibleTree::NodeAt(const Node& within, int x, int y) const {
  // The application's own box is empty, so testing it would end every search from the root.
  if (within.kind != Node::kApplication && !ScreenBox(within).Contains(x, y)) return std::nullopt;
  const std::vector<Node> children = Children(within);
  // Later children are tried first, so where siblings overlap the last one listed wins.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!Has(States(*it), ATSPI_STATE_SHOWING)) continue;
    if (auto inner = NodeAt(*it, x, y)) return inner;
  }
  if (within.kind == Node::kApplication) return std::nullopt;
  return within;
}

// Tells what a node can do by its kind, whether or not it is enabled now; CanAct adds that.
// Separators and menus that hold items offer nothing.
std::vector<std::string> AccessibleTree::Actions(const Node& node) const {
  switch (node.kind) {
    case Node::kControl:
      if (node.control->WantsFocus()) return {"click"};
      return {};
    case Node::kPart:
    case Node::kBoxButton:
      return {"click"};
    case Node::kMenuItem:
      if (node.item->IsLine() || !node.item->Items.empty()) return {};
      return {"click"};
    default:
      return {};
  }
}

bool AccessibleTree::CanAct(const Node& node) const {
  if (Actions(node).empty()) return false;
  const auto active = ActiveWindow();
  // Only the topmost window takes input: the others wait behind a modal one.
  if (!active || !(*active == WindowOf(node))) return false;
  // For a control or part this includes its ancestors, so a button in a disabled panel is refused.
  return Has(States(node), ATSPI_STATE_ENABLED);
}

// A request that CanAct refuses is dropped without a report, so a caller who needs to know must
// ask CanAct first.
void AccessibleTree::Act(const Node& node) {
  if (!CanAct(node)) return;
  switch (node.kind) {
    case Node::kControl:
      Application->Dispatch([&] { node.control->Click(); });
      break;
    case Node::kPart:
      Application->Dispatch([&] { node.control->PressAccessiblePart(node.index); });
      break;
    case Node::kMenuItem:
      node.form->MenuClick(node.item);
      break;
    case Node::kBoxButton:
      // No index is passed on, because CanAct has admitted only the topmost box.
      if (UiBackend* ui = GetUiBackend()) ui->PressMessageBoxOk();
      break;
    default:
      break;
  }
}

}  // namespace accessibility

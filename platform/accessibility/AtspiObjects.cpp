/*
 * Answers the accessibility bus's calls and property reads about the program's objects.
 * PublishObjects registers one table per interface for all paths under a prefix, plus the cache at
 * its own path; for each request FindObject decides whether the path names a live node that offers
 * the interface, and the handler then turns the path into a Node and reads the answer from the
 * bridge's tree. Nothing is stored here: the tree, the numbers and the application's id live in
 * the bridge, which sd-bus hands back as userdata. Actions and focus changes are posted to the
 * loop, and the cache items are also used by the bridge's own signals.
 */
#include "accessibility/AtspiObjects.h"

#include <atspi/atspi-constants.h>
#include <systemd/sd-bus.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "accessibility/AtspiBridge.h"

namespace accessibility {
namespace {

// The node a call or property read is about; the finders below have made
// sure it exists.
Node NodeOf(AtspiBridge& bridge, const char* path) { return bridge.NodeAtPath(path).value_or(Node{}); }
// For methods, the path comes from the message; property handlers are given it as an argument and
// use NodeOf directly.
Node CalledNode(AtspiBridge& bridge, sd_bus_message* call) {
  return NodeOf(bridge, sd_bus_message_get_path(call));
}

int AppendRef(sd_bus_message* m, const ObjectRef& ref) {
  return sd_bus_message_append(m, "(so)", ref.bus.c_str(), ref.path.c_str());
}

// Gives the English name for a role number, the same for the plain and the localized call. A role
// not listed here reads as "unknown", so a new role in the tree needs a line here too.
const char* RoleName(std::uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_APPLICATION: return "application";
    case ATSPI_ROLE_FRAME: return "frame";
    case ATSPI_ROLE_DIALOG: return "dialog";
    case ATSPI_ROLE_ALERT: return "alert";
    case ATSPI_ROLE_PANEL: return "panel";
    case ATSPI_ROLE_LABEL: return "label";
    case ATSPI_ROLE_IMAGE: return "image";
    case ATSPI_ROLE_PUSH_BUTTON: return "push button";
    case ATSPI_ROLE_TOOL_BAR: return "tool bar";
    case ATSPI_ROLE_MENU_BAR: return "menu bar";
    case ATSPI_ROLE_MENU: return "menu";
    case ATSPI_ROLE_MENU_ITEM: return "menu item";
    case ATSPI_ROLE_SEPARATOR: return "separator";
    case ATSPI_ROLE_FILLER: return "filler";
    default: return "unknown";
  }
}

// The one place that decides what a node offers: FindObject, GetInterfaces and the cache items all
// use it, so what is advertised and what is answered agree. A node without actions gets Accessible
// and Component but not Action, and the application has no Component.
std::vector<const char*> InterfacesOf(AtspiBridge& bridge, const Node& node) {
  std::vector<const char*> interfaces{ATSPI_DBUS_INTERFACE_ACCESSIBLE};
  if (node.kind == Node::kApplication) {
    interfaces.push_back(ATSPI_DBUS_INTERFACE_APPLICATION);
  } else {
    interfaces.push_back(ATSPI_DBUS_INTERFACE_COMPONENT);
    if (!bridge.Tree().Actions(node).empty()) interfaces.push_back(ATSPI_DBUS_INTERFACE_ACTION);
  }
  return interfaces;
}

int AppendStates(sd_bus_message* m, const StateSet& states) {
  // sd-bus takes an array's length as an argument before its elements, here the two words of the
  // set.
  return sd_bus_message_append(m, "au", 2, states[0], states[1]);
}

// An error sticks in r: later texts are skipped and the container is left open, which is fine
// because the caller then drops the whole message.
int AppendStringArray(sd_bus_message* m, const std::vector<const char*>& texts) {
  int r = sd_bus_message_open_container(m, 'a', "s");
  for (const char* text : texts)
    if (r >= 0) r = sd_bus_message_append(m, "s", text);
  return r < 0 ? r : sd_bus_message_close_container(m);
}

// Answers a call whose body has to be built piece by piece. `fill` appends to the new reply and
// returns a negative errno on failure; nothing is sent then, and the negative result makes sd-bus
// answer the caller with an error.
template <class Fill>
int Reply(sd_bus_message* call, Fill fill) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = fill(reply);
  // With a null bus, the message goes out on the connection it was created for.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  // Runs on success and failure alike: sending takes its own reference, and unref accepts null if
  // the reply was never made.
  sd_bus_message_unref(reply);
  return r;
}

// --- org.a11y.atspi.Accessible ---------------------------------------------

int NameProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                 sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  // The temporary name lives until the end of this statement, by which time the append has copied
  // it.
  return sd_bus_message_append(reply, "s", self.Tree().Name(NodeOf(self, path)).c_str());
}
int EmptyText(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "");
}
// The application's parent lies outside this process: it is the registry's desktop, or the null
// object until the registry has answered. Other nodes take theirs from the tree.
int ParentProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                   sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const Node node = NodeOf(self, path);
  if (node.kind == Node::kApplication) return AppendRef(reply, self.DesktopRef());
  return AppendRef(reply, self.RefOf(self.Tree().Parent(node)));
}
// Counts the children as they are now, so the number can differ from an earlier cache item.
int ChildCountProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                       void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const std::int32_t count = static_cast<std::int32_t>(self.Tree().Children(NodeOf(self, path)).size());
  return sd_bus_message_append(reply, "i", count);
}
int LocaleProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  // A null locale argument only asks for the current setting and changes nothing.
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  return sd_bus_message_append(reply, "s", locale ? locale : "C");
}
int IdProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
               sd_bus_error*) {
  // The component's name in its form's layout, for tests to find it by.
  AtspiBridge& self = Self(userdata);
  const Node node = NodeOf(self, path);
  // Stays as constructed for the application, the media bar's parts and the message boxes, which
  // have no component to name.
  String id;
  if (node.kind == Node::kForm) id = node.form->GetName();
  else if (node.kind == Node::kControl) id = node.control->GetName();
  else if (node.kind == Node::kMenuItem) id = node.item->GetName();
  return sd_bus_message_append(reply, "s", id.c_str());
}

int GetChildAtIndex(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  AtspiBridge& self = Self(userdata);
  std::int32_t index = 0;
  // A negative return from a handler becomes an error reply, so a failed read needs no answer of
  // its own.
  if (int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const std::vector<Node> children = self.Tree().Children(CalledNode(self, call));
  // The caller may hold an old child count, so the index is checked against the list just read.
  // With three children, 0 to 2 are valid; -1 and 3 get an error.
  if (index < 0 || index >= static_cast<std::int32_t>(children.size()))
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no child at that index");
  const ObjectRef child = self.RefOf(children[index]);
  return sd_bus_reply_method_return(call, "(so)", child.bus.c_str(), child.path.c_str());
}
int GetChildren(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const std::vector<Node> children = self.Tree().Children(CalledNode(self, call));
  // The lambda may capture by reference because Reply runs it before returning.
  return Reply(call, [&](sd_bus_message* reply) {
    int r = sd_bus_message_open_container(reply, 'a', "(so)");
    for (const Node& child : children)
      if (r >= 0) r = AppendRef(reply, self.RefOf(child));
    return r < 0 ? r : sd_bus_message_close_container(reply);
  });
}
int GetIndexInParent(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const std::int32_t index = self.Tree().IndexInParent(CalledNode(self, call));
  return sd_bus_reply_method_return(call, "i", index);
}
int GetRelationSet(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const std::vector<Relation> relations = self.Tree().Relations(CalledNode(self, call));
  // The body is an array of structs, each a relation's number and an array of target references.
  // The containers have to be closed from the inside out: targets, struct, then the outer array.
  return Reply(call, [&](sd_bus_message* reply) {
    int r = sd_bus_message_open_container(reply, 'a', "(ua(so))");
    for (const Relation& relation : relations) {
      if (r >= 0) r = sd_bus_message_open_container(reply, 'r', "ua(so)");
      if (r >= 0) r = sd_bus_message_append(reply, "u", relation.type);
      if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(so)");
      for (const Node& target : relation.targets)
        if (r >= 0) r = AppendRef(reply, self.RefOf(target));
      if (r >= 0) r = sd_bus_message_close_container(reply);
      if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
  });
}
int GetRole(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  return sd_bus_reply_method_return(call, "u", self.Tree().Role(CalledNode(self, call)));
}
int GetRoleName(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  return sd_bus_reply_method_return(call, "s", RoleName(self.Tree().Role(CalledNode(self, call))));
}
int GetState(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const StateSet states = self.Tree().States(CalledNode(self, call));
  return Reply(call, [&](sd_bus_message* reply) { return AppendStates(reply, states); });
}
// The same single pair for every object; the 1 is the number of pairs that follow.
int GetAttributes(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "a{ss}", 1, "toolkit", "quorvane");
}
// The answer does not depend on which object was asked, since all belong to the one application.
int GetApplication(sd_bus_message* call, void* userdata, sd_bus_error*) {
  const ObjectRef root = Self(userdata).RefOf(Node{});
  return sd_bus_reply_method_return(call, "(so)", root.bus.c_str(), root.path.c_str());
}
int GetInterfaces(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const auto interfaces = InterfacesOf(self, CalledNode(self, call));
  return Reply(call, [&](sd_bus_message* reply) { return AppendStringArray(reply, interfaces); });
}

// --- org.a11y.atspi.Application ---------------------------------------------

int ToolkitName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "quorvane-forms");
}
int ToolkitVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "1.0");
}
int AtspiVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "2.1");
}
// Returns the number SetId last stored, or 0 if none was written. The bridge keeps it but makes no
// use of it itself.
int GetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", Self(userdata).ApplicationId());
}
int SetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error*) {
  // ApplicationId returns a reference, so the value is read straight into the bridge's field.
  return sd_bus_message_read(value, "i", &Self(userdata).ApplicationId());
}
int GetLocale(sd_bus_message* call, void*, sd_bus_error*) {
  // Read only to take the argument: whatever the category, the answer is the locale for messages.
  std::uint32_t category = 0;
  if (int r = sd_bus_message_read(call, "u", &category); r < 0) return r;
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  return sd_bus_reply_method_return(call, "s", locale ? locale : "C");
}

// --- org.a11y.atspi.Component -----------------------------------------------

// A box in the coordinates asked for: the screen's, the window's, or the
// parent's.
TRect InCoordinates(AtspiBridge& self, const Node& node, std::uint32_t type) {
  AccessibleTree& tree = self.Tree();
  TRect box = tree.ScreenBox(node);
  // A zero origin leaves screen coordinates as they are, and a type other than window or parent
  // ends up here too.
  TRect origin{};
  if (type == ATSPI_COORD_TYPE_WINDOW) origin = tree.ScreenBox(tree.WindowOf(node));
  else if (type == ATSPI_COORD_TYPE_PARENT) origin = tree.ScreenBox(tree.Parent(node));
  // Both edges move by the same amount, so the size is kept. A box from 110 to 150 in a window
  // whose left edge is 100 becomes 10 to 50.
  box.Left -= origin.Left;
  box.Right -= origin.Left;
  box.Top -= origin.Top;
  box.Bottom -= origin.Top;
  return box;
}
// Turns a caller's point back into screen pixels. The node's box in screen coordinates minus its
// box in the asked ones is the origin that was taken off, so adding it undoes InCoordinates. With
// the node at 110 on the screen and 10 in its window, x = 15 gives 15 + 110 - 10 = 115.
TPoint ToScreen(AtspiBridge& self, const Node& node, int x, int y, std::uint32_t type) {
  const TRect zero = InCoordinates(self, node, type);
  const TRect screen = self.Tree().ScreenBox(node);
  return {x + screen.Left - zero.Left, y + screen.Top - zero.Top};
}

int Contains(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  std::int32_t x = 0, y = 0;
  std::uint32_t type = 0;
  if (int r = sd_bus_message_read(call, "iiu", &x, &y, &type); r < 0) return r;
  const Node node = CalledNode(self, call);
  const TPoint p = ToScreen(self, node, x, y, type);
  // Kept as an int because sd-bus reads a "b" argument as an int, not as a C++ bool.
  const int inside = self.Tree().ScreenBox(node).Contains(p.X, p.Y);
  return sd_bus_reply_method_return(call, "b", inside);
}
int GetAccessibleAtPoint(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  std::int32_t x = 0, y = 0;
  std::uint32_t type = 0;
  if (int r = sd_bus_message_read(call, "iiu", &x, &y, &type); r < 0) return r;
  const Node node = CalledNode(self, call);
  const TPoint p = ToScreen(self, node, x, y, type);
  // The search stays inside the called node, so a point over another window is not found from
  // here. With no hit the caller gets the null object, not an error.
  const std::optional<Node> hit = self.Tree().NodeAt(node, p.X, p.Y);
  const ObjectRef ref = hit ? self.RefOf(*hit) : ObjectRef{"", ATSPI_DBUS_PATH_NULL};
  return sd_bus_reply_method_return(call, "(so)", ref.bus.c_str(), ref.path.c_str());
}
int GetExtents(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  std::uint32_t type = 0;
  if (int r = sd_bus_message_read(call, "u", &type); r < 0) return r;
  const TRect box = InCoordinates(self, CalledNode(self, call), type);
  // The protocol wants a corner and a size, not two corners: left 10 and right 50 go out as 10 and
  // 40.
  return sd_bus_reply_method_return(call, "(iiii)", box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top);
}
int GetPosition(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  std::uint32_t type = 0;
  if (int r = sd_bus_message_read(call, "u", &type); r < 0) return r;
  const TRect box = InCoordinates(self, CalledNode(self, call), type);
  return sd_bus_reply_method_return(call, "ii", box.Left, box.Top);
}
// Takes no coordinate type, since moving the origin does not change a size.
int GetSize(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const TRect box = self.Tree().ScreenBox(CalledNode(self, call));
  return sd_bus_reply_method_return(call, "ii", box.Right - box.Left, box.Bottom - box.Top);
}
int GetLayer(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const Node node = CalledNode(self, call);
  // WindowOf gives a window back as itself, so equality picks out the forms and message boxes;
  // whatever lies inside one is in the widget layer.
  const std::uint32_t layer = self.Tree().WindowOf(node) == node ? ATSPI_LAYER_WINDOW : ATSPI_LAYER_WIDGET;
  return sd_bus_reply_method_return(call, "u", layer);
}
int GetMDIZOrder(sd_bus_message* call, void*, sd_bus_error*) {
  // Constant, as no order among the windows is reported.
  return sd_bus_reply_method_return(call, "n", static_cast<std::int16_t>(0));
}
int GetAlpha(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, "d", 1.0); }
int GrabFocus(sd_bus_message* call, void* userdata, sd_bus_error*) {
  // A button of the window that takes input now gets the keyboard, later,
  // from the loop.
  AtspiBridge& self = Self(userdata);
  const Node node = CalledNode(self, call);
  // The kind is tested first because only then is node.control sure to be set. The result is sent
  // back as the answer, so false means the request was refused, and true that it has been queued.
  const bool can = node.kind == Node::kControl && node.control->WantsFocus() && self.Tree().CanAct(node);
  if (can) {
    // The task carries the number, not the node: the form may be freed before the loop gets to it,
    // and its pointers would then dangle. NodeOf gives none for a number that is gone, and the
    // task does nothing.
    const int id = self.Tree().IdOf(node);
    self.Later([&self, id] {
      if (const auto still = self.Tree().NodeOf(id)) still->form->SetActiveControl(still->control);
    });
  }
  return sd_bus_reply_method_return(call, "b", static_cast<int>(can));
}

// --- org.a11y.atspi.Action --------------------------------------------------

int NActions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const std::int32_t count = static_cast<std::int32_t>(self.Tree().Actions(NodeOf(self, path)).size());
  return sd_bus_message_append(reply, "i", count);
}
// The action's name at an index, or an error for an index out of range.
int ActionText(sd_bus_message* call, void* userdata, sd_bus_error* error, bool description) {
  // Serves both the name and the description, so the two refuse the same indexes. The description
  // is one fixed text for every action.
  AtspiBridge& self = Self(userdata);
  std::int32_t index = 0;
  if (int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const auto actions = self.Tree().Actions(CalledNode(self, call));
  if (index < 0 || index >= static_cast<std::int32_t>(actions.size()))
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no action at that index");
  return sd_bus_reply_method_return(call, "s", description ? "Presses the button" : actions[index].c_str());
}
int GetActionName(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return ActionText(call, userdata, error, false);
}
int GetActionDescription(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return ActionText(call, userdata, error, true);
}
int GetKeyBinding(sd_bus_message* call, void*, sd_bus_error*) {
  // The index is taken off the message but not checked: each action gets the same answer.
  std::int32_t index = 0;
  if (int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  return sd_bus_reply_method_return(call, "s", "");
}
int GetActions(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  const auto actions = self.Tree().Actions(CalledNode(self, call));
  return Reply(call, [&](sd_bus_message* reply) {
    // Each entry holds name, description and key binding, with the same texts the single calls
    // give.
    int r = sd_bus_message_open_container(reply, 'a', "(sss)");
    for (const std::string& action : actions)
      if (r >= 0) r = sd_bus_message_append(reply, "(sss)", action.c_str(), "Presses the button", "");
    return r < 0 ? r : sd_bus_message_close_container(reply);
  });
}
int DoAction(sd_bus_message* call, void* userdata, sd_bus_error*) {
  // Answered at once; the press runs from the loop afterwards, as a click
  // would, never inside the bus's own processing.
  AtspiBridge& self = Self(userdata);
  std::int32_t index = 0;
  if (int r = sd_bus_message_read(call, "i", &index); r < 0) return r;
  const Node node = CalledNode(self, call);
  const int count = static_cast<int>(self.Tree().Actions(node).size());
  // An index out of range or a window that takes no input now is answered with false, not with an
  // error.
  const bool taken = index >= 0 && index < count && self.Tree().CanAct(node);
  if (taken) {
    // As in GrabFocus, the number is looked up again when the task runs, so a control freed
    // meanwhile is not pressed. Capturing the bridge by reference is fine because Later drops the
    // task once the bridge is gone.
    const int id = self.Tree().IdOf(node);
    self.Later([&self, id] {
      if (const auto still = self.Tree().NodeOf(id)) self.Tree().Act(*still);
    });
  }
  return sd_bus_reply_method_return(call, "b", static_cast<int>(taken));
}

// --- org.a11y.atspi.Cache ---------------------------------------------------

void Collect(AccessibleTree& tree, const Node& node, std::vector<Node>& into) {
  // Adds the node before its children, so in the list a parent comes ahead of what it contains.
  into.push_back(node);
  for (const Node& child : tree.Children(node)) Collect(tree, child, into);
}
// Lets a client read the whole program in one call instead of object by object. The nodes are
// collected first, then written one item each.
int GetItems(sd_bus_message* call, void* userdata, sd_bus_error*) {
  AtspiBridge& self = Self(userdata);
  std::vector<Node> nodes;
  Collect(self.Tree(), Node{}, nodes);
  return Reply(call, [&](sd_bus_message* reply) {
    // The element type has to match what AppendCacheItem writes; a different order or type makes
    // the append fail.
    int r = sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
    for (const Node& node : nodes)
      if (r >= 0) r = AppendCacheItem(self, reply, node);
    return r < 0 ? r : sd_bus_message_close_container(reply);
  });
}

// Without a change flag sd-bus promises no PropertiesChanged signal for these; name changes are
// told by the bridge's AT-SPI events instead.
constexpr auto kPropertyFlags = 0;

// The signatures here are what sd-bus checks and advertises, so each must match what its handler
// reads and appends. The offset 0 passes on the pointer FindObject returned unchanged. Without the
// UNPRIVILEGED flag sd-bus would turn away ordinary callers.
const sd_bus_vtable kAccessibleVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", NameProperty, 0, kPropertyFlags),
    SD_BUS_PROPERTY("Description", "s", EmptyText, 0, kPropertyFlags),
    SD_BUS_PROPERTY("Parent", "(so)", ParentProperty, 0, kPropertyFlags),
    SD_BUS_PROPERTY("ChildCount", "i", ChildCountProperty, 0, kPropertyFlags),
    SD_BUS_PROPERTY("Locale", "s", LocaleProperty, 0, kPropertyFlags),
    SD_BUS_PROPERTY("AccessibleId", "s", IdProperty, 0, kPropertyFlags),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", GetChildAtIndex, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetChildren", "", "a(so)", GetChildren, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetIndexInParent", "", "i", GetIndexInParent, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", GetRelationSet, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRole", "", "u", GetRole, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetRoleName", "", "s", GetRoleName, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", GetRoleName, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetState", "", "au", GetState, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", GetAttributes, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetApplication", "", "(so)", GetApplication, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetInterfaces", "", "as", GetInterfaces, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// The CONST flag tells clients they may keep the value, so it suits only texts that stay fixed
// while the program runs. Id is the one property that can be written.
const sd_bus_vtable kApplicationVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", ToolkitName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", ToolkitVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", AtspiVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", GetId, SetId, 0, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLocale", "u", "s", GetLocale, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// Reached only for nodes other than the application, as InterfacesOf leaves it out there; the
// handlers can therefore count on a node that has a window.
const sd_bus_vtable kComponentVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", Contains, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", GetAccessibleAtPoint, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", GetExtents, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetPosition", "u", "ii", GetPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSize", "", "ii", GetSize, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLayer", "", "u", GetLayer, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", GetMDIZOrder, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GrabFocus", "", "b", GrabFocus, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetAlpha", "", "d", GetAlpha, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// NActions takes kPropertyFlags, not CONST, since the count is read from the tree each time. The
// localized name uses the plain name's handler.
const sd_bus_vtable kActionVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", NActions, 0, kPropertyFlags),
    SD_BUS_METHOD("GetDescription", "i", "s", GetActionDescription, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetName", "i", "s", GetActionName, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", GetActionName, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", GetKeyBinding, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActions", "", "a(sss)", GetActions, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DoAction", "i", "b", DoAction, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// The two signals are listed for introspection; the bridge sends them itself. GetItems and
// AddAccessible share one item layout, so a change to it has to be made in both and in
// AppendCacheItem.
const sd_bus_vtable kCacheVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", GetItems, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("AddAccessible", "((so)(so)(so)iiassusau)", 0),
    SD_BUS_SIGNAL("RemoveAccessible", "(so)", 0),
    SD_BUS_VTABLE_END};

// An object answers an interface only where it has it.
int FindObject(sd_bus*, const char* path, const char* interface, void* userdata, void** found, sd_bus_error*) {
  // Asked by sd-bus for each interface at a path under the prefix. Returning 0 says the object
  // does not have it, so an unknown number or a node already gone gets sd-bus's own error and no
  // handler runs.
  AtspiBridge& self = Self(userdata);
  const std::optional<Node> node = self.NodeAtPath(path);
  if (!node) return 0;
  for (const char* offered : InterfacesOf(self, *node)) {
    if (std::strcmp(offered, interface) == 0) {
      *found = userdata;
      return 1;
    }
  }
  return 0;
}

}  // namespace

// Fills the caller's slots, which then own the registrations: releasing a slot withdraws its
// table. On failure the slots filled so far stay with the caller, and the bridge's Disconnect
// releases them.
int PublishObjects(AtspiBridge& bridge, sd_bus* bus, const char* prefix, sd_bus_slot* (&slots)[5]) {
  const struct {
    const char* interface;
    const sd_bus_vtable* vtable;
  } interfaces[] = {
      {ATSPI_DBUS_INTERFACE_ACCESSIBLE, kAccessibleVtable},
      {ATSPI_DBUS_INTERFACE_APPLICATION, kApplicationVtable},
      {ATSPI_DBUS_INTERFACE_COMPONENT, kComponentVtable},
      {ATSPI_DBUS_INTERFACE_ACTION, kActionVtable},
  };
  int r = 0;
  int slot = 0;
  for (const auto& [interface, vtable] : interfaces) {
    // A fallback table serves every path below the prefix, so objects can come and go without
    // being registered one by one.
    r = sd_bus_add_fallback_vtable(bus, &slots[slot++], prefix, interface, vtable, FindObject, &bridge);
    if (r < 0) return r;
  }
  // After four interfaces `slot` is 4, the last place of the five; another interface needs a
  // larger array. The cache is a single fixed object, so it needs no finder.
  return sd_bus_add_object_vtable(bus, &slots[slot], kCachePath, ATSPI_DBUS_INTERFACE_CACHE, kCacheVtable, &bridge);
}

int AppendCacheItem(AtspiBridge& bridge, sd_bus_message* m, const Node& node) {
  AccessibleTree& tree = bridge.Tree();
  // Follows the same rule as the Parent property, so the cache and a direct read name the same
  // parent.
  const ObjectRef parent = node.kind == Node::kApplication ? bridge.DesktopRef() : bridge.RefOf(tree.Parent(node));
  const std::int32_t index = tree.IndexInParent(node);
  const std::int32_t children = static_cast<std::int32_t>(tree.Children(node).size());
  // The fields must go in exactly this order: the object, its application, its parent, the index
  // in the parent, the child count, the interfaces, name, role, description and states.
  int r = sd_bus_message_open_container(m, 'r', "(so)(so)(so)iiassusau");
  if (r >= 0) r = AppendRef(m, bridge.RefOf(node));
  if (r >= 0) r = AppendRef(m, bridge.RefOf(Node{}));
  if (r >= 0) r = AppendRef(m, parent);
  if (r >= 0) r = sd_bus_message_append(m, "ii", index, children);
  if (r >= 0) r = AppendStringArray(m, InterfacesOf(bridge, node));
  if (r >= 0) r = sd_bus_message_append(m, "sus", tree.Name(node).c_str(), tree.Role(node), "");
  if (r >= 0) r = AppendStates(m, tree.States(node));
  // After an error the struct stays open; the caller sees the negative result and does not send
  // the message.
  return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace accessibility

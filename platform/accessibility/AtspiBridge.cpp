/*
 * Keeps the program's connection to the accessibility bus and turns what happens to its forms into
 * AT-SPI signals. Control moves through callbacks: the constructor posts FindBus, which reaches
 * Connect directly or by way of AddressFound, then ConnectionReady, Register and RegistryAnswered
 * follow; CloseSession and Disconnect undo the two connections. Once registered_ is set, the
 * watcher methods read the tree, compare it with told_, focused_ and active_, send the differences
 * through Emit and store the new values. Those three hold tree numbers, not pointers, so a node's
 * going must be announced before the tree forgets its number.
 */
#include "accessibility/AtspiBridge.h"

#include <atspi/atspi-constants.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>

#include "accessibility/AtspiObjects.h"
#include "setup/Setup.h"

namespace accessibility {
namespace {

// The application sits at ATSPI_DBUS_PATH_ROOT; other nodes are this prefix, a slash and their
// tree number, as in /org/a11y/atspi/accessible/7. RefOf writes this form and NodeAtPath reads it,
// so they change together.
constexpr char kObjectPrefix[] = "/org/a11y/atspi/accessible";
constexpr char kWindowEvents[] = "org.a11y.atspi.Event.Window";

std::string ErrorText(int negative_errno) { return std::strerror(-negative_errno); }

// The states Compare announces, under the name a StateChanged signal carries as its detail. Null
// keeps a state out of the comparison.
const char* StateName(int state) {
  switch (state) {
    case ATSPI_STATE_ENABLED: return "enabled";
    case ATSPI_STATE_SENSITIVE: return "sensitive";
    case ATSPI_STATE_SHOWING: return "showing";
    case ATSPI_STATE_VISIBLE: return "visible";
    case ATSPI_STATE_ACTIVE: return "active";
    default: return nullptr;  // focus is told on its own
  }
}

}  // namespace

AtspiBridge::AtspiBridge(std::string bus_address, events::EventLoop& loop)
    : bus_address_(std::move(bus_address)), loop_(loop) {
  Later([this] { FindBus(); });
}

// The flag falls first, so queued tasks do nothing from here on. The empty reason lets a normal
// end pass without a warning.
AtspiBridge::~AtspiBridge() {
  *alive_ = false;
  CloseSession();
  if (bus_) Disconnect("");
}

// The queued task holds alive_ weakly: once the bridge is destroyed the lock fails and the task is
// dropped, which is why callers may capture `this`.
void AtspiBridge::Later(std::function<void()> task) {
  loop_.Post([task = std::move(task), alive = std::weak_ptr<bool>(alive_)] {
    if (const auto live = alive.lock(); live && *live) task();
  });
}

void AtspiBridge::FindBus() {
  if (!bus_address_.empty()) return Connect(bus_address_);
  // Ask the session bus where the accessibility bus is. No session bus, or
  // no accessibility bus on it: nothing to do, and nothing to say.
  if (sd_bus_open_user(&session_) < 0) {
    session_ = nullptr;
    return;
  }
  // The answer comes later, with `this` as userdata. address_slot_ owns the pending call, so
  // releasing the slot cancels it.
  const int r = sd_bus_call_method_async(
      session_, &address_slot_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
      [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
        Self(userdata).AddressFound(reply);
        return 0;
      },
      this, "");
  if (r < 0) return CloseSession();
  // Closing destroys the pump this callback was handed to, so it is posted instead of done here.
  session_pump_ = std::make_unique<BusPump>(session_, [this](const std::string&) {
    Later([this] { CloseSession(); });
  }, loop_);
  session_pump_->Watch();
}

void AtspiBridge::AddressFound(sd_bus_message* reply) {
  const char* address = nullptr;
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "s", &address) >= 0 &&
      address && *address) {
    // The text read belongs to the reply and goes with it; the task runs later and needs its own
    // copy.
    const std::string found = address;
    Later([this, found] { Connect(found); });
  }
  // The session bus has done its part; not closed from inside its own call.
  Later([this] { CloseSession(); });
}

// May run twice, after a failed pump and after an answer: both sd-bus calls accept null and return
// null, so the second run finds nothing to do. The pump goes before the connection it was built
// on.
void AtspiBridge::CloseSession() {
  session_pump_.reset();
  address_slot_ = sd_bus_slot_unref(address_slot_);
  session_ = sd_bus_flush_close_unref(session_);
}

void AtspiBridge::Connect(const std::string& address) {
  // A connection already made is kept, and a second address is ignored.
  if (bus_) return;
  int r = sd_bus_new(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    return platform::Warn("accessibility is off: " + ErrorText(r));
  }
  // r stops at the first step that fails. Being a bus client makes sd-bus say Hello and get a
  // unique name; the connected signal makes it deliver a local Connected message once that is
  // done, which is what ConnectionReady waits for.
  if ((r = sd_bus_set_address(bus_, address.c_str())) >= 0 && (r = sd_bus_set_bus_client(bus_, 1)) >= 0 &&
      (r = sd_bus_set_connected_signal(bus_, 1)) >= 0)
    r = sd_bus_start(bus_);
  if (r < 0) return Disconnect("cannot reach the accessibility bus (" + ErrorText(r) + ")");
  // Published before the handshake is over, so the objects are in place when the first call
  // arrives.
  r = PublishObjects(*this, bus_, kObjectPrefix, slots_);
  if (r >= 0)
    r = sd_bus_match_signal(
        bus_, &connected_slot_, nullptr, "/org/freedesktop/DBus/Local", "org.freedesktop.DBus.Local", "Connected",
        [](sd_bus_message*, void* userdata, sd_bus_error*) {
          Self(userdata).ConnectionReady();
          return 0;
        },
        this);
  if (r < 0) return Disconnect("cannot publish the windows (" + ErrorText(r) + ")");
  pump_ = std::make_unique<BusPump>(bus_, [this](const std::string& why) {
    Later([this, why] { Disconnect(why); });
  }, loop_);
  pump_->Watch();
}

// The unique name goes into each reference RefOf makes, so nothing can be registered or told
// before it is known.
void AtspiBridge::ConnectionReady() {
  const char* name = nullptr;
  if (sd_bus_get_unique_name(bus_, &name) < 0 || !name) return Later([this] { Disconnect("no name on the bus"); });
  unique_name_ = name;
  Register();
}

void AtspiBridge::Register() {
  const int r = sd_bus_call_method_async(
      bus_, &register_slot_, "org.a11y.atspi.Registry", ATSPI_DBUS_PATH_ROOT, ATSPI_DBUS_INTERFACE_SOCKET, "Embed",
      [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
        Self(userdata).RegistryAnswered(reply);
        return 0;
      },
      this, "(so)", unique_name_.c_str(), ATSPI_DBUS_PATH_ROOT);
  if (r < 0) return Disconnect("cannot register with the registry (" + ErrorText(r) + ")");
  // Clients may read us as soon as the registry has the call, before its
  // answer is back: from here on the bus hears what changes.
  registered_ = true;
  // Records the whole tree silently as the starting point for later comparisons. It comes before
  // the focus refresh, which updates the recorded states of the active window.
  Compare(Node{}, false);
  RefreshFocusAndWindow();
  pump_->Watch();
}

void AtspiBridge::RegistryAnswered(sd_bus_message* reply) {
  if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
    const std::string why = std::string("the registry refused us: ") + (error->message ? error->message : "");
    return Later([this, why] { Disconnect(why); });
  }
  const char* bus = nullptr;
  const char* path = nullptr;
  if (sd_bus_message_read(reply, "(so)", &bus, &path) < 0)
    return Later([this] { Disconnect("the registry answered in an unknown form"); });
  // From now on this is the application's parent, as DesktopRef gives it.
  desktop_ = {bus, path};
  embedded_ = true;
}

// Drops the pump and the slots before the connection, then forgets what was told, since a new
// connection would have heard none of it. tree_ is left alone: its numbers and open boxes do not
// depend on the bus.
void AtspiBridge::Disconnect(const std::string& why) {
  if (!why.empty()) platform::Warn("accessibility is off: " + why);
  pump_.reset();
  register_slot_ = sd_bus_slot_unref(register_slot_);
  connected_slot_ = sd_bus_slot_unref(connected_slot_);
  for (sd_bus_slot*& slot : slots_) slot = sd_bus_slot_unref(slot);
  bus_ = sd_bus_flush_close_unref(bus_);
  registered_ = embedded_ = false;
  told_.clear();
  focused_.reset();
  active_.reset();
}

std::optional<Node> AtspiBridge::NodeAtPath(const char* path) const {
  if (!path) return std::nullopt;
  const std::string_view text(path);
  if (text == ATSPI_DBUS_PATH_ROOT) return Node{};
  const std::string prefix = std::string(kObjectPrefix) + "/";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view digits = text.substr(prefix.size());
  // Nine digits at most reach 999999999, which fits an int, so the sum below cannot overflow. For
  // "42" it goes 0, 4, 42.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int id = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  // Number 0 is the application, which is reached by the root path alone.
  if (id == 0) return std::nullopt;
  return tree_.NodeOf(id);
}

ObjectRef AtspiBridge::RefOf(const Node& node) {
  const int id = tree_.IdOf(node);
  return {unique_name_, id == 0 ? std::string(ATSPI_DBUS_PATH_ROOT) : std::string(kObjectPrefix) + "/" + std::to_string(id)};
}

ObjectRef AtspiBridge::DesktopRef() const {
  if (embedded_) return desktop_;
  return {"", ATSPI_DBUS_PATH_NULL};
}

// Builds the event body in its fixed order: detail text, detail1, a second number left at 0, the
// value as a variant, and an empty dictionary. The type held in `value` picks the variant's
// signature.
void AtspiBridge::Emit(const Node& node, const char* interface, const char* member, const std::string& detail,
                       std::int32_t detail1, const EventValue& value) {
  if (!registered_) return;
  sd_bus_message* signal = nullptr;
  const ObjectRef source = RefOf(node);
  int r = sd_bus_message_new_signal(bus_, &signal, source.path.c_str(), interface, member);
  if (r >= 0) r = sd_bus_message_append(signal, "sii", detail.c_str(), detail1, 0);
  if (r >= 0) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
      r = sd_bus_message_append(signal, "v", "i", *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      r = sd_bus_message_append(signal, "v", "s", text->c_str());
    } else {
      const ObjectRef child = RefOf(std::get<Node>(value));
      r = sd_bus_message_append(signal, "v", "(so)", child.bus.c_str(), child.path.c_str());
    }
  }
  if (r >= 0) r = sd_bus_message_append(signal, "a{sv}", 0);
  if (r >= 0) r = sd_bus_send(bus_, signal, nullptr);
  sd_bus_message_unref(signal);
  // Posted because callers are still at work: Compare holds a reference into told_, which
  // Disconnect clears.
  if (r < 0) return Later([this, r] { Disconnect("the accessibility bus went away (" + ErrorText(r) + ")"); });
  pump_->Watch();
}

// Sends one item, for `node` itself; its descendants figure in it only as a child count. A failure
// is dropped here, where Emit would disconnect.
void AtspiBridge::EmitCacheAdd(const Node& node) {
  if (!registered_) return;
  sd_bus_message* signal = nullptr;
  int r = sd_bus_message_new_signal(bus_, &signal, kCachePath, ATSPI_DBUS_INTERFACE_CACHE, "AddAccessible");
  if (r >= 0) r = AppendCacheItem(*this, signal, node);
  if (r >= 0) r = sd_bus_send(bus_, signal, nullptr);
  sd_bus_message_unref(signal);
  if (r >= 0) pump_->Watch();
}

void AtspiBridge::EmitCacheRemove(const Node& node) {
  if (!registered_) return;
  const ObjectRef ref = RefOf(node);
  const int r = sd_bus_emit_signal(bus_, kCachePath, ATSPI_DBUS_INTERFACE_CACHE, "RemoveAccessible", "(so)",
                                   ref.bus.c_str(), ref.path.c_str());
  if (r >= 0) pump_->Watch();
}

// Walks the subtree from `node` down. A node not seen before is recorded without a signal even
// when `tell` is set, as there is nothing to compare it with. If "enabled" was set and now is not,
// one StateChanged with detail1 0 goes out.
void AtspiBridge::Compare(const Node& node, bool tell) {
  const int id = tree_.IdOf(node);
  Told now{tree_.Name(node), tree_.States(node)};
  const auto found = told_.find(id);
  if (found != told_.end() && tell) {
    const Told& before = found->second;
    if (now.name != before.name)
      Emit(node, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "PropertyChange", "accessible-name", 0, now.name);
    for (int state = 0; state < ATSPI_STATE_LAST_DEFINED; ++state) {
      const char* name = StateName(state);
      if (name && Has(now.states, state) != Has(before.states, state))
        Emit(node, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "StateChanged", name, Has(now.states, state), 0);
    }
  }
  // Stored after the comparison, since `before` refers to this same entry.
  told_[id] = std::move(now);
  for (const Node& child : tree_.Children(node)) Compare(child, tell);
}

// The signal comes from the application, so `child` has to be one of its windows. A removed window
// is sent with index -1.
void AtspiBridge::ChildrenChanged(const Node& child, bool added) {
  const int index = added ? tree_.IndexInParent(child) : -1;
  Emit(Node{}, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "ChildrenChanged", added ? "add" : "remove", index, child);
}

// Works out the active window and the focus afresh and tells only what differs from active_ and
// focused_, so extra calls send nothing. The old window is told before the new one, and windows
// before the focus.
void AtspiBridge::RefreshFocusAndWindow() {
  if (!registered_) return;
  const std::optional<Node> window = tree_.ActiveWindow();
  const std::optional<int> active = window ? std::optional<int>(tree_.IdOf(*window)) : std::nullopt;
  std::optional<Node> focus;
  // A message box has no ActiveControl; its button, found by the box's own index, counts as
  // focused.
  if (window && window->kind == Node::kBox) {
    focus = Node{Node::kBoxButton, nullptr, nullptr, nullptr, window->index};
  } else if (window && window->kind == Node::kForm && window->form->ActiveControl) {
    const Node control{Node::kControl, window->form, window->form->ActiveControl, nullptr, -1};
    // ActiveControl alone is not enough: the tree must also report the control as focused.
    if (Has(tree_.States(control), ATSPI_STATE_FOCUSED)) focus = control;
  }
  const std::optional<int> focused = focus ? std::optional<int>(tree_.IdOf(*focus)) : std::nullopt;
  if (active != active_) {
    if (active_) {
      if (const auto before = tree_.NodeOf(*active_)) {
        Emit(*before, kWindowEvents, "Deactivate", "", 0, tree_.Name(*before));
        Emit(*before, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "StateChanged", "active", 0, 0);
        // Recorded here so that the next Compare does not announce "active" a second time.
        told_[*active_].states = tree_.States(*before);
      }
    }
    if (window) {
      Emit(*window, kWindowEvents, "Activate", "", 0, tree_.Name(*window));
      Emit(*window, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "StateChanged", "active", 1, 0);
      told_[*active].states = tree_.States(*window);
    }
    active_ = active;
  }
  if (focused != focused_) {
    if (focused_)
      if (const auto before = tree_.NodeOf(*focused_))
        Emit(*before, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "StateChanged", "focused", 0, 0);
    if (focus) Emit(*focus, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "StateChanged", "focused", 1, 0);
    focused_ = focused;
  }
}

// Forms hidden or still loading are passed over; FormShown records their contents when they
// appear. The form itself is a kForm node, not a kControl one.
void AtspiBridge::ControlChanged(TControl& control) {
  if (!registered_) return;
  TForm* form = control.OwningForm();
  if (!form || !form->Showing() || form->IsLoading()) return;
  if (&control == form) return Compare({Node::kForm, form, nullptr, nullptr, -1}, true);
  Compare({Node::kControl, form, &control, nullptr, -1}, true);
}

// The form is not looked at, because focus counts only in the active window.
void AtspiBridge::FocusChanged(TForm&) { RefreshFocusAndWindow(); }

void AtspiBridge::FormShown(TForm& form) {
  if (!registered_) return;
  const Node node{Node::kForm, &form, nullptr, nullptr, -1};
  // Takes in silently whatever changed while the form was hidden, so only its arrival is
  // announced.
  Compare(node, false);
  ChildrenChanged(node, true);
  EmitCacheAdd(node);
  RefreshFocusAndWindow();
}

// The form's numbers and told_ entries stay, so it comes back as the same object if shown again.
void AtspiBridge::FormHidden(TForm& form) {
  if (!registered_) return;
  const Node node{Node::kForm, &form, nullptr, nullptr, -1};
  ChildrenChanged(node, false);
  EmitCacheRemove(node);
  RefreshFocusAndWindow();
}

void AtspiBridge::FormGone(TForm& form) {
  if (registered_ && form.Showing()) {
    // Freed while on the screen (the program ends): it goes from the desktop.
    const Node node{Node::kForm, &form, nullptr, nullptr, -1};
    ChildrenChanged(node, false);
    EmitCacheRemove(node);
  }
  // Must follow the signals above, which still need the form's number, and leaves the tree without
  // pointers to a form about to go.
  tree_.Forget(form);
  // Erases the entries whose number no longer names a node; erase returns the next iterator, so
  // the walk stays valid.
  for (auto it = told_.begin(); it != told_.end();) it = tree_.NodeOf(it->first) ? std::next(it) : told_.erase(it);
  if (focused_ && !tree_.NodeOf(*focused_)) focused_.reset();
  if (active_ && !tree_.NodeOf(*active_)) active_.reset();
}

void AtspiBridge::BoxShown(const MessageBoxRequest& box) {
  // Done even off the bus, so that the box count stays right and a later registration finds the
  // boxes already open. With one box up, the new one gets index 1.
  tree_.OpenBox(box);
  if (!registered_) return;
  const Node node{Node::kBox, nullptr, nullptr, nullptr, tree_.BoxCount() - 1};
  Compare(node, false);
  ChildrenChanged(node, true);
  EmitCacheAdd(node);
  RefreshFocusAndWindow();
}

void AtspiBridge::BoxClosed() {
  if (registered_ && tree_.BoxCount() > 0) {
    const Node box{Node::kBox, nullptr, nullptr, nullptr, tree_.BoxCount() - 1};
    // Told now because after CloseBox the number names nothing, and RefreshFocusAndWindow would
    // skip the signal.
    if (active_ == tree_.IdOf(box)) Emit(box, kWindowEvents, "Deactivate", "", 0, tree_.Name(box));
    ChildrenChanged(box, false);
    EmitCacheRemove(box);
  }
  tree_.CloseBox();
  for (auto it = told_.begin(); it != told_.end();) it = tree_.NodeOf(it->first) ? std::next(it) : told_.erase(it);
  if (focused_ && !tree_.NodeOf(*focused_)) focused_.reset();
  if (active_ && !tree_.NodeOf(*active_)) active_.reset();
  // Activates the window underneath, or the box below this one.
  RefreshFocusAndWindow();
}

}  // namespace accessibility

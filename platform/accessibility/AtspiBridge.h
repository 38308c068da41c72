#pragma once
// Shows the program's windows to assistive technologies (a screen reader)
// over AT-SPI 2, spoken directly on a D-Bus connection to the desktop's
// accessibility bus. The bridge finds the bus without waiting (the address
// in AT_SPI_BUS_ADDRESS, else the answer of org.a11y.Bus on the session
// bus), publishes the application's objects, registers with the registry,
// and tells the bus what changes: names, states, the focus, windows opening
// and closing. It is served from the UI thread's loop like other input; with
// no accessibility bus it stays idle and costs nothing more.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "accessibility/AccessibleTree.h"
#include "accessibility/BusPump.h"
#include "forms/Accessibility.h"

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace accessibility {

// A reference on the bus: a connection's name and an object's path.
struct ObjectRef {
  std::string bus;
  std::string path;
};

class AtspiBridge final : public TAccessibilityWatcher {
 public:
  // Starts looking for the accessibility bus from the loop's first turn on,
  // so it may be built before the setup that names it is installed: the bus
  // at `bus_address` (AT_SPI_BUS_ADDRESS's form), or with "" the one
  // org.a11y.Bus on the session bus gives. It is served from `loop`, which
  // outlives it.
  AtspiBridge(std::string bus_address, events::EventLoop& loop);
  ~AtspiBridge() override;
  AtspiBridge(const AtspiBridge&) = delete;
  AtspiBridge& operator=(const AtspiBridge&) = delete;

  // Whether it is on the accessibility bus, and registered there (the
  // registry has answered).
  bool Connected() const { return bus_ != nullptr; }
  bool Registered() const { return embedded_; }

  // TAccessibilityWatcher
  void ControlChanged(TControl& control) override;
  void FocusChanged(TForm& form) override;
  void FormShown(TForm& form) override;
  void FormHidden(TForm& form) override;
  void FormGone(TForm& form) override;
  void BoxShown(const MessageBoxRequest& box) override;
  void BoxClosed() override;

  // For the bus's callbacks.
  AccessibleTree& Tree() { return tree_; }
  std::optional<Node> NodeAtPath(const char* path) const;
  ObjectRef RefOf(const Node& node);
  // The registry's desktop once registered; the null object before.
  ObjectRef DesktopRef() const;
  std::int32_t& ApplicationId() { return application_id_; }
  // Runs `task` from the loop later, unless the bridge is gone by then.
  void Later(std::function<void()> task);
  // Answers of the buses.
  void AddressFound(sd_bus_message* reply);
  void ConnectionReady();
  void RegistryAnswered(sd_bus_message* reply);

 private:
  using EventValue = std::variant<std::int32_t, std::string, Node>;

  void FindBus();
  void Connect(const std::string& address);
  void Register();
  void Disconnect(const std::string& why);
  void CloseSession();

  // Events.
  void Emit(const Node& node, const char* interface, const char* member, const std::string& detail,
            std::int32_t detail1, const EventValue& value);
  // The cache's news of a window (and what is in it) coming and going.
  void EmitCacheAdd(const Node& node);
  void EmitCacheRemove(const Node& node);
  // Remembers what the bus was told of a node and its descendants, telling
  // it what changed since (names and states).
  void Compare(const Node& node, bool tell);
  void ChildrenChanged(const Node& child, bool added);
  void RefreshFocusAndWindow();

  const std::string bus_address_;  // "" to ask the session bus for it
  events::EventLoop& loop_;
  sd_bus* session_ = nullptr;  // only while asking for the address
  std::unique_ptr<BusPump> session_pump_;
  sd_bus_slot* address_slot_ = nullptr;
  sd_bus* bus_ = nullptr;
  std::unique_ptr<BusPump> pump_;
  sd_bus_slot* slots_[5] = {};
  sd_bus_slot* connected_slot_ = nullptr;
  sd_bus_slot* register_slot_ = nullptr;
  std::string unique_name_;
  ObjectRef desktop_;
  bool registered_ = false;  // asked to be: from then on, changes are told
  bool embedded_ = false;    // the registry answered
  std::int32_t application_id_ = 0;

  AccessibleTree tree_;
  struct Told {
    std::string name;
    StateSet states{};
  };
  std::map<int, Told> told_;
  std::optional<int> focused_;
  std::optional<int> active_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The bridge that sd-bus hands back to its callbacks as their userdata.
inline AtspiBridge& Self(void* userdata) { return *static_cast<AtspiBridge*>(userdata); }

}  // namespace accessibility

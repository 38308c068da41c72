#pragma once
// The accessible objects on the bus: the interfaces every object answers
// (Accessible, Component; Action where it can be pressed; Application at the
// root) and the Cache that hands all of them over at once. Signatures follow
// at-spi2-core's interface descriptions.

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace accessibility {

class AtspiBridge;
struct Node;

inline constexpr char kCachePath[] = "/org/a11y/atspi/cache";

// Publishes every object under `prefix` and the cache; fills the slots,
// which the caller releases. Returns a negative errno on failure.
int PublishObjects(AtspiBridge& bridge, sd_bus* bus, const char* prefix, sd_bus_slot* (&slots)[5]);

// Appends one cache item, ((so)(so)(so)iiassusau), for `node`.
int AppendCacheItem(AtspiBridge& bridge, sd_bus_message* message, const Node& node);

}  // namespace accessibility

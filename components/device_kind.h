// The kinds of leaf devices and graph vertices, made from the one table in device_kinds.def, with
// everything the tool says or decides by kind.
#ifndef VEXA_COMPONENTS_DEVICE_KIND_H_
#define VEXA_COMPONENTS_DEVICE_KIND_H_

#include <cstdint>
#include <iterator>
#include <span>
#include <string>

/// Kind of a leaf device and of a graph vertex; its number is written to the stage file.
enum DeviceKind : int32_t {
#define DEVICE_KIND(kind, ...) kind,
#include "components/device_kinds.def"
#undef DEVICE_KIND
};

/// Whether a device only routes data (see device_kinds.def).
enum class Routing : uint8_t { kNever, kAlways, kAtIndexOne };

/// One line of the table.
struct DeviceKindInfo {
  DeviceKind kind;
  const char* label;
  const char* name;
  const char* weight_key;
  const char* resource_key;
  bool sized;
  Routing routing;
};

/// Every kind, in the order of their numbers.
inline constexpr DeviceKindInfo kDeviceKinds[] = {
#define DEVICE_KIND(kind, label, name, weight_key, resource_key, sized, routing) \
  {kind, label, name, weight_key, resource_key, sized, Routing::routing},
#include "components/device_kinds.def"
#undef DEVICE_KIND
};
inline constexpr int64_t kDeviceKindCount = static_cast<int64_t>(std::size(kDeviceKinds));

/// The line of kind number `number`, or null for a number that names no kind.
inline const DeviceKindInfo* device_kind_info(int64_t number) {
  return number >= 0 && number < kDeviceKindCount ? &kDeviceKinds[number] : nullptr;
}
/// The line of `kind`.
inline const DeviceKindInfo& info_of(DeviceKind kind) { return kDeviceKinds[static_cast<int32_t>(kind)]; }

/// The label of kind number `number` ("DFT", "CHAN"), "" for a number that names no kind.
inline std::string kind_label(int64_t number) {
  const DeviceKindInfo* info = device_kind_info(number);
  return info != nullptr ? info->label : "";
}

/// True for a device that only routes data: an identity or permutation element, or a twiddle by the
/// trivial factor (index 1). The graph forwards values past such devices.
inline bool is_routing_only(DeviceKind kind, int32_t index) {
  Routing r = info_of(kind).routing;
  return r == Routing::kAlways || (r == Routing::kAtIndexOne && index == 1);
}

#endif  // VEXA_COMPONENTS_DEVICE_KIND_H_

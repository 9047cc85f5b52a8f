// Ports and devices of a component, and the kinds of leaf devices and graph nodes.
#ifndef VEXA_COMPONENTS_PORT_DEVICE_H_
#define VEXA_COMPONENTS_PORT_DEVICE_H_

#include <string>

#include "expression/eq_node.h"

class CComp;
struct Node;

/// Kind of a leaf device and of a graph node.
enum Device_Type {
  DEV_I = 0,
  DEV_PERM = 1,
  DEV_DFT = 2,
  DEV_DHT = 3,
  DEV_DCT = 4,
  DEV_T = 5,
  DEV_ROOT = 6,
  DEV_INPUT = 7,
  DEV_OUTPUT = 8,
  DEV_U = 9,
  DEV_UT = 10,
  DEV_CHANNEL = 11,
};

/// Short text of a kind, used in diagnostics and drawing labels ("CHAN" for channels).
std::string st_dev_type(Device_Type t);
/// Text of a kind used in the missing-weight message ("Channel" for channels).
std::string st_to_dev_type(Device_Type t);
/// Device kind of a transform variant.
Device_Type DST_to_Dev(DST_Type t);

/// One external port of a component: the device it reaches and that device's pin.
struct Port {
  int device = 0;
  int pin = 0;
  /// Graph node this port stands for once lowered; null before.
  Node* gnode = nullptr;

  /// Stores device and pin; gnode is kept.
  void set(int d, int p) { device = d; pin = p; }
  /// "D:%d P:%d".
  std::string get_info() const;
};

/// One element of a component's device list: a leaf device or a sub-component.
struct Device {
  Device_Type type = DEV_I;
  int size = 0;
  /// Twiddle index of a DEV_T device, 0 otherwise.
  int index = 0;
  std::string name;
  /// Sub-component this device stands for (owned); null for a leaf device.
  CComp* desc = nullptr;
  /// Graph node made for a leaf device by lowering; null before.
  Node* gnode = nullptr;

  /// A default-made device: no name, no desc, kind, size and index 0.
  Device() = default;
  /// A leaf device of that kind and size, index 0.
  Device(Device_Type t, int s) : type(t), size(s) {}
  /// A twiddle multiplier (DEV_T) of that size and index.
  Device(int s, int idx) : type(DEV_T), size(s), index(idx) {}

  /// Stores the name and the sub-component.
  void set(const char* n, CComp* d) { name = n; desc = d; }
  /// Stores the name, the sub-component and the node.
  void set(const char* n, CComp* d, Node* g) { name = n; desc = d; gnode = g; }
  /// A new leaf device with the same kind, size and index.
  Device clone() const { return Device(type, size, index); }
  /// "[%x]" for a sub-component device, "DevType: %s Size: %d" for a leaf.
  std::string get_info() const;
  /// True when the device stands for no sub-component.
  bool is_leaf() const { return desc == nullptr; }

 private:
  Device(Device_Type t, int s, int idx) : type(t), size(s), index(idx) {}
};

#endif  // VEXA_COMPONENTS_PORT_DEVICE_H_

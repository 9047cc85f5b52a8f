/*
 * Stateless lookups and formatting that turn device kinds, ports and devices into text, and
 * transform variants into device kinds.
 */
#include "components/port_device.h"

#include "util/string_funcs.h"

std::string st_dev_type(Device_Type t) {
  switch (t) {
    case DEV_I: return "I";
    case DEV_PERM: return "Perm";
    case DEV_DFT: return "DFT";
    case DEV_DHT: return "DHT";
    case DEV_DCT: return "DCT";
    case DEV_T: return "T";
    case DEV_ROOT: return "ROOT";
    case DEV_INPUT: return "INPUT";
    case DEV_OUTPUT: return "OUTPUT";
    case DEV_U: return "U";
    case DEV_UT: return "UT";
    case DEV_CHANNEL: return "CHAN";
  }
  // Values outside the enum, such as 12, match no case and end here.
  return "";
}

std::string st_to_dev_type(Device_Type t) {
  if (t == DEV_CHANNEL) return "Channel";
  return st_dev_type(t);
}

Device_Type DST_to_Dev(DST_Type t) {
  if (t == DST_DHT) return DEV_DHT;
  // Unnamed values still map: 7 gives DEV_DCT, -1 falls through to DEV_DFT.
  if (t >= DST_DCT) return DEV_DCT;
  return DEV_DFT;
}

std::string Port::get_info() const { return format("D:%d P:%d", device, pin); }

std::string Device::get_info() const {
  if (desc != nullptr) return "[" + hex_id(desc) + "]";
  return format("DevType: %s Size: %d", st_dev_type(type).c_str(), size);
}

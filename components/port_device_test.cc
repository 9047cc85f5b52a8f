// Device kind texts, transform kinds, ports and devices.
#include "components/port_device.h"

#include <gtest/gtest.h>

#include "components/ccomp.h"
#include "util/string_funcs.h"
#include "graph/node.h"

namespace {

TEST(DeviceType, Texts) {
  const char* names[] = {"I", "Perm", "DFT", "DHT", "DCT", "T", "ROOT", "INPUT", "OUTPUT", "U", "UT"};
  // The names array is indexed by the enum value, so its order must follow DEV_I = 0 up to DEV_UT
  // = 10. DEV_CHANNEL stays out of the loop because the two functions differ there.
  for (int t = DEV_I; t <= DEV_UT; ++t) {
    EXPECT_EQ(st_dev_type(static_cast<Device_Type>(t)), names[t]);
    EXPECT_EQ(st_to_dev_type(static_cast<Device_Type>(t)), names[t]);
  }
  EXPECT_EQ(st_dev_type(DEV_CHANNEL), "CHAN");
  EXPECT_EQ(st_to_dev_type(DEV_CHANNEL), "Channel");
  // 12 is one past DEV_CHANNEL and -1 one below DEV_I.
  EXPECT_EQ(st_dev_type(static_cast<Device_Type>(12)), "");
  EXPECT_EQ(st_to_dev_type(static_cast<Device_Type>(-1)), "");
}

TEST(DeviceType, TransformKinds) {
  EXPECT_EQ(DST_to_Dev(DST_DFT), DEV_DFT);
  EXPECT_EQ(DST_to_Dev(DST_DHT), DEV_DHT);
  EXPECT_EQ(DST_to_Dev(DST_DCT), DEV_DCT);
  EXPECT_EQ(DST_to_Dev(static_cast<DST_Type>(7)), DEV_DCT);
  EXPECT_EQ(DST_to_Dev(static_cast<DST_Type>(-1)), DEV_DFT);
}

TEST(PortDevice, SetKeepsTheNodeAndInfoTexts) {
  Node n;
  Port p;
  p.gnode = &n;
  // The node is assigned first, so the check below shows that set leaves it alone.
  p.set(70000, -3);
  EXPECT_EQ(p.gnode, &n);
  EXPECT_EQ(p.get_info(), "D:70000 P:-3");

  EXPECT_EQ(Device(DEV_DHT, 16).get_info(), "DevType: DHT Size: 16");
  // Device declares no destructor, so this stack object is not deleted through desc.
  CComp sub;
  Device d;
  d.set("s", &sub);
  EXPECT_EQ(d.get_info(), "[" + hex_id(&sub) + "]");
}

TEST(PortDevice, ConstructorsAndClone) {
  Device plain;
  EXPECT_EQ(plain.type, DEV_I);
  EXPECT_EQ(plain.size, 0);
  EXPECT_EQ(plain.index, 0);
  EXPECT_TRUE(plain.is_leaf());
  // Two ints pick the twiddle constructor (size, index); a Device_Type first would pick (kind,
  // size).
  Device t(1, 40000);
  EXPECT_EQ(t.type, DEV_T);
  EXPECT_EQ(t.index, 40000);

  Node n;
  CComp sub;
  Device src(DEV_DFT, 8);
  src.index = 3;
  src.set("named", &sub, &n);
  EXPECT_EQ(src.type, DEV_DFT);
  // clone passes on only type, size and index, so the name and both pointers return to their
  // defaults.
  Device copy = src.clone();
  EXPECT_EQ(copy.type, DEV_DFT);
  EXPECT_EQ(copy.size, 8);
  EXPECT_EQ(copy.index, 3);
  EXPECT_TRUE(copy.name.empty());
  EXPECT_EQ(copy.desc, nullptr);
  EXPECT_EQ(copy.gnode, nullptr);
}

}  // namespace

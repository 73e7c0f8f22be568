/*
 * Looks a unit's name up in a fixed table, cutting it to its base on a match, and maps the device
 * kind found to a path.
 */
#include "recordio/device_names.h"

#include <array>
#include <string_view>

#include "recordio/unit_naming.h"

namespace dft {
namespace {

struct DeviceName {
  std::string_view name;
  DeviceKind kind;
};

constexpr std::array<DeviceName, 9> DEVICE_NAMES{{
    {"CON", DeviceKind::Console},     {"USER", DeviceKind::Console},    {"ERR", DeviceKind::StandardError},
    {"PRN", DeviceKind::Printer},     {"LPT1", DeviceKind::Printer},    {"COM1", DeviceKind::SerialPort},
    {"AUX", DeviceKind::SerialPort},  {"LINE", DeviceKind::SerialPort}, {"NUL", DeviceKind::Null},
}};

}  // namespace

DeviceKind deviceOf(std::string& name) {
  std::string_view base = name;
  if (auto point = base.rfind('.'); point != std::string_view::npos) base = base.substr(0, point);
  // Also turns away an empty base (".NUL") and "A.NUL.DAT", whose base "A.NUL" has five
  // characters.
  if (base.size() < 3 || base.size() > 4) return DeviceKind::None;
  for (const DeviceName& device : DEVICE_NAMES) {
    if (equalsIgnoringCase(base, device.name)) {
      // `base` views the start of `name`, so this keeps the matched part in its own case.
      name.resize(base.size());
      return device.kind;
    }
  }
  return DeviceKind::None;
}

const char* devicePath(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Printer: return "/dev/lp0";
    case DeviceKind::SerialPort: return "/dev/ttyS0";
    case DeviceKind::Null: return "/dev/null";
    // None lands here too, so nullptr alone does not mean a standard channel.
    default: return nullptr;
  }
}

}  // namespace dft

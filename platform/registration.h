// Handles for what a device registers with the machine: a port range or a place among the
// event sources. Each undoes its registration when it goes, so a device that is destroyed
// can never be called again, and nobody has to remember to unregister by hand.
#pragma once

#include <cstdint>
#include <utility>

class Machine;
class Device;

class PortRegistration {
 public:
  PortRegistration() = default;
  PortRegistration(Machine& machine, std::uint16_t first, std::uint16_t count)
      : machine_(&machine), first_(first), count_(count) {}
  PortRegistration(PortRegistration&& other) noexcept { *this = std::move(other); }
  PortRegistration& operator=(PortRegistration&& other) noexcept;
  PortRegistration(const PortRegistration&) = delete;
  PortRegistration& operator=(const PortRegistration&) = delete;
  ~PortRegistration() { release(); }

 private:
  void release();
  Machine* machine_ = nullptr;
  std::uint16_t first_ = 0;
  std::uint16_t count_ = 0;
};

class DeviceRegistration {
 public:
  DeviceRegistration() = default;
  DeviceRegistration(Machine& machine, Device* device) : machine_(&machine), device_(device) {}
  DeviceRegistration(DeviceRegistration&& other) noexcept { *this = std::move(other); }
  DeviceRegistration& operator=(DeviceRegistration&& other) noexcept;
  DeviceRegistration(const DeviceRegistration&) = delete;
  DeviceRegistration& operator=(const DeviceRegistration&) = delete;
  ~DeviceRegistration() { release(); }

 private:
  void release();
  Machine* machine_ = nullptr;
  Device* device_ = nullptr;
};

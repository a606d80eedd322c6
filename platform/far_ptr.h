// Real-mode addressing: a segment:offset pair and the linear address it names.
#pragma once

#include <cstdint>

struct FarPtr {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;

  constexpr std::uint32_t linear() const { return (std::uint32_t{segment} << 4) + offset; }
  constexpr bool is_nil() const { return offset == 0 && segment == 0; }
  constexpr bool operator==(const FarPtr&) const = default;

  // The normalised pointer for a linear address: offset 0..15.
  static constexpr FarPtr from_linear(std::uint32_t linear) {
    return FarPtr{static_cast<std::uint16_t>(linear & 0xF),
                  static_cast<std::uint16_t>(linear >> 4)};
  }
};

constexpr FarPtr NIL_PTR{};

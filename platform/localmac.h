#pragma once

#include <array>
#include <cstdint>

// This computer's hardware address for the address-change request: the
// address of the last network adapter the system lists, leaving out the
// loopback and adapters without a six-byte, non-zero address. False when
// there is none; `mac` is then left as it was.
bool localMacAddress(std::array<uint8_t, 6> &mac);

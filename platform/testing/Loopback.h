#pragma once
// Test support for the socket tests: loopback addresses of their own per peer, and the endpoint a
// bound socket got.

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/Net.h"

namespace lumo_test {

// 127.0.0.n: every address of 127/8 reaches this host, so peers can tell each other apart.
inline uint32_t Loopback(int n)
{
    return 0x7F000000u | static_cast<uint32_t>(n);
}

// The address and port a bound socket has (a test failure when it has none).
template <class Socket>
platform::Ipv4Endpoint Local(const Socket& socket)
{
    const auto endpoint = socket.LocalEndpoint();
    EXPECT_TRUE(endpoint.has_value());
    return endpoint.value_or(platform::Ipv4Endpoint{});
}

}  // namespace lumo_test

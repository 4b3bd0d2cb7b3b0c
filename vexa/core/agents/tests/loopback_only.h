#pragma once

namespace vexa::testing {
// Whether this test process runs in its own network namespace with only loopback.
bool inLoopbackOnlyNetwork();
}  // namespace vexa::testing

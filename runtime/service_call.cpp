/*
 * Keeps one address in constant-initialised storage, so it reads as null even before the first
 * reset.
 */
#include "runtime/service_call.h"

namespace runtime {

namespace service_call_detail {
constinit const void* last_call = nullptr;
}  // namespace service_call_detail

const void* current_service_call() { return service_call_detail::last_call; }

void reset_service_calls() { service_call_detail::last_call = nullptr; }

}  // namespace runtime

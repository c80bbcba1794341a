// The place of a failing call in an error report is where the program's own
// code called the service that failed. Each service the level check calls
// records its return address on entry with a ServiceCall. No such service
// calls another one, so the address recorded last is that of the call under
// way when a service fails; it is left in place when the service returns
// (nothing fails between two services), which makes recording it one store.
//
// Those services are defined [[gnu::noinline]], and the level check is
// compiled without sibling calls, so that every call into them is a real call
// whose return address lies in the level check, also with link-time
// optimisation.
#pragma once

namespace runtime {

namespace service_call_detail {
extern const void* last_call;
}  // namespace service_call_detail

class ServiceCall {
 public:
  explicit ServiceCall(const void* return_address) {
    service_call_detail::last_call = return_address;
  }
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;
};

// The return address of the last service call recorded since the start of
// the run, or nullptr before the first.
const void* current_service_call();

// Forgets every call: only for the start of a run.
void reset_service_calls();

}  // namespace runtime

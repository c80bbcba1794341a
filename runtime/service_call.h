// The place of a failing call in an error report is where the program's own
// code called the service that failed. Each service the level check calls
// records its return address on entry with a ServiceCall; services that the
// runtime calls internally do not overwrite the outermost one.
//
// Those services are defined [[gnu::noinline]], and the level check is
// compiled without sibling calls, so that every call into them is a real call
// whose return address lies in the level check, also with link-time
// optimisation.
#pragma once

namespace runtime {

class ServiceCall {
 public:
  explicit ServiceCall(const void* return_address);
  ~ServiceCall();
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;
};

// The return address of the outermost service call under way, or nullptr.
const void* current_service_call();

// Forgets any call under way: only for the start of a run.
void reset_service_calls();

}  // namespace runtime

#include "runtime/service_call.h"

#include <stdint.h>

namespace runtime {
namespace {

constinit const void* outermost_call = nullptr;
constinit uint8_t depth = 0;

}  // namespace

ServiceCall::ServiceCall(const void* return_address) {
  if (depth++ == 0) outermost_call = return_address;
}

ServiceCall::~ServiceCall() {
  if (--depth == 0) outermost_call = nullptr;
}

const void* current_service_call() { return outermost_call; }

void reset_service_calls() {
  outermost_call = nullptr;
  depth = 0;
}

}  // namespace runtime

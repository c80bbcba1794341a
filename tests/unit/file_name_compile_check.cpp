// Compiled, not run: with REFUSED_NAME defined, the name fixed here is one
// that open_input refuses, and the compile must stop at its check.
#include "runtime/file_name.h"

#ifdef REFUSED_NAME
constexpr auto kName = runtime::checked_file_name("A+B.DAT");
#else
constexpr auto kName = runtime::checked_file_name("USERINFO.DAT");
#endif

static_assert(kName.length > 0);

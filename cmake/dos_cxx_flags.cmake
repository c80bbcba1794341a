# The one list of flags for C++ compiled to 16-bit real-mode code: every
# object of the DOS build (MOLTVANE.COM and the helper programs of its tests)
# and the host build's freestanding compile check of the portable sources.

set(MOLTVANE_DOS_CXX_FLAGS
  # Code that runs in real mode on a 386 or later, with no run-time support.
  -m16 -march=i386 -Oz -ffreestanding -nostdinc++ -fno-exceptions
  -fno-rtti -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
  -fno-threadsafe-statics -fno-optimize-sibling-calls -Wall -Wextra

  # Flags that make the code smaller than -Oz alone; each one was measured
  # to save bytes of MOLTVANE.COM with all the others in place. -mrtd,
  # -mregparm and -freg-struct-return change the calling convention: every
  # object of an image, the start-up code's memory functions included, is
  # built with them, and no assembly code calls C++ with arguments. -mtune
  # changes only the choice among i386 instructions.
  -fomit-frame-pointer
  -freg-struct-return  # small records come back in registers
  -malign-data=abi  # no 32-byte alignment of arrays
  -fno-expensive-optimizations
  -fno-move-loop-invariants
  -fipa-pta
  -fno-jump-tables
  -flive-range-shrinkage
  -fno-ipa-reference
  -fno-strict-aliasing
  -mtune=pentium
  -mrtd  # the callee pops its stack arguments
  -fno-shrink-wrap
  -fno-tree-loop-im
  -fno-ssa-phiopt
  -mregparm=3
  -mpreferred-stack-boundary=2
  -fno-tree-coalesce-vars
  -fno-code-hoisting
  -fno-tree-copy-prop
  -fno-partial-inlining

  # One section per function and per datum, so that the link drops the
  # unused ones.
  -ffunction-sections -fdata-sections
)

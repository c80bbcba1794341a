# The one list of flags for C++ compiled to 16-bit real-mode code: every
# object of the DOS build (MOLTVANE.COM and the helper programs of its tests)
# and the host's freestanding compile check of the portable sources.

set(MOLTVANE_DOS_CXX_FLAGS
  # Code that runs in real mode on a 386 or later, with no run-time support.
  -m16 -march=i386 -ffreestanding -nostdinc++ -fno-exceptions
  -fno-rtti -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
  -fno-threadsafe-statics -Wall -Wextra
  # Calls into the services stay calls, so that error places name them
  # (runtime/run_lifecycle.h).
  -fno-optimize-sibling-calls

  # Small code. Beside each flag: what MOLTVANE.COM loses without it, built
  # with all the others in place, in bytes and in the instructions of a run
  # with the texts on NUL and on the screen
  # (benchmarks/dos/count_instructions.py), measured on the tree of 8de3362
  # with g++ 12.2.
  # -mrtd and -freg-struct-return change the calling convention: every
  # object of an image, the start-up code's memory functions included, is
  # built with them, and no assembly code calls C++ with arguments.
  # Measured and left out, as MOLTVANE.COM was the same or smaller without
  # them: -fno-strict-aliasing, -mregparm=3 and -fno-partial-inlining (the
  # same bytes: optimised across files, every function is local and takes
  # its arguments in registers anyway), -flive-range-shrinkage (24 bytes),
  # -mtune=pentium (4 bytes) and -fno-ssa-phiopt (20 bytes, for 14
  # instructions).
  -Oz  # 80 bytes against -Os, for 37 and 27 instructions
  -fomit-frame-pointer  # no BP frame in each function: 428 bytes, 329, 364
  -freg-struct-return  # small records come back in registers: 4, 18, 18
  -malign-data=abi  # no 32-byte alignment of arrays: 172 bytes
  -fno-expensive-optimizations  # 88 bytes, for 105 and 84 instructions
  -fno-move-loop-invariants  # 8 bytes
  -fipa-pta  # what a call may change, across files: 8 bytes, 52 on NUL
  -fno-jump-tables  # a switch as compares: 60 bytes, 15 on the screen
  -fno-ipa-reference  # 8 bytes
  -mrtd  # the callee pops its stack arguments: 4 bytes, 2, 6
  -fno-shrink-wrap  # registers saved on entry only: 12 bytes, for 7
  -fno-tree-loop-im  # 12 bytes
  -mpreferred-stack-boundary=2  # 4-byte stack alignment: 176 bytes, 91, 99
  -fno-tree-coalesce-vars  # 28 bytes, 16 and 16
  -fno-code-hoisting  # 4 bytes, 11 and 26
  -fno-tree-copy-prop  # 24 bytes

  # One section per function and per datum, so that the link drops the
  # unused ones: of the test helpers, built without optimisation across
  # files (MOLTVANE.COM is the same without them).
  -ffunction-sections -fdata-sections
)

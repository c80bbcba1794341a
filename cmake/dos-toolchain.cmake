# Builds MOLTVANE.COM: the host's g++ and GNU as emit 16-bit real-mode code
# (-m16), and a linker script of ours lays it out as a flat .COM image.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# Nothing links against a C library here, so the compiler checks only
# compile (an executable could not be linked without our start-up code).
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(MOLTVANE_DOS ON CACHE BOOL "Build the DOS program" FORCE)

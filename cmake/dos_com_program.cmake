# How the DOS build makes a .COM program, for MOLTVANE.COM and the helper
# programs of the DOSBox tests alike: 16-bit real-mode code from g++ and GNU
# as, laid out as a .COM image by platform/dos/com_program.ld.

set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com_program.ld)

# link_com_image(NAME): links the executable NAME by the .COM linker script
# and writes its image NAME.COM into the build directory. `extra` are further
# link options.
function(link_com_image name)
  target_link_options(${name} PRIVATE
    -m16 -nostdlib -static -no-pie
    -Wl,-T,${DOS_LINKER_SCRIPT}
    -Wl,--orphan-handling=error
    -Wl,--build-id=none
    -Wl,--no-warn-rwx-segments
    ${ARGN})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name}
    SUFFIX .elf
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    LINK_DEPENDS ${DOS_LINKER_SCRIPT})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}>
            ${CMAKE_BINARY_DIR}/${name}.COM
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${name}.COM
    VERBATIM)
endfunction()

# add_com_program(NAME source...): NAME.COM in the build directory, from the
# sources and the start-up code of platform/dos.
function(add_com_program name)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:dos_com_start>)
  target_compile_options(${name} PRIVATE ${MOLTVANE_DOS_CXX_FLAGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  link_com_image(${name} -Wl,--gc-sections
                 -Wl,-Map,${CMAKE_BINARY_DIR}/${name}.map)
endfunction()

# add_8086_com_program(NAME source.S): NAME.COM from GNU as alone, with no
# start-up code of ours, which needs a 386.
function(add_8086_com_program name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -m16)
  link_com_image(${name})
endfunction()

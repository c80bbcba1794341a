/* Lays out a .COM program: one 64 KB segment, the image loaded at 0100h
   behind the program segment prefix, start-up code first, then code,
   constants and data; .bss, .noinit and the stack follow the image in
   memory.
   The link gives an ELF file (so that unused sections can be dropped);
   objcopy turns it into the flat .COM image. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x1800;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.startup)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) *(.data.rel.ro .data.rel.ro.*) }
  .data : { *(.data .data.*) }

  /* No start-up code of ours runs constructors: a global that needs one
     must fail the build instead of staying unconstructed. */
  .init_array : { *(.init_array .init_array.*) *(.ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0,
         "a global needs a constructor: make it constinit")

  /* Zeroed by the start-up code, four bytes at a time. */
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __bss_dwords = (__bss_end - __bss_start) / 4;

  /* Storage that every run writes before it reads it (the text space): not
     zeroed, so that a run does not pay for clearing it. */
  .noinit (NOLOAD) : { *(.noinit .noinit.*) }
  __memory_end = ADDR(.noinit) + SIZEOF(.noinit);

  /* The .COM file: every byte from 0100h to the end of .data. */
  __image_size = ADDR(.data) + SIZEOF(.data) - 0x100;

  /* MOLTVANE.COM stays within 11 KB: a board loads it for every caller. Its
     link sets moltvane_image to 1 (platform/dos/CMakeLists.txt); the DOSBox
     test helpers share this script and are bounded by the segment alone. */
  PROVIDE(moltvane_image = 0);
  MOLTVANE_SIZE_CEILING = 11264;
  ASSERT(moltvane_image == 0 || __image_size <= MOLTVANE_SIZE_CEILING,
         "MOLTVANE.COM outgrows its ceiling of 11,264 bytes")

  /* The program segment prefix, read through DS. */
  program_segment_prefix = 0;

  /* Paragraphs from the segment start that the program needs in memory. */
  __memory_paragraphs = (__memory_end + STACK_SIZE + 15) / 16;
  ASSERT(__memory_end + STACK_SIZE <= 0x10000,
         "code, data, .bss, .noinit and the stack do not fit in 64 KB")

  /* Nothing here is relocated or linked dynamically at run time. */
  /DISCARD/ : {
    *(.eh_frame*) *(.comment) *(.note*) *(.rel.*) *(.got*) *(.iplt)
    *(.igot*) *(.plt*) *(.interp) *(.dynamic) *(.dynsym) *(.dynstr)
    *(.hash) *(.gnu.hash)
  }
}

// The assembler's words around bytes assembled into a module with .incbin (resource tables, the
// editor's art, the wavetables): a read-only section of their own, then the compiler's section
// again. Generated sources write their __asm__ block before any declaration, where the compiler
// stands in .text.
#pragma once

#if defined(_WIN32)
// COFF has no section stack: .rdata$<name> sorts into .rdata, and .text is where the compiler
// stands before the first declaration.
#define ZARVO_EMBED_SECTION_BEGIN(name) ".section .rdata$" name ",\"dr\"\n"
#define ZARVO_EMBED_SECTION_END ".text\n"
#else
#define ZARVO_EMBED_SECTION_BEGIN(name) ".pushsection .rodata." name ",\"a\",@progbits\n"
#define ZARVO_EMBED_SECTION_END ".popsection\n"
#endif

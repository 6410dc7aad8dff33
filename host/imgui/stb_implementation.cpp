// The stb code that Dear ImGui draws its fonts with, compiled as Debian's
// libstb compiles it for the Linux build: the same glyphs on both systems.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

// stb's picture reader and writer, compiled here rather than linked from
// libstb: the reader knows only the formats pxw documents, and stb's code
// gets the same sanitizers and fuzzing coverage as ours.
#include <stdlib.h>

#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
// A damaged JPEG can make stb decode with a Huffman table the file never
// defined, read from memory stb never set; zeroed, such a table is empty
// instead of garbage that indexes out of bounds.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(p, size) realloc(p, size)
#define STBI_FREE(p) free(p)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

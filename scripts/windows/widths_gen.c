/* Writes utf8proc_charwidth() of every code point as a table of ranges, a C
 * source for the Windows build's utf8proc stand-in (utf8proc_table.c). Runs
 * on the build host, linked with the host's libutf8proc, so the Windows
 * executable measures text exactly as the Linux one does. */
#include <stdio.h>
#include <utf8proc.h>

int main(void) {
  printf("/* Made by scripts/windows/widths_gen.c from utf8proc %s. */\n", utf8proc_version());
  printf("#include \"utf8proc_table.h\"\n\n");
  printf("const struct vt_width_range vt_width_ranges[] = {\n");
  long count = 0;
  utf8proc_int32_t start = 0;
  int width = utf8proc_charwidth(0);
  for (utf8proc_int32_t cp = 1; cp <= 0x110000; ++cp) {
    const int w = cp <= 0x10FFFF ? utf8proc_charwidth(cp) : -1;
    if (w == width) continue;
    if (width != 0) {
      printf("  {0x%06X, 0x%06X, %d},\n", (unsigned)start, (unsigned)(cp - 1), width);
      ++count;
    }
    start = cp;
    width = w;
  }
  printf("};\nconst unsigned vt_width_range_count = %ld;\n", count);
  return 0;
}

/* The Windows build's utf8proc: only the two functions the terminal text
 * code calls, with the character widths of the build host's utf8proc. */
#ifndef VT_UTF8PROC_TABLE_H
#define VT_UTF8PROC_TABLE_H

/* Code points [first, last] have `width` columns; all others have none. */
struct vt_width_range {
  unsigned first;
  unsigned last;
  int width;
};
extern const struct vt_width_range vt_width_ranges[];
extern const unsigned vt_width_range_count;

#endif

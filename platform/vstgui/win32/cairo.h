// The kit draws through Cairo, which Windows does not have. On Windows the kit's sources find
// this header instead: the part of Cairo's interface they use, on image surfaces (32-bit
// premultiplied pixels in memory, PNG decoded and encoded through GDI+, CairoOnWindows.cpp)
// drawn through GDI+ (CairoDrawing.cpp).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Declares a C-linkage drawing interface whose surfaces, contexts, patterns and font options are
// opaque: callers hold only pointers and go through these functions, so the structures behind them
// can change without touching the callers. A surface holds pixels, and a context created on it
// carries the drawing state. Calls set up that state and a path, and then a fill, stroke, paint or
// text call puts the result on the surface. What a create call returns is given back through the
// destroy call of the same type.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_font_options cairo_font_options_t;

// The explicit numbers here and in the enums below are Cairo's own; the gaps are values left out
// of this subset. An enum without numbers counts from 0, so a value added there must keep Cairo's
// order.
typedef enum { CAIRO_STATUS_SUCCESS = 0, CAIRO_STATUS_NO_MEMORY = 1, CAIRO_STATUS_READ_ERROR = 10,
               CAIRO_STATUS_WRITE_ERROR = 11 } cairo_status_t;
typedef enum { CAIRO_FORMAT_INVALID = -1, CAIRO_FORMAT_ARGB32 = 0 } cairo_format_t;
typedef enum { CAIRO_SURFACE_TYPE_IMAGE = 0 } cairo_surface_type_t;
typedef enum { CAIRO_ANTIALIAS_DEFAULT, CAIRO_ANTIALIAS_NONE, CAIRO_ANTIALIAS_GRAY } cairo_antialias_t;
typedef enum { CAIRO_OPERATOR_CLEAR = 0, CAIRO_OPERATOR_OVER = 2 } cairo_operator_t;
typedef enum { CAIRO_EXTEND_NONE, CAIRO_EXTEND_REPEAT } cairo_extend_t;
typedef enum { CAIRO_FILTER_NEAREST = 3 } cairo_filter_t;
typedef enum { CAIRO_HINT_STYLE_DEFAULT, CAIRO_HINT_STYLE_NONE, CAIRO_HINT_STYLE_SLIGHT } cairo_hint_style_t;
typedef enum { CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_SLANT_ITALIC } cairo_font_slant_t;
typedef enum { CAIRO_FONT_WEIGHT_NORMAL, CAIRO_FONT_WEIGHT_BOLD } cairo_font_weight_t;

// Maps x to xx*x + xy*y + x0 and y to yx*x + yy*y + y0. With xx = 2, xy = 0 and x0 = 5, x = 3
// lands on 11. Positional initialisers depend on the field order, in which yx comes before xy.
typedef struct {
    double xx, yx, xy, yy, x0, y0;
} cairo_matrix_t;
// Bearings run from the text's origin on the baseline to the corner of its ink. With y growing
// downwards, y_bearing is negative for ink above the baseline.
typedef struct {
    double x_bearing, y_bearing, width, height, x_advance, y_advance;
} cairo_text_extents_t;
typedef struct {
    double ascent, descent, height, max_x_advance, max_y_advance;
} cairo_font_extents_t;

// By Cairo's contract a reader fills all of length or returns an error status; there is no short
// read. The closure is the caller's own pointer, handed back with each call.
typedef cairo_status_t (*cairo_read_func_t)(void* closure, unsigned char* data, unsigned int length);
typedef cairo_status_t (*cairo_write_func_t)(void* closure, const unsigned char* data, unsigned int length);

// --- image surfaces --------------------------------------------------------------------
cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height);
cairo_surface_t* cairo_image_surface_create_from_png_stream(cairo_read_func_t read, void* closure);
cairo_surface_t* cairo_surface_create_for_rectangle(cairo_surface_t* target, double x, double y, double width,
                                                    double height);
// Follows Cairo's counting: each reference taken needs its own cairo_surface_destroy.
cairo_surface_t* cairo_surface_reference(cairo_surface_t* surface);
void cairo_surface_destroy(cairo_surface_t* surface);
cairo_status_t cairo_surface_status(cairo_surface_t* surface);
cairo_surface_type_t cairo_surface_get_type(cairo_surface_t* surface);
void cairo_surface_flush(cairo_surface_t* surface);
cairo_format_t cairo_image_surface_get_format(cairo_surface_t* surface);
int cairo_image_surface_get_width(cairo_surface_t* surface);
int cairo_image_surface_get_height(cairo_surface_t* surface);
// Bytes from one row to the next, which need not equal width * 4. With a stride of 400, pixel (3,
// 2) starts at byte 2 * 400 + 3 * 4 = 812.
int cairo_image_surface_get_stride(cairo_surface_t* surface);
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface);
cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface, cairo_write_func_t write, void* closure);
cairo_status_t cairo_surface_write_to_png(cairo_surface_t* surface, const char* path);

// --- drawing ------------------------------------------------------------------------------
cairo_t* cairo_create(cairo_surface_t* target);
void cairo_destroy(cairo_t* cr);
void cairo_save(cairo_t* cr);
void cairo_restore(cairo_t* cr);
void cairo_identity_matrix(cairo_t* cr);
void cairo_translate(cairo_t* cr, double tx, double ty);
void cairo_scale(cairo_t* cr, double sx, double sy);
void cairo_reset_clip(cairo_t* cr);
// In Cairo's model this intersects with the current clip, so it can only shrink it;
// cairo_reset_clip or a restore widens it again.
void cairo_clip(cairo_t* cr);
void cairo_new_path(cairo_t* cr);
void cairo_close_path(cairo_t* cr);
void cairo_move_to(cairo_t* cr, double x, double y);
void cairo_line_to(cairo_t* cr, double x, double y);
void cairo_rel_line_to(cairo_t* cr, double dx, double dy);
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height);
// Angles are in radians and grow from the x axis towards the y axis, clockwise where y points
// down. A full circle runs from 0 to 2 * pi.
void cairo_arc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2);
void cairo_set_antialias(cairo_t* cr, cairo_antialias_t antialias);
void cairo_set_line_width(cairo_t* cr, double width);
void cairo_set_dash(cairo_t* cr, const double* dashes, int count, double offset);
void cairo_set_operator(cairo_t* cr, cairo_operator_t op);
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha);
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y);
void cairo_set_source(cairo_t* cr, cairo_pattern_t* source);
// Cairo lends this pattern without a new reference, so callers don't destroy it.
cairo_pattern_t* cairo_get_source(cairo_t* cr);
void cairo_fill(cairo_t* cr);
// Keeps the path for a following stroke, where cairo_fill uses it up.
void cairo_fill_preserve(cairo_t* cr);
void cairo_stroke(cairo_t* cr);
void cairo_paint(cairo_t* cr);
void cairo_paint_with_alpha(cairo_t* cr, double alpha);

cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface);
void cairo_pattern_destroy(cairo_pattern_t* pattern);
void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend);
void cairo_pattern_set_filter(cairo_pattern_t* pattern, cairo_filter_t filter);
// The matrix leads from user space to the pattern, the reverse of placing it: a translation by -10
// in x moves the image 10 to the right.
void cairo_pattern_set_matrix(cairo_pattern_t* pattern, const cairo_matrix_t* matrix);
void cairo_matrix_init_translate(cairo_matrix_t* matrix, double tx, double ty);

void cairo_select_font_face(cairo_t* cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight);
void cairo_set_font_size(cairo_t* cr, double size);
void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents);
void cairo_font_extents(cairo_t* cr, cairo_font_extents_t* extents);
void cairo_show_text(cairo_t* cr, const char* utf8);
cairo_font_options_t* cairo_font_options_create(void);
void cairo_font_options_destroy(cairo_font_options_t* options);
void cairo_font_options_set_antialias(cairo_font_options_t* options, cairo_antialias_t antialias);
void cairo_font_options_set_hint_style(cairo_font_options_t* options, cairo_hint_style_t hint_style);
void cairo_set_font_options(cairo_t* cr, const cairo_font_options_t* options);

#ifdef __cplusplus
}
#endif

// The preset browser's own images: the disclosure triangles of its folder rows and the search
// field's buttons. The browser screen's elements are written into the layout by LayoutWriter.
#pragma once

#include <cairo.h>

namespace art {

// Pixels of the search field's row above the browser, and the side of its square buttons.
inline constexpr int kSearchRowHeight = 22;
inline constexpr int kSearchButton = 22;
inline constexpr int kBrowserRowHeight = 18;

// Two images of kDisclosureSize squared, closed (pointing right) above open (pointing down);
// pressed: lit while the mouse holds it.
inline constexpr int kDisclosureSize = 16;
cairo_surface_t* paintDisclosure(bool pressed);
// Two images, normal above pressed: the button that empties the search field.
cairo_surface_t* paintSearchClear();
// The button of the recent-searches menu: a magnifier and an arrow (open: lit).
cairo_surface_t* paintSearchRecent(bool open);

}  // namespace art

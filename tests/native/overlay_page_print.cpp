// Writes the overlay page as saved for port 8975 with the key
// 0f1e2d3c4b5a69788796a5b4c3d2e1f0, showing the artist above the title, for the test
// of its script (overlay_page_script_test.js).
#include <stdio.h>

#include "overlay/overlay_page.h"

int main() {
  static OverlayPageBuilder builder;
  const OverlayFields fields = {{OverlayField::Artist, OverlayField::Title}, 2};
  const OverlayBytes page = BuildOverlayPage(builder, 8975, "0f1e2d3c4b5a69788796a5b4c3d2e1f0", fields);
  return fwrite(page.bytes, 1, page.length, stdout) == page.length ? 0 : 1;
}

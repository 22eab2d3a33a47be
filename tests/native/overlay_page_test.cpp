// The overlay page as served and as saved: its settings in place (the key in the saved
// page alone), the elements and classes that OBS's custom CSS is written against, and
// nothing fetched from anywhere but the server.
#include "overlay/overlay_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char Key[] = "d41d8cd98f00b204e9800998ecf8427e";

OverlayPageBuilder Builder;

std::string Page(uint16_t port, const OverlayFields& fields, const char* key = Key) {
  const OverlayBytes page = BuildOverlayPage(Builder, port, key, fields);
  return std::string(page.bytes, page.length);
}

TEST(OverlayPage, ServedReadsItsOwnServerAndShowsTheChosenLines) {
  const std::string page = Page(0, AllOverlayFields);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  // Its own origin needs no key, and the page, which anyone may fetch from here, holds none.
  EXPECT_NE(page.find(R"(var settings = {"server":"","key":"","fields":["title","artist","album"]};)"),
            std::string::npos);
  EXPECT_EQ(page.find(Key), std::string::npos);
  const OverlayFields two = {{OverlayField::Album, OverlayField::Title}, 2};
  EXPECT_NE(Page(0, two).find(R"(var settings = {"server":"","key":"","fields":["album","title"]};)"),
            std::string::npos);
}

TEST(OverlayPage, SavedReadsTheServersAddress) {
  const OverlayFields three = {{OverlayField::Artist, OverlayField::Title, OverlayField::Album}, 3};
  const std::string page = Page(65535, three);
  EXPECT_NE(page.find(R"(var settings = {"server":"http://127.0.0.1:65535","key":"d41d8cd98f00b204e9800998ecf8427e",)"
                      R"("fields":["artist","title","album"]};)"),
            std::string::npos);
  // Whole: the settings at their longest leave the page's end in place.
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
  EXPECT_EQ(page.find(OverlayPageSettingsMarker), std::string::npos);
}

// The key goes into the script as a string: what is not a key's digits never does.
TEST(OverlayPage, SavedWithWhatIsNoKeyHoldsNone) {
  for (const char* none : {"", "d41d8cd98f00b204e9800998ecf8427", "\"};alert(1);//d41d8cd98f00b204e980099",
                           "</script>d41d8cd98f00b204e9800998ecf8"}) {
    EXPECT_NE(Page(8975, AllOverlayFields, none).find(R"("server":"http://127.0.0.1:8975","key":"","fields")"),
              std::string::npos)
        << none;
  }
}

TEST(OverlayPage, HoldsTheElementsAndClassesItIsStyledBy) {
  const std::string page = Page(8975, AllOverlayFields);
  for (const char* part :
       {"<meta charset=\"utf-8\">", "id=\"title\"", "id=\"artist\"", "id=\"album\"", "<body class=\"stopped\">",
        "\"playing\"", "\"expired\"", "\"scrolling\"", "location.search", "background: transparent",
        "new EventSource(stream)", "textContent"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // Nothing loaded from elsewhere, and the texts never parsed as HTML.
  for (const char* part : {"src=", "href=", "@import", "url(", "innerHTML"}) {
    EXPECT_EQ(page.find(part), std::string::npos) << part;
  }
}

}  // namespace

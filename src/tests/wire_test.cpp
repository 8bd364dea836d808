// The exact bytes of the records that leave the native side: the page parses
// them, so their keys, their order and the escaping of names are pinned here.

#include <gtest/gtest.h>

#include "drives.hpp"
#include "folder_list.hpp"
#include "wire.hpp"

namespace tallyroot {
namespace {

TEST(Wire, DrivesInTheirExactEncoding) {
  std::string out;
  write_drives(out, {});
  EXPECT_EQ(out, "[]");
  out.clear();
  write_drives(out, {{"/", "", 100, 40, false}, {"/media/u\xff", "USB \"STICK\"", 18446744073709551615ull, 0, true}});
  EXPECT_EQ(out,
            "[{\"path\":\"/\",\"label\":\"\",\"total\":100,\"free\":40,\"removable\":false},"
            "{\"path\":\"/media/u\xEF\xBF\xBD\",\"label\":\"USB \\\"STICK\\\"\",\"total\":18446744073709551615,"
            "\"free\":0,\"removable\":true}]");
}

TEST(Wire, FolderListingsInTheirExactEncoding) {
  FolderListing listing;
  listing.path = "/home/v";
  listing.folders = {{"a", false}, {"to-b\xff", true}};
  std::string out;
  write_folder_listing(out, listing);
  EXPECT_EQ(out,
            "{\"path\":\"/home/v\",\"folders\":[{\"name\":\"a\",\"link\":false,\"exact\":true},"
            "{\"name\":\"to-b\xEF\xBF\xBD\",\"link\":true,\"exact\":false}],\"more\":false}");
  listing.folders.clear();
  listing.files = std::vector<ListedFile>{{"scan.json"}, {"caf\xe9.json"}};
  listing.more = true;
  out.clear();
  write_folder_listing(out, listing);
  EXPECT_EQ(out,
            "{\"path\":\"/home/v\",\"folders\":[],\"files\":[{\"name\":\"scan.json\",\"exact\":true},"
            "{\"name\":\"caf\xEF\xBF\xBD.json\",\"exact\":false}],\"more\":true}");
  listing.files = std::vector<ListedFile>{};
  out.clear();
  write_folder_listing(out, listing);
  EXPECT_EQ(out, "{\"path\":\"/home/v\",\"folders\":[],\"files\":[],\"more\":true}");
}

}  // namespace
}  // namespace tallyroot

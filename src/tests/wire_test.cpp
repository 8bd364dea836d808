// The exact bytes of the records that leave the native side: the page parses
// them, so their keys, their order and the escaping of names are pinned here.

#include <gtest/gtest.h>

#include "app/drives.hpp"
#include "app/folder_list.hpp"
#include "app/scan_job.hpp"
#include "app/trash_ops.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

TEST(Wire, DrivesInTheirExactEncoding) {
  std::string out;
  write_drives(out, {});
  EXPECT_EQ(out, "[]");
  out.clear();
  // The fields are filled as path, label, total, free, removable, used, reserved, while the record
  // writes removable last. The second drive holds 2^64-1, which a detour through a double would
  // round, and a byte that is not UTF-8, which leaves as U+FFFD (EF BF BD).
  write_drives(out, {{"/", "", 100, 40, false, 52, 8},
                     {"/media/u\xff", "USB \"STICK\"", 18446744073709551615ull, 0, true, 18446744073709551615ull, 0}});
  EXPECT_EQ(out,
            "[{\"path\":\"/\",\"label\":\"\",\"total\":100,\"free\":40,\"used\":52,\"reserved\":8,\"removable\":false},"
            "{\"path\":\"/media/u\xEF\xBF\xBD\",\"label\":\"USB \\\"STICK\\\"\",\"total\":18446744073709551615,"
            "\"free\":0,\"used\":18446744073709551615,\"reserved\":0,\"removable\":true}]");
}

TEST(Wire, FolderListingsInTheirExactEncoding) {
  FolderListing listing;
  listing.path = "/home/v";
  // A name that had to be altered for JSON is marked "exact":false, because the text sent no
  // longer equals the name on the disk.
  listing.folders = {{"a", false}, {"to-b\xff", true}};
  std::string out;
  write_folder_listing(out, listing);
  EXPECT_EQ(out,
            "{\"path\":\"/home/v\",\"folders\":[{\"name\":\"a\",\"link\":false,\"exact\":true},"
            "{\"name\":\"to-b\xEF\xBF\xBD\",\"link\":true,\"exact\":false}],\"more\":false}");
  listing.folders.clear();
  // The first listing left files unset and its record had no "files" key. Once a vector is set the
  // key appears.
  listing.files = std::vector<ListedFile>{{"scan.json"}, {"caf\xe9.json"}};
  listing.more = true;
  out.clear();
  write_folder_listing(out, listing);
  EXPECT_EQ(out,
            "{\"path\":\"/home/v\",\"folders\":[],\"files\":[{\"name\":\"scan.json\",\"exact\":true},"
            "{\"name\":\"caf\xEF\xBF\xBD.json\",\"exact\":false}],\"more\":true}");
  // An empty vector is not the same as an unset one: the key stays, as []. The value of more is
  // still true from the step above.
  listing.files = std::vector<ListedFile>{};
  out.clear();
  write_folder_listing(out, listing);
  EXPECT_EQ(out, "{\"path\":\"/home/v\",\"folders\":[],\"files\":[],\"more\":true}");
}

TEST(Wire, EventPayloadsAndTheTrashResultInTheirExactEncoding) {
  std::string progress;
  write_progress(progress, {1, 2, 3, 4, "/a/\"b\"\n\xff"});
  EXPECT_EQ(progress, "{\"files\":1,\"dirs\":2,\"bytes\":3,\"denied\":4,\"current\":\"/a/\\\"b\\\"\\n\xEF\xBF\xBD\"}");
  std::string done;
  // Both trailing flags are left out here and default to false, giving "disk" and
  // "readOnly":false. The next two records set them one at a time, the eighth value for the
  // measure and the ninth for read-only, so swapped flags would show.
  write_scan_done(done, {"C:\\", 18446744073709551615ull, 7, 8, 9, 2500, 12});
  EXPECT_EQ(done, R"({"rootId":0,"path":"C:\\","size":18446744073709551615,"files":7,"dirs":8,"denied":9,"elapsedMs":2500,"scanId":12,"measure":"disk","readOnly":false})");
  done.clear();
  write_scan_done(done, {"/", 1, 1, 1, 0, 1, 2, true});
  EXPECT_EQ(done, R"({"rootId":0,"path":"/","size":1,"files":1,"dirs":1,"denied":0,"elapsedMs":1,"scanId":2,"measure":"apparent","readOnly":false})");
  done.clear();
  write_scan_done(done, {"/saved", 1, 1, 1, 0, 1, 3, false, true});
  EXPECT_EQ(done, R"({"rootId":0,"path":"/saved","size":1,"files":1,"dirs":1,"denied":0,"elapsedMs":1,"scanId":3,"measure":"disk","readOnly":true})");
  std::string control;
  write_string(control, std::string("\x01\x1f\t\\", 4));
  EXPECT_EQ(control, R"("\u0001\u001f\t\\")");
  std::string trash;
  write_trash_result(trash, {2, 1234, {"/home/u", "/x\xff"}});
  EXPECT_EQ(trash, "{\"count\":2,\"freed\":1234,\"skipped\":[\"/home/u\",\"/x\xEF\xBF\xBD\"],\"staysOnDisk\":false}");
  trash.clear();
  // A default result still writes all four keys, with skipped as [].
  write_trash_result(trash, {});
  EXPECT_EQ(trash, R"({"count":0,"freed":0,"skipped":[],"staysOnDisk":false})");
}

}  // namespace
}  // namespace tallyroot

/*
 * Tests the photo and picture pages on the Obce fixture: one whole page against its expected file,
 * page bodies for several FOTO values and caption entries, the errors from bad positions, and
 * escaping on the picture page. Each case rewrites FOTO of record 1 and reopens the dataset so
 * that the page sees the new value.
 */
#include "pages/photo_page.h"

#include <gtest/gtest.h>

#include "db/sql_build.h"
#include "pages/page_test_support.h"
#include "platform/error.h"

namespace evidor {
namespace {

using testing::PageTest;
using testing::SamePage;

class PhotoPageTest : public PageTest {
 protected:
  void OpenRecord(int id) {
    // A fresh dataset each time, so an update made just before is read. The cases use these
    // positions: 3, 4, 5 and 6 are NAZEV, DELKA, FOTO and PRILOHY, and 11 gives "nový" for record
    // 1.
    table1_ = std::make_unique<data::Dataset>(&con_);
    table1_->SetCommandText(ObjectListSelect("KOD_DRUH,CisDruh,KOD;KOD_STAV,CisStav,KOD"));
    table1_->SetFilter("ID=" + std::to_string(id));
    table1_->SetFiltered(true);
    table1_->Open();
  }
  void WritePhotos(const std::string& photoEntry, const std::string& record = "1") {
    WritePhotoPage(*table1_, pageFile_, docDir_, photoEntry, record, env_);
  }
  // The page between the title block and the foot.
  std::string Body() const {
    const std::string page = PageText();
    const std::string from = "<br><center><b>";
    const std::string to = "</b></center><br>\r\n";
    std::size_t b = page.find(from);
    std::size_t e = page.find(to);
    // If either marker is missing, this returns "(no body)", so the case fails as a mismatch
    // instead of taking an out-of-range substr.
    if (b == std::string::npos || e == std::string::npos) return "(no body)";
    return page.substr(b + from.size(), e - b - from.size());
  }

  std::unique_ptr<data::Dataset> table1_;
};

TEST_F(PhotoPageTest, PhotographsOfOneRecordWithCaption) {
  BuildObce();
  OpenRecord(1);
  WritePhotos("Obecní majetek,Objekty obce,5,Snímek:,3,4");
  EXPECT_TRUE(SamePage(Expected("photo_obce.htm"), Page()));
}

TEST_F(PhotoPageTest, PicturesAndCaptions) {
  BuildObce();
  const std::string img = "<a href=\"record;1\" title=\"návrat\"><img src=\"" + docDir_ +
                          "%s\" border=\"0\" width=90%></a><br><br>\r\n";
  auto pictures = [&](const std::vector<std::string>& files) {
    std::string out;
    for (const auto& f : files) {
      std::string one = img;
      testing::ReplaceAll(one, "%s", f);
      out += one;
    }
    return out;
  };
  const struct {
    std::string photos;
    std::string photoEntry;
    std::string body;
  } cases[] = {
      // Files are not looked for.
      {"a.jpg;chybi.jpg", "T,N,5", pictures({"a.jpg", "chybi.jpg"})},
      {"", "T,N,5,Snímek:,3,4", "Snímek:Lipová - 12,5"},
      {"a.jpg,,b.jpg", "T,N,5", pictures({"a.jpg"})},
      // Further caption columns follow with ";".
      {"a.jpg", "T,N,5,Popis ,3,4,6,11", pictures({"a.jpg"}) +
                                             "PopisLipová - 12,5;zprava.doc,foto1.jpg;nový"},
      {"<b>.jpg", "T,N,5", pictures({"&lt;b&gt;.jpg"})},
  };
  // For the fourth case, positions 3 and 4 give "Lipová - 12,5" with the Czech decimal comma.
  // Positions 6 and 11 then append ";zprava.doc,foto1.jpg;nový".
  for (const auto& c : cases) {
    con_.Execute("update [Objekty] set [FOTO]='" + c.photos + "' where [ID]=1");
    OpenRecord(1);
    WritePhotos(c.photoEntry);
    EXPECT_EQ(c.body, Body()) << c.photos << " / " << c.photoEntry;
  }
}

TEST_F(PhotoPageTest, PositionsThatAreNoNumbersStopThePage) {
  BuildObce();
  OpenRecord(1);
  // Each entry fails at a different place: the photo position, a caption position, or a further
  // caption position. After each error, the desk's cursor must be back to default.
  for (const std::string photoEntry : {"T,N,foto", "T,N,5,Snímek,x,4", "T,N,5,Snímek,3,4,y"}) {
    EXPECT_THROW(WritePhotos(photoEntry), Error) << photoEntry;
    EXPECT_EQ(desk::Cursor::Default, desk_.GetCursor());
  }
  // 99 is a whole number, so RequireInt accepts it; the error comes from the dataset as a
  // DataError instead.
  EXPECT_THROW(WritePhotos("T,N,99"), data::DataError);
}

TEST_F(PhotoPageTest, PictureOfASign) {
  WritePicturePage(pageFile_, iconDir_ + "A1a.gif", "1", "Zatáčka vpravo");
  EXPECT_TRUE(SamePage(Expected("picture_sign.htm"), Page()));
}

TEST_F(PhotoPageTest, PictureCaptionAndNameAreEscaped) {
  WritePicturePage(pageFile_, root_ + "/dok/a&b.v2.jpg", "7", "<i>popis</i>");
  const std::string page = PageText();
  // BaseName drops the folder and the last extension, so "a&b.v2.jpg" is shown as "a&b", escaped.
  EXPECT_NE(page.find("<tr><td class=\"titleBottom\" align=\"center\">a&amp;b</td></tr></table>"),
            std::string::npos);
  EXPECT_NE(page.find("<br><center><a href=\"record;7\" title=\"návrat\"><img src=\"" + root_ +
                      "/dok/a&amp;b.v2.jpg\" border=\"0\" width=90%></a><br></center>"),
            std::string::npos);
  EXPECT_NE(page.find("<center class=\"normal\">&lt;i&gt;popis&lt;/i&gt;</center>"),
            std::string::npos);
}

}  // namespace
}  // namespace evidor

// Attached files on disk: names that resolve out of the documents folder, copies that
// meet planted links, and copies left by processes that are gone.
#include "viewer/attachments.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/error.h"
#include "viewer/viewer_test_support.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;

namespace fs = std::filesystem;

// A folder with links in and out of it, for the path and copy checks.
class AttachmentFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "evidor-att-XXXXXX").string();
    root_ = std::string(::mkdtemp(tmpl.data())) + "/";
    docs_ = root_ + "docs/";
    fs::create_directories(docs_ + "sub");
    fs::create_directories(root_ + "outside");
    testing::WriteBytes(root_ + "outside/secret.txt", "secret");
    testing::WriteBytes(docs_ + "sub/a.jpg", "a");
    testing::WriteBytes(root_ + "source.jpg", "new content");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_, docs_;
};

TEST_F(AttachmentFolder, PathsThatResolveOutOfTheFolderAreRefused) {
  fs::create_directory_symlink(root_ + "outside", docs_ + "out");
  fs::create_symlink(root_ + "outside/secret.txt", docs_ + "secret.jpg");
  fs::create_directory_symlink(docs_ + "sub", docs_ + "inner");
  fs::create_directory_symlink(docs_, root_ + "docs-link");
  struct Case {
    std::string dir, name;
    bool inside;
  } cases[] = {
      {docs_, "out/secret.txt", false},       // through a linked folder
      {docs_, "secret.jpg", false},           // a linked file
      {docs_, "out/new.jpg", false},          // a new file behind a linked folder
      {docs_, "sub/a.jpg", true},
      {docs_, "inner/a.jpg", true},           // a link that stays inside
      {docs_, "new.jpg", true},
      {root_ + "docs-link/", "sub/a.jpg", true},  // the folder itself may be a link
  };
  for (const Case& c : cases) {
    if (c.inside) {
      EXPECT_EQ(PathInside(c.dir, c.name), c.dir + c.name);
    } else {
      EXPECT_THROW(PathInside(c.dir, c.name), Error) << c.name;
    }
  }
}

TEST_F(AttachmentFolder, CopyNeverWritesThroughAPlantedLink) {
  // The old fixed name of the copy, and the target itself, planted as links.
  fs::create_symlink(root_ + "outside/secret.txt",
                     docs_ + "plan.jpg.part" + std::to_string(::getpid()));
  fs::create_symlink(root_ + "outside/secret.txt", docs_ + "link.jpg");
  CopyAttachment(root_ + "source.jpg", docs_ + "plan.jpg");
  CopyAttachment(root_ + "source.jpg", docs_ + "link.jpg");
  EXPECT_EQ(testing::ReadBytes(root_ + "outside/secret.txt"), "secret");
  EXPECT_EQ(testing::ReadBytes(docs_ + "plan.jpg"), "new content");
  EXPECT_FALSE(fs::is_symlink(docs_ + "link.jpg"));
  EXPECT_EQ(testing::ReadBytes(docs_ + "link.jpg"), "new content");
  // Nothing of the copies stays behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(docs_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("link.jpg", "plan.jpg", "plan.jpg.part" + std::to_string(::getpid()),
                                 "sub"));
}

TEST_F(AttachmentFolder, CopiesLeftByGoneProcessesAreRemovedByTheNextCopy) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string mine = std::string(".evidor-part.") + host + ".";
  const std::string dead = mine + std::to_string(gone) + ".Ab12Cd";
  const std::string alive = mine + std::to_string(::getppid()) + ".Ef34Gh";
  const std::string elsewhere = ".evidor-part.jiny-stroj." + std::to_string(gone) + ".Ij56Kl";
  for (const std::string& n : {dead, alive, elsewhere}) testing::WriteBytes(docs_ + n, "half");
  CopyAttachment(root_ + "source.jpg", docs_ + "plan.jpg");
  EXPECT_FALSE(fs::exists(docs_ + dead));
  EXPECT_TRUE(fs::exists(docs_ + alive));      // still being written
  EXPECT_TRUE(fs::exists(docs_ + elsewhere));  // another machine's process
  EXPECT_EQ(testing::ReadBytes(docs_ + "plan.jpg"), "new content");
}

}  // namespace
}  // namespace evidor

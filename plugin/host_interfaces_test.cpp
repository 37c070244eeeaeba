// The host interfaces as the module holds them: references, casts, settings values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/host.h"

namespace evidor {
namespace {

using ::testing::HasSubstr;

// One object offering two interfaces, as a map layer that is also a document would.
class TestLayer : public HostObject<IMapLayer, IAlias> {
 public:
  Ref<IMapDocument> Document() override { return nullptr; }
  std::string Directory() override { return "/data/"; }
};

// The count goes to 1 on creation, 2 after the copy, stays at 2 after the move (which empties
// as_layer), goes to 3 after the assignment, back to 2 when other is reset, and to 1 when the
// block releases moved.
TEST(HostRefTest, CountsFollowCopiesMovesAndResets) {
  Ref<TestLayer> layer = MakeHostObject<TestLayer>();
  EXPECT_EQ(layer->RefCount(), 1);
  {
    Ref<IMapLayer> as_layer = layer;  // up-cast copies a reference
    Ref<IMapLayer> moved = std::move(as_layer);
    EXPECT_FALSE(as_layer);
    EXPECT_EQ(layer->RefCount(), 2);
    Ref<IMapLayer> other;
    other = moved;
    EXPECT_EQ(layer->RefCount(), 3);
    other = nullptr;
    EXPECT_EQ(layer->RefCount(), 2);
  }
  EXPECT_EQ(layer->RefCount(), 1);
  // AddRef raises the count to 2, and Adopt takes over that extra reference without adding one, so
  // layer and adopted release both references at the end.
  layer->AddRef();
  Ref<TestLayer> adopted = Ref<TestLayer>::Adopt(layer.get());
  EXPECT_EQ(layer->RefCount(), 2);
}

TEST(HostRefTest, CastsReachOtherInterfacesOfTheSameObject) {
  Ref<TestLayer> layer = MakeHostObject<TestLayer>();
  // The IUnknown is reached through the IMapLayer base, yet the cast must still find IAlias on the
  // same object.
  Ref<IUnknown> unknown(static_cast<IMapLayer*>(layer.get()));
  Ref<IAlias> alias = CastHost<IAlias>(unknown.get(), "IAlias");
  EXPECT_EQ(alias->Directory(), "/data/");
  EXPECT_FALSE(QueryHost<IApp>(unknown.get()));
  EXPECT_FALSE(QueryHost<IApp>(static_cast<IUnknown*>(nullptr)));
  try {
    CastHost<IApp>(unknown.get(), "IApp");
    FAIL() << "no error raised";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("IApp"));
  }
  // Only the successful casts hold a reference; the failed QueryHost and CastHost calls left none
  // behind.
  EXPECT_EQ(layer->RefCount(), 3);  // layer, unknown, alias
}

TEST(HostValueTest, SettingsValuesReadAsBooleans) {
  struct Case {
    HostValue value;
    bool want;
  };
  // Booleans, nonzero integers and nonzero doubles read as true; texts are accepted as "true" or
  // "false" in any case, or as "-1" or "0".
  const Case cases[] = {
      {true, true},          {false, false},         {std::int32_t{-1}, true},
      {std::int32_t{0}, false}, {0.5, true},         {0.0, false},
      {std::string("True"), true}, {std::string("FALSE"), false},
      {std::string("-1"), true},   {std::string("0"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(HostValueAsBool(c.value), c.want);
  // Any other text, such as an empty one, another word, another number or one with a leading
  // space, raises Error.
  for (const char* text : {"", "ano", "2", " true"}) {
    EXPECT_THROW(HostValueAsBool(std::string(text)), Error) << text;
  }
}

}  // namespace
}  // namespace evidor

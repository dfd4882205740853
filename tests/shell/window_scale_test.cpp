#include <gtest/gtest.h>

#include "shell/linux/window_scale.hpp"

namespace launcher::shell {
namespace {

struct Case {
  int area_width;
  int area_height;
  WindowScale expected;
};

TEST(WindowScale, ScalesDownToTheWorkAreaKeepingTheShape) {
  const Case cases[] = {
      {1920, 1080, {1280, 800, 1.0}},           // fits: as it is
      {1280, 800, {1280, 800, 1.0}},            // exactly
      {1366, 768, {1229, 768, 0.96}},           // the height binds
      {1280, 690, {1104, 690, 690.0 / 800}},    // 1920 x 1080 at 150 %, a panel below
      {1024, 1024, {1024, 640, 0.8}},           // the width binds
      {0, 0, {1280, 800, 1.0}},                 // no monitor known
  };
  for (const auto& c : cases) {
    auto got = scale_to_work_area(1280, 800, c.area_width, c.area_height);
    EXPECT_EQ(got.width, c.expected.width) << c.area_width << "x" << c.area_height;
    EXPECT_EQ(got.height, c.expected.height) << c.area_width << "x" << c.area_height;
    EXPECT_DOUBLE_EQ(got.zoom, c.expected.zoom) << c.area_width << "x" << c.area_height;
    EXPECT_LE(got.width, c.area_width > 0 ? c.area_width : 1280);
  }
}

}  // namespace
}  // namespace launcher::shell

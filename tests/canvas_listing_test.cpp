// The lines of `show canvas`: every argument a plug-in passed, exactly.
#include "sim/scenario/canvas_listing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using Velmora::Host::Canvas;
using Velmora::Sim::canvasCallText;

namespace {

// Numbers print in the shortest form that reads back as the same float: 1/3 as 0.33333334, 1e30 as
// 1e+30, and -0, inf and nan as they are. Strings are quoted, with their quotes and line feed
// escaped.
TEST(CanvasListing, EachCallWithItsArgumentsInTheShortestForm) {
    Canvas canvas;
    canvas.setColor(LinearColor{255.0f, 255.0f, 0.0f, 255.0f});
    canvas.setPosition(Vector2F{1300.0f, 1000.0f});
    canvas.drawString("Total Big Pads: 0", 2.0f, 2.0f, true, false);
    canvas.setColor(LinearColor{0.1f, -0.0f, 1e30f, 127.5f});
    canvas.setPosition(Vector2F{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()});
    canvas.drawString("say \"hi\"\nbye", 0.0f, 1.0f / 3.0f, false, true);
    const std::vector<std::string> expected{
        "SetColor 255 255 0 255",
        "SetPosition 1300 1000",
        "DrawString \"Total Big Pads: 0\" 2 2 true false",
        "SetColor 0.1 -0 1e+30 127.5",
        "SetPosition inf nan",
        "DrawString \"say \\\"hi\\\"\\nbye\" 0 0.33333334 false true",
    };
    std::vector<std::string> lines;
    // Each recorded call, in the order it was made, becomes one line through canvasCallText.
    for (const auto& call : canvas.calls()) lines.push_back(canvasCallText(call));
    EXPECT_EQ(lines, expected);
}

}  // namespace

/*
 * Turns one recorded canvas call into the single line that lists it, by switching on the call's
 * kind and joining its arguments with spaces. Floats go through std::to_chars with no precision
 * given, so each is the shortest text that reads back to the same float.
 */
#include "sim/scenario/canvas_listing.h"

#include <charconv>

#include "sim/scenario/quoted_text.h"

namespace Velmora::Sim {
namespace {

std::string number(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string canvasCallText(const Host::CanvasCall& call) {
    using Kind = Host::CanvasCall::Kind;
    switch (call.kind) {
        case Kind::SetColor:
            return "SetColor " + number(call.color.R) + ' ' + number(call.color.G) + ' ' + number(call.color.B) + ' ' +
                   number(call.color.A);
        case Kind::SetPosition:
            return "SetPosition " + number(call.position.X) + ' ' + number(call.position.Y);
        case Kind::DrawString:
            return "DrawString " + quotedText(call.text) + ' ' + number(call.xScale) + ' ' + number(call.yScale) + ' ' +
                   flag(call.dropShadow) + ' ' + flag(call.wrap);
    }
    // Reached only when the kind is none of the three cases above.
    return "unknown";
}

}  // namespace Velmora::Sim

/*
 * Canvas records drawing requests as calls instead of drawing, each holding the current position
 * and color. DrawableList keeps owned callbacks with a live flag; drawAll hands each live one a
 * CanvasWrapper over the canvas and reports a throwing callback's owner to the host. CanvasWrapper
 * forwards to its canvas.
 */
#include "velmora/host.h"

namespace Velmora::Host {

void Canvas::setPosition(Vector2F position) {
    position_ = position;
    CanvasCall& call = calls_.emplace_back();
    call.kind = CanvasCall::Kind::SetPosition;
    call.position = position;
    call.color = color_;
}

void Canvas::setColor(LinearColor color) {
    color_ = color;
    CanvasCall& call = calls_.emplace_back();
    call.kind = CanvasCall::Kind::SetColor;
    call.position = position_;
    call.color = color;
}

void Canvas::drawString(std::string_view text, float xScale, float yScale, bool dropShadow, bool wrap) {
    CanvasCall& call = calls_.emplace_back();
    call.kind = CanvasCall::Kind::DrawString;
    call.position = position_;
    call.color = color_;
    call.text = text;
    call.xScale = xScale;
    call.yScale = yScale;
    call.dropShadow = dropShadow;
    call.wrap = wrap;
}

void DrawableList::add(OwnerId owner, DrawableCallback callback) {
    drawables_.push_back(Drawable{owner, std::move(callback), true});
}

void DrawableList::drawAll(Canvas& canvas) {
    // Counted before the loop: a drawable that a callback adds during this pass is first run by
    // the next drawAll.
    const std::size_t count = drawables_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!drawables_[i].live) continue;
        try {
            drawables_[i].callback(CanvasWrapper(&canvas));
        } catch (...) {
            // Without a host the exception leaves drawAll, skipping the drawables after it; with
            // one, the owner is reported and the loop goes on.
            if (host_ == nullptr) throw;
            host_->pluginFailed(drawables_[i].owner, "drawable");
        }
    }
}

void DrawableList::removeOf(OwnerId owner) {
    std::erase_if(drawables_, [owner](const Drawable& d) { return d.owner == owner; });
}

// Disabled drawables keep their place and still count in count() and ownersInOrder(), unlike
// removeOf, which erases them.
void DrawableList::disableOf(OwnerId owner) {
    for (Drawable& drawable : drawables_) {
        if (drawable.owner == owner) drawable.live = false;
    }
}

std::vector<OwnerId> DrawableList::ownersInOrder() const {
    std::vector<OwnerId> owners;
    owners.reserve(drawables_.size());
    for (const Drawable& d : drawables_) owners.push_back(d.owner);
    return owners;
}

std::size_t DrawableList::count(OwnerId owner) const {
    std::size_t n = 0;
    for (const Drawable& d : drawables_) n += d.owner == owner ? 1 : 0;
    return n;
}

}  // namespace Velmora::Host

void CanvasWrapper::SetPosition(Vector2F position) {
    canvas_->setPosition(position);
}

void CanvasWrapper::SetColor(LinearColor color) {
    canvas_->setColor(color);
}

void CanvasWrapper::DrawString(std::string_view text, float xScale, float yScale, bool dropShadow, bool wrap) {
    canvas_->drawString(text, xScale, yScale, dropShadow, wrap);
}

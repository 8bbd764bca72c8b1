/*
 * Holds a block of samples and a two-way link to a scope producer, and draws nothing. setProducer
 * keeps both ends of the link in step, and the destructor goes through it, so a producer linked to
 * this view does not keep a pointer to it after its destruction. linked_ decides whether this view
 * may unlink.
 */
#include "editor/curves/CScopeView.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;

CScopeView::CScopeView(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CControl(size, listener, tag, background) {}

CScopeView::CScopeView() : CControl(CRect(0, 0, 16, 16), nullptr, 0, nullptr) {}

// linked_ stays false here, so destroying the copy leaves the original's link alone.
CScopeView::CScopeView(const CScopeView& other) : CControl(other), ScopeDisplay(other), producer_(other.producer_) {
    samples_.resize(other.samples_.size());
    if (samples_.size() > 0)
        std::memcpy(samples_.data(), const_cast<Buffer&>(other.samples_).data(),
                    static_cast<std::size_t>(samples_.size()) * sizeof(float));
}

CScopeView::~CScopeView() { setProducer(nullptr); }

bool CScopeView::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CScopeView") == 0) || CControl::isTypeOf(name);
}

void CScopeView::draw(CDrawContext*) { setDirty(false); }

void CScopeView::setProducer(Scope* producer) {
    // Only the view the producer shows into unlinks it: a copy shares the producer.
    if (producer_ && linked_) producer_->setDisplay(nullptr);
    producer_ = producer;
    linked_ = producer_ != nullptr;
    if (producer_) producer_->setDisplay(this);
}

void CScopeView::setSamples(Buffer& buffer) {
    const int64_t count = std::min(samples_.size(), buffer.size());
    for (int64_t i = 0; i < count; ++i) *samples_.at(i) = *buffer.at(i);
}
